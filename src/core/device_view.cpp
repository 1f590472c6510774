#include "vantrel/device_view.h"

#include <algorithm>

#include "vantrel/inventory_text.h"
#include "vantrel/shown_form.h"

namespace {

char folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// <0, 0, >0 as strcmp, ignoring ASCII case.
int compare_folded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(folded(a[i]));
    const auto y = static_cast<unsigned char>(folded(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool line_matches(std::string_view line, std::string_view needle) {
  if (needle.empty()) return true;
  if (needle.size() > line.size()) return false;
  // The first byte by two plain comparisons: at most places the match ends there (a find runs this over
  // every row at each keystroke).
  const char lower = folded(needle[0]);
  const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
  const auto same = [](char x, char y) { return folded(x) == folded(y); };
  const std::size_t last = line.size() - needle.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if (line[at] != lower && line[at] != upper) continue;
    if (std::equal(needle.begin() + 1, needle.end(), line.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                   same))
      return true;
  }
  return false;
}

bool operator<(const SortPlace& a, const SortPlace& b) {
  if (a.group != b.group) return a.group < b.group;
  if (a.number != b.number) return a.number < b.number;
  if (const int order = compare_folded(a.text, b.text); order != 0) return order < 0;
  return a.row < b.row;
}

std::string DeviceView::text(std::size_t row) const {
  if (row >= kMissingRow) return plan_ ? missing_line(plan_->plan()[row - kMissingRow]) : std::string();
  const std::string shown = shown_form(table_[row].line());
  return plan_ ? shown + '\t' + plan_->words(row) : shown;
}

bool DeviceView::shows(std::size_t row, std::string_view needle) const {
  if (row >= kMissingRow) return missing_shows(row - kMissingRow, needle);
  return needle.empty() || device_shows(row, needle);
}

bool DeviceView::device_shows(std::size_t row, std::string_view needle) const {
  // The line as shown (shown_form): the find looks for what the user sees and can type, such as \x1B, and
  // a line holding a line feed is found by its \x0A.
  const DeviceRecord& record = table_[row];
  if (record.shown_as_is() ? line_matches(record.line(), needle)
                           : line_matches(shown_form(record.line()), needle))
    return true;
  // A far device is found by the words drawn after its line too: "via " and its host.
  if (const std::string_view via = record.via();
      !via.empty() && line_matches("via " + std::string(via), needle))
    return true;
  if (!plan_) return false;
  // Only a needle holding the tab can match across it; the words alone are cheaper than the whole text.
  if (needle.find('\t') != std::string_view::npos) return line_matches(text(row), needle);
  return line_matches(plan_->words(row), needle);
}

bool DeviceView::missing_shows(std::size_t index, std::string_view needle) const {
  if (!plan_ || index >= plan_->plan().size() || !plan_->missing(index)) return false;
  return needle.empty() || line_matches(missing_line(plan_->plan()[index]), needle);
}

SortPlace DeviceView::place(std::size_t row, SortKey key) const {
  SortPlace place{0, 0, {}, row};
  if (row >= kMissingRow && !plan_) return place;
  const PlannedDevice* planned = row >= kMissingRow ? &plan_->plan()[row - kMissingRow] : nullptr;
  switch (key) {
    case SortKey::arrival:
      break;
    case SortKey::address:
      if (!planned) {
        place.number = table_[row].address();
      } else {  // one planned at any address after every address
        place.number = planned->address ? std::uint64_t{*planned->address} : std::uint64_t{1} << 32;
      }
      break;
    case SortKey::model:
      place.group = planned ? 1 : 0;
      place.text = planned ? std::string_view(planned->label) : table_[row].model();
      break;
    case SortKey::serial_number:
      place.text = planned ? std::string_view(planned->serial_number) : table_[row].serial_number();
      break;
  }
  return place;
}

namespace {

// A SortPlace with its text folded, which orders as the place does: std::string compares its bytes as
// unsigned char, as compare_folded does.
struct FoldedPlace {
  int group;
  std::uint64_t number;
  std::string text;
  std::size_t row;
  auto operator<=>(const FoldedPlace&) const = default;
};

}  // namespace

std::vector<std::size_t> DeviceView::rows(std::string_view needle, SortKey key) const {
  std::vector<std::size_t> rows;
  rows.reserve(table_.size());
  for (std::size_t row = 0; row < table_.size(); ++row) {
    if (needle.empty() || device_shows(row, needle)) rows.push_back(row);
  }
  for (std::size_t index = 0; plan_ && index < plan_->plan().size(); ++index) {
    if (missing_shows(index, needle)) rows.push_back(kMissingRow + index);
  }
  if (key == SortKey::arrival) return rows;
  // The places are taken out first and sorted beside their rows: comparing through the table's records,
  // scattered over megabytes, costs a cache miss per comparison (tens of milliseconds for 10,000 rows).
  std::vector<FoldedPlace> placed;
  placed.reserve(rows.size());
  for (const std::size_t row : rows) {
    const SortPlace at = place(row, key);
    std::string text(at.text);
    for (char& c : text) c = folded(c);
    placed.push_back({at.group, at.number, std::move(text), row});
  }
  std::sort(placed.begin(), placed.end());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = placed[i].row;
  return rows;
}
