// A plan from a CSV: RFC 4180 as spreadsheets write it, the separator told by the header.
#include <string>
#include <vector>

#include "plan_formats.h"
#include "vantrel/device_export.h"

namespace plan_formats {
namespace {

// One record's cells and the line it starts on.
struct Record {
  std::vector<std::string> cells;
  std::size_t line = 0;
};

// Reads records one by one. A quoted cell may hold separators, doubled quotes and line ends; a record
// ends at LF, CRLF or the end of the text.
class CsvReader {
 public:
  CsvReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

  bool next(Record& record) {
    if (at_ >= text_.size()) return false;
    record.cells.assign(1, std::string());
    record.line = line_;
    bool quoted = false;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\n') ++line_;
      if (quoted) {
        if (c != '"') {
          record.cells.back() += c;
        } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          record.cells.back() += '"';
          ++at_;
        } else {
          quoted = false;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == separator_) {
        record.cells.emplace_back();
      } else if (c == '\n') {
        ++at_;
        break;
      } else if (c != '\r' || at_ + 1 >= text_.size() || text_[at_ + 1] != '\n') {
        record.cells.back() += c;
      }
    }
    return true;
  }

 private:
  std::string_view text_;
  char separator_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

std::string_view first_line(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

// ';' when the header holds more of them than commas (outside quotes): a spreadsheet in a locale whose
// decimal mark is the comma.
char separator_of(std::string_view header) {
  std::size_t commas = 0;
  std::size_t semicolons = 0;
  bool quoted = false;
  for (const char c : header) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++commas;
    if (c == ';') ++semicolons;
  }
  return semicolons > commas ? ';' : ',';
}

std::string lower_case(std::string_view text) {
  std::string lower(trimmed(text));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The cell as the save wrote it before guarding it against formulas (csv_cell): the apostrophe put before
// =, +, -, @, tab or CR goes, and so does one of several before them ('=1 was saved as ''=1).
std::string_view unguarded(std::string_view cell) {
  const std::size_t first = cell.find_first_not_of('\'');
  if (first != 0 && first != std::string_view::npos && starts_formula(cell[first])) cell.remove_prefix(1);
  return cell;
}

// Where each column the plan needs is; npos when the header has none.
struct Columns {
  static constexpr std::size_t kNone = std::string::npos;
  std::size_t serial = kNone;
  std::size_t address = kNone;  // planned_address when there is one, else address
  std::size_t label = kNone;
  std::size_t inventory = kNone;
};

Columns columns_of(const std::vector<std::string>& header) {
  Columns columns;
  std::size_t plain_address = Columns::kNone;
  std::size_t name = Columns::kNone;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string cell = lower_case(header[i]);
    std::size_t* column = cell == "serial_number"     ? &columns.serial
                          : cell == "planned_address" ? &columns.address
                          : cell == "address"         ? &plain_address
                          : cell == "label"           ? &columns.label
                          : cell == "name"            ? &name
                          : cell == "inventory"       ? &columns.inventory
                                                      : nullptr;
    if (column && *column == Columns::kNone) *column = i;
  }
  if (columns.address == Columns::kNone) columns.address = plain_address;
  if (columns.label == Columns::kNone) columns.label = name;
  return columns;
}

std::string_view cell_at(const Record& record, std::size_t column) {
  if (column >= record.cells.size()) return {};
  return unguarded(trimmed(record.cells[column]));
}

bool blank_record(const Record& record) {
  for (const std::string& cell : record.cells) {
    if (!trimmed(cell).empty()) return false;
  }
  return true;
}

}  // namespace

bool has_csv_header(std::string_view text) {
  const std::string_view header = first_line(text);
  Record record;
  CsvReader reader(header, separator_of(header));
  return reader.next(record) && columns_of(record.cells).serial != Columns::kNone;
}

std::optional<PlanError> read_csv(std::string_view text, Plan& plan) {
  CsvReader reader(text, separator_of(first_line(text)));
  Record record;
  reader.next(record);
  const Columns columns = columns_of(record.cells);
  while (reader.next(record)) {
    if (blank_record(record)) continue;
    // A device that answered outside the plan, in a list saved with one, was not planned.
    if (cell_at(record, columns.inventory) == "unexpected") continue;
    PlannedDevice device;
    if (auto error =
            planned_device(record.line, cell_at(record, columns.serial), cell_at(record, columns.label),
                           cell_at(record, columns.address), device)) {
      return error;
    }
    plan.add(std::move(device));
  }
  return std::nullopt;
}

}  // namespace plan_formats
