#include "vantrel/device_view.h"

#include <algorithm>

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
  const auto found = std::search(line.begin(), line.end(), needle.begin(), needle.end(),
                                 [](char x, char y) { return folded(x) == folded(y); });
  return found != line.end();
}

bool shown_line_matches(std::string_view line, std::string_view needle) {
  return shown_as_is(line) ? line_matches(line, needle) : line_matches(shown_form(line), needle);
}

bool goes_before(const DeviceTable& table, std::size_t a, std::size_t b, SortKey key) {
  const DeviceRecord& x = table[a];
  const DeviceRecord& y = table[b];
  int order = 0;
  switch (key) {
    case SortKey::arrival:
      break;
    case SortKey::address:
      order = x.address() == y.address() ? 0 : (x.address() < y.address() ? -1 : 1);
      break;
    case SortKey::model:
      order = compare_folded(x.model(), y.model());
      break;
    case SortKey::serial_number:
      order = compare_folded(x.serial_number(), y.serial_number());
      break;
  }
  return order != 0 ? order < 0 : a < b;
}

namespace {

std::string folded_copy(std::string_view text) {
  std::string copy(text);
  for (char& c : copy) c = folded(c);
  return copy;
}

// Sorts `rows` by the key `key_of` gives each, ties in arrival order. The keys are taken out first and
// sorted beside their rows: comparing through the table's records, scattered over megabytes, costs a
// cache miss per comparison (tens of milliseconds for 10,000 rows).
template <typename KeyOf>
void sort_by_key(std::vector<std::size_t>& rows, KeyOf key_of) {
  using Key = decltype(key_of(std::size_t{}));
  std::vector<std::pair<Key, std::size_t>> keyed;
  keyed.reserve(rows.size());
  for (const std::size_t row : rows) keyed.emplace_back(key_of(row), row);
  std::sort(keyed.begin(), keyed.end());  // (key, row): rows are distinct, so ties go by arrival
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
}

}  // namespace

std::vector<std::size_t> view_rows(const DeviceTable& table, std::string_view needle, SortKey key) {
  std::vector<std::size_t> rows;
  rows.reserve(table.size());
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (shown_line_matches(table[row].line(), needle)) rows.push_back(row);
  }
  // The same order as goes_before: std::string compares its bytes as unsigned char, as compare_folded does.
  switch (key) {
    case SortKey::arrival:
      break;
    case SortKey::address:
      sort_by_key(rows, [&table](std::size_t row) { return table[row].address(); });
      break;
    case SortKey::model:
      sort_by_key(rows, [&table](std::size_t row) { return folded_copy(table[row].model()); });
      break;
    case SortKey::serial_number:
      sort_by_key(rows, [&table](std::size_t row) { return folded_copy(table[row].serial_number()); });
      break;
  }
  return rows;
}
