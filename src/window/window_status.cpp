/*
 * Builds the window's status text from a WindowStatus value. status_text puts the device count
 * with its per-host breakdown first, then the flagged, watch and inventory tallies and the last
 * probe, then whatever problems() finds. It joins that one list twice: with a middle dot for the
 * status line and with newlines for the tooltip. problems() goes from discovery that could not
 * start or stopped, through probe-walk failures, far-host troubles, the port warning and silence,
 * to lost replies and dropped diagnostic lines. The functions keep no state of their own, so the
 * same status always gives the same text.
 */
#include "window_status.h"

#include "local_clock.h"
#include "vantrel/device_table.h"
#include "vantrel/failure_words.h"
#include "vantrel/memory_budget.h"
#include "vantrel/protocol.h"
#include "window_words.h"

namespace {

// A socket buffer below this holds only a few thousand small replies: worth a hint where it can be raised.
constexpr int kSmallReceiveBuffer = 4 * 1024 * 1024;

// Only an ASCII lower-case first byte is raised, by subtracting the gap between 'a' and 'A'; an
// empty string, an upper-case letter or the first byte of a multibyte UTF-8 character is left as
// it is.
void capitalize(std::string& words) {
  if (!words.empty() && words.front() >= 'a' && words.front() <= 'z') words.front() -= 'a' - 'A';
}

// Takes its own copy, so the caller's text is untouched; an empty string stays empty rather than
// becoming a lone ".".
std::string sentence(std::string words) {
  capitalize(words);
  if (!words.empty() && words.back() != '.') words += '.';
  return words;
}

// No full stop after a command: it would go with it on a copy.
std::string silence_words(const std::optional<FirewallFindings>& firewall) {
  // Before the firewall look is done, default findings stand in, so the silence item still carries
  // advice.
  const FirewallFindings findings = firewall.value_or(FirewallFindings{});
  std::string advice = firewall_advice(findings);
  // Advice that ends in a command only gets its first letter raised, so no full stop is added to
  // it.
  if (advice_ends_in_command(findings)) {
    capitalize(advice);
  } else {
    advice = sentence(advice);
  }
  return sentence(kNoAnswerWords) + " " + advice;
}

// Only a count of exactly 1 takes the singular: 0 gives "0 devices" and 1 gives "1 device".
std::string plural(std::uint64_t count, const char* one, const char* many) {
  return with_thousands(count) + " " + (count == 1 ? one : many);
}

std::string probe_words(const ProbeWalk& walk) {
  return "Probed " + plural(walk.probed, "interface", "interfaces") + " at " + local_clock(walk.at);
}

// A zero count adds nothing, and "; " goes only between items, so the first item has no leading
// separator.
void add_loss(std::string& words, std::uint64_t count, const std::string& what) {
  if (count == 0) return;
  words += (words.empty() ? "" : "; ") + with_thousands(count) + " " + what;
}

std::string loss_words(const WindowStatus& status) {
  const Losses& losses = status.losses;
  std::string words;
  add_loss(
      words, losses.received.oversized,
      "longer than " + with_thousands(protocol::kMaxReplySize) + " bytes (not replies of this protocol)");
  if (losses.received.system_dropped > 0) {
    std::string dropped = "dropped by the system with the receive queue full";
    // The buffer size is named only when it is known (above zero); a value of -1 adds no
    // parenthesis at all.
    if (status.receive_buffer > 0)
      dropped +=
          " (receive buffer " + with_thousands(static_cast<std::uint64_t>(status.receive_buffer)) + " bytes";
    // The rmem_max hint needs a known buffer below kSmallReceiveBuffer and a largest size that the
    // system reports. Example: a buffer of 212,992 bytes with a largest size of 8,388,608 gives
    // "(receive buffer 212,992 bytes; raise net.core.rmem_max for a larger one)".
    if (status.receive_buffer > 0 && status.receive_buffer < kSmallReceiveBuffer &&
        status.largest_receive_buffer > 0) {
      dropped += "; raise net.core.rmem_max for a larger one";
    }
    // This closes the parenthesis opened above, under the same condition, so the brackets always
    // pair.
    if (status.receive_buffer > 0) dropped += ")";
    add_loss(words, losses.received.system_dropped, dropped);
  }
  const std::string budget = budget_words(status.budget_bytes);
  // Replies over the budget on receipt and replies dropped while the window fell behind are told
  // as one item, since both mean the budget ran out.
  add_loss(words, losses.received.over_budget + losses.behind,
           "with the memory budget of " + budget + " used up");
  add_loss(words, losses.list_full,
           "with the list full at its memory budget of " + budget + "; press Refresh");
  // With no losses this returns empty, which problems() takes as nothing to report.
  return words.empty() ? words : "Replies lost: " + words + ".";
}

void add_dropped_lines(std::vector<std::string>& found, std::uint64_t lines, const char* stream) {
  if (lines == 0) return;
  found.push_back(plural(lines, "line", "lines") + " of " + stream + " dropped: nobody reads it.");
}

// Most serious first: nothing can be found at all, then devices that cannot be heard, then lost replies,
// then lost diagnostic lines.
std::vector<std::string> problems(const WindowStatus& status) {
  std::vector<std::string> found;
  if (status.start_failure) {
    found.push_back("Discovery could not start: " + sentence(failure_words(*status.start_failure)));
  }
  if (status.stop_failure) {
    found.push_back("Discovery stopped: " + sentence(failure_words(*status.stop_failure) +
                                                     ": press Refresh to start discovery again"));
  }
  if (status.last_walk) {
    const ProbeWalk& walk = *status.last_walk;
    // A failed interface listing replaces the no-interface note; that note appears only when the
    // listing worked and found zero interfaces.
    if (walk.listing) found.push_back(sentence(failure_words(*walk.listing)));
    if (!walk.listing && walk.interfaces == 0) {
      found.push_back(sentence(kNoInterfaceWords) + " Once one is, press Refresh.");
    }
    // Each failure of the walk becomes its own item, after the listing's.
    for (const Failure& failure : walk.failures) found.push_back(sentence(failure_words(failure)));
  }
  // Host names keep their case: "gw: ...".
  for (const std::string& trouble : status.far_problems)
    found.push_back(trouble.ends_with('.') ? trouble : trouble + ".");
  // The port warning is added exactly as stored, without sentence().
  if (!status.port_warning.empty()) found.push_back(status.port_warning);
  if (status.silent) found.push_back(silence_words(status.firewall));
  if (std::string lost = loss_words(status); !lost.empty()) found.push_back(std::move(lost));
  add_dropped_lines(found, status.dropped_lines.out, "standard output");
  add_dropped_lines(found, status.dropped_lines.err, "standard error");
  return found;
}

// The separator goes only between items; an empty vector gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* between) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : between) + item;
  return text;
}

// "212 answering", then those gone, new and changed, where there are any.
void add_watch_items(std::vector<std::string>& items, const WatchCounts& watch) {
  items.push_back(with_thousands(watch.answering) + " answering");
  if (watch.gone > 0) items.push_back(with_thousands(watch.gone) + " gone");
  if (watch.fresh > 0) items.push_back(with_thousands(watch.fresh) + " new");
  if (watch.changed > 0) items.push_back(with_thousands(watch.changed) + " changed");
}

// "212 of 240 planned", then those missing, unexpected and moved, where there are any.
void add_inventory_items(std::vector<std::string>& items, const InventoryCounts& inventory) {
  // The inventory item is worded with the words:: constants that the rest of the window uses.
  items.push_back(with_thousands(inventory.answering) + " of " + with_thousands(inventory.planned) + " " +
                  words::kPlanned);
  if (inventory.missing > 0) items.push_back(with_thousands(inventory.missing) + " " + words::kMissing);
  if (inventory.unexpected > 0)
    items.push_back(with_thousands(inventory.unexpected) + " " + words::kUnexpected);
  if (inventory.moved > 0) items.push_back(with_thousands(inventory.moved) + " " + words::kMoved);
}

}  // namespace

std::string with_thousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Commas are inserted from the right, three digits at a time, so the insert positions to the
  // right stay valid. 1234567 takes one at 4, giving "1234,567", then one at 1, giving
  // "1,234,567"; values of up to three digits are unchanged.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string device_count_words(std::size_t devices, std::optional<std::size_t> shown) {
  // Zero devices wins over an open find: no "0 of 0 devices" is shown.
  if (devices == 0) return "No devices yet";
  if (shown) return with_thousands(*shown) + " of " + plural(devices, "device", "devices");
  return plural(devices, "device", "devices");
}

std::string via_count_words(const std::vector<HostDevices>& via) {
  std::string words;
  for (const HostDevices& host : via) {
    // Hosts with no devices are skipped; the first listed host opens with " (", which starts with
    // a space so the text can follow the count directly.
    if (host.devices == 0) continue;
    words += (words.empty() ? " (" : ", ") + with_thousands(host.devices) + " via " + host.host;
  }
  return words.empty() ? words : words + ")";
}

StatusText status_text(const WindowStatus& status) {
  std::vector<std::string> items{device_count_words(status.devices, status.shown) +
                                 via_count_words(status.via)};
  if (status.flagged > 0) items.push_back(plural(status.flagged, "problem", "problems"));
  if (status.watch) add_watch_items(items, *status.watch);
  if (status.inventory) add_inventory_items(items, *status.inventory);
  // A walk whose time is 0 gets no probe item, but its failures still reach problems().
  if (status.last_walk && status.last_walk->at != 0) items.push_back(probe_words(*status.last_walk));
  const std::vector<std::string> found = problems(status);
  // The problems follow the counts, so both the line and the details carry them.
  items.insert(items.end(), found.begin(), found.end());
  StatusText text;
  text.line = joined(items, "  \xC2\xB7  ");  // a middle dot between items
  text.details = joined(items, "\n");
  // Missing lines fill a list without devices: they say enough, and the note would cover them.
  const bool missing_shown = status.inventory && status.inventory->missing > 0;
  // When no problems are found, the empty list gets no note.
  if (status.devices == 0 && !missing_shown) text.empty_list = joined(found, "\n\n");
  return text;
}
