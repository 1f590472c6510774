#include "vantrel/inventory_text.h"

#include "vantrel/ipv4_text.h"
#include "vantrel/protocol.h"
#include "vantrel/shown_form.h"

namespace {

constexpr std::string_view kMissingLead = "missing: ";
constexpr std::string_view kPlannedAt = ", planned at ";
constexpr std::string_view kAnyAddress = "any address";

// A missing line's serial number as shown, with the "(" of each " (" written \x28: a label's " (" is then
// the first of the line, however many parentheses the serial number holds.
std::string shown_serial(const std::string& serial) {
  std::string shown = shown_form(serial);
  for (std::size_t at = shown.find(" ("); at != std::string::npos; at = shown.find(" (", at))
    shown.replace(at + 1, 1, "\\x28");
  return shown;
}

// " (Gate A)", or nothing for no label.
std::string label_words(const std::string& label) {
  return label.empty() ? std::string() : " (" + shown_form(label) + ")";
}

bool remove_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// Takes ", planned at <address>" or ", planned at any address" off the end of `text`. The outer optional
// is none when `text` has neither; the inner one is the address, none for any.
std::optional<std::optional<std::uint32_t>> take_planned_at(std::string_view& text) {
  const std::size_t at = text.rfind(kPlannedAt);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view where = text.substr(at + kPlannedAt.size());
  std::optional<std::optional<std::uint32_t>> planned;
  if (where == kAnyAddress) {
    planned.emplace(std::nullopt);
  } else if (const std::optional<std::uint32_t> address = parse_ipv4(where)) {
    planned.emplace(address);
  } else {
    return std::nullopt;
  }
  text = text.substr(0, at);
  return planned;
}

// "" or " (label)": false for anything else.
bool take_label(std::string_view text, std::string& label) {
  if (text.empty()) return true;
  if (!text.starts_with(" (") || !text.ends_with(")")) return false;
  label = unshown_form(text.substr(2, text.size() - 3));
  return true;
}

std::optional<SavedLine> read_missing_line(std::string_view line) {
  line.remove_prefix(kMissingLead.size());
  SavedLine saved;
  saved.planned = true;
  if (const auto planned = take_planned_at(line)) saved.address = *planned;
  // The serial number ends at the first " (" (shown_serial): a label may hold parentheses of its own.
  const std::size_t open = line.find(" (");
  if (open != std::string_view::npos && line.ends_with(")")) {
    take_label(line.substr(open), saved.label);
    line = line.substr(0, open);
  }
  if (line.empty()) return std::nullopt;
  saved.serial_number = unshown_form(line);
  return saved;
}

// The inventory words after a device line's tab, into `saved`; false when they are not such words.
bool read_words(std::string_view words, SavedLine& saved) {
  if (words == "unexpected") {
    saved.planned = false;
    return true;
  }
  const bool moved = words.starts_with("moved");
  if (!moved && !words.starts_with("expected")) return false;
  words.remove_prefix(moved ? 5 : 8);
  const auto planned = take_planned_at(words);
  if (planned) saved.address = *planned;
  if (moved && !(planned && *planned)) return false;  // a move names where it was planned
  return take_label(words, saved.label);
}

}  // namespace

std::string missing_line(const PlannedDevice& device) {
  std::string line =
      std::string(kMissingLead) + shown_serial(device.serial_number) + label_words(device.label);
  if (device.address) line += std::string(kPlannedAt) + ipv4_text(*device.address);
  return line;
}

std::string inventory_words(const Plan& plan, const Verdict& verdict) {
  if (!verdict.planned) return "unexpected";
  const PlannedDevice& device = plan[*verdict.planned];
  std::string words = std::string(inventory_word(verdict.state)) + label_words(device.label);
  if (!device.address) return words + std::string(kPlannedAt) + std::string(kAnyAddress);
  if (verdict.state == InventoryState::moved) words += std::string(kPlannedAt) + ipv4_text(*device.address);
  return words;
}

std::string marked_line(std::string_view line, const Plan& plan, const Verdict& verdict) {
  return shown_form(line) + "\t" + inventory_words(plan, verdict);
}

std::optional<SavedLine> read_saved_line(std::string_view line) {
  if (line.starts_with(kMissingLead)) return read_missing_line(line);
  const std::size_t tab = line.find('\t');
  std::string_view device = line.substr(0, tab);
  using protocol::kBootLead, protocol::kBootOff, protocol::kBootOn, protocol::kModelLead,
      protocol::kSerialLead;
  const std::size_t model = device.find(kModelLead);
  if (model == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint32_t> host = parse_ipv4(device.substr(0, model));
  const std::size_t serial = device.rfind(kSerialLead);
  if (!host || serial == std::string_view::npos || serial < model) return std::nullopt;
  device.remove_prefix(serial + kSerialLead.size());
  for (const std::string_view state : {kBootOn, kBootOff}) {
    std::string_view rest = device;
    if (remove_suffix(rest, state) && remove_suffix(rest, kBootLead)) {
      device = rest;
      break;
    }
  }
  SavedLine saved;
  saved.planned = true;
  saved.serial_number = unshown_form(device);
  saved.address = host;
  if (tab != std::string_view::npos && !read_words(line.substr(tab + 1), saved)) return std::nullopt;
  return saved;
}
