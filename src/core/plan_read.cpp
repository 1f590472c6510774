/*
 * Reads a device plan from bytes or from a file. The bytes pass a size limit, lose an optional
 * UTF-8 byte order mark and must be valid UTF-8. The format is then picked by content: JSON when
 * the first non-blank byte is [ or {, CSV when there is a CSV header, plain text otherwise. The
 * file name's extension only chooses the error message. Any error empties the plan, so callers
 * never get a partial one.
 */
#include "vantrel/plan_read.h"

#include "plan_formats.h"
#include "platform.h"
#include "vantrel/ipv4_text.h"
#include "vantrel/shown_form.h"

namespace plan_formats {

// Only spaces and tabs are trimmed; CR, newlines and other whitespace stay in the text.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<PlanError> planned_device(std::size_t line, std::string_view serial_number,
                                        std::string_view label, std::string_view address,
                                        PlannedDevice& device) {
  device.line = line;
  device.serial_number = trimmed(serial_number);
  if (device.serial_number.empty()) return PlanError{line, "no serial number"};
  device.label = trimmed(label);
  address = trimmed(address);
  // The device may be reused, so its address is cleared before a new one is parsed. A blank
  // address leaves it unset, and a blank serial number is an error.
  device.address.reset();
  if (!address.empty()) {
    device.address = parse_ipv4(address);
    if (!device.address) {
      return PlanError{line, "the address '" + shown_form(address) + "' is not an IPv4 address"};
    }
  }
  return std::nullopt;
}

}  // namespace plan_formats

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the UTF-8 sequence at text[at], or 0 when it is not one (overlong forms, surrogates and
// code points beyond U+10FFFF included).
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 the second byte must be A0..BF, which rejects overlong three-byte forms. After ED
    // it must be 80..9F, which rejects the surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 the second byte must be 90..BF, which rejects overlong forms. After F4 it must be
    // 80..8F, which keeps code points at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test comes before any continuation byte is read, so a sequence cut off at the end is
  // rejected without reading past the text.
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

std::optional<PlanError> check_utf8(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size();) {
    // Newlines are counted as they pass, so the error names the line that holds the bad byte,
    // counting from 1.
    if (text[i] == '\n') ++line;
    if (static_cast<unsigned char>(text[i]) < 0x80) {  // the common case, one test per byte
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(text, i);
    if (length == 0) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto bad = static_cast<unsigned char>(text[i]);
      // Example: a lone 0xC0 gives kHex[0xC] and kHex[0x0], so the message reads "byte 0xC0".
      return PlanError{line, std::string("not UTF-8 text (byte 0x") + kHex[bad >> 4] + kHex[bad & 0xF] +
                                 "): save the file as UTF-8"};
    }
    i += length;
  }
  return std::nullopt;
}

bool has_extension(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = name[name.size() - extension.size() + i];
    // Only the name is lowered, so the extension must be given in lower case: "PLAN.CSV" matches
    // ".csv".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != extension[i]) return false;
  }
  return true;
}

char first_byte(std::string_view text) {
  const std::size_t at = text.find_first_not_of(" \t\r\n");
  return at == std::string_view::npos ? '\0' : text[at];
}

std::optional<PlanError> read_by_content(std::string_view text, std::string_view file_name, Plan& plan) {
  const char first = first_byte(text);
  if (first == '\0') return std::nullopt;  // an empty plan: a list saved with no devices in it
  if (first == '[' || first == '{') return plan_formats::read_json(text, plan);
  if (plan_formats::has_csv_header(text)) return plan_formats::read_csv(text, plan);
  // The extension matters only after the content matched no format. Then a .csv or .json file is
  // an error instead of being read as plain text.
  if (has_extension(file_name, ".csv")) return PlanError{1, "the header names no serial_number column"};
  if (has_extension(file_name, ".json")) return PlanError{1, "not JSON: it starts with neither [ nor {"};
  return plan_formats::read_text(text, plan);
}

}  // namespace

std::string PlanError::text() const {
  return line == 0 ? reason : "line " + std::to_string(line) + ": " + reason;
}

PlanRead read_plan(std::string_view bytes, std::string_view file_name) {
  PlanRead read;
  if (bytes.size() > kMaxPlanBytes) {
    read.error = PlanError{0, "the file is larger than " + std::to_string(kMaxPlanBytes >> 20) + " MiB"};
    return read;
  }
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  read.error = check_utf8(bytes);
  if (!read.error) read.error = read_by_content(bytes, file_name, read.plan);
  // A reader may have added entries before it failed; clearing the plan keeps the result all or
  // nothing.
  if (read.error) read.plan = Plan();
  return read;
}

PlanRead read_plan_file(const std::string& path) {
  const platform::LoadedFile file = platform::load_file(path, kMaxPlanBytes);
  PlanRead read;
  if (file.failure) {
    read.error = PlanError{0, "cannot " + std::string(file.failure->step) + ": " +
                                  platform::error_text(file.failure->code) + " (error " +
                                  std::to_string(file.failure->code) + ")"};
  } else if (file.too_big) {
    read.error = PlanError{0, "the file is larger than " + std::to_string(kMaxPlanBytes >> 20) + " MiB"};
  } else {
    // The path serves as the file name, so its extension picks the error wording.
    read = read_plan(file.bytes, path);
  }
  return read;
}
