/*
 * Turns device records into export text: a CSV header and rows, one-line JSON objects, and the
 * format chosen by the file name's extension. With an inventory plan, the CSV header and rows are
 * the plain ones with their closing CRLF cut off and the inventory word, label and planned address
 * appended. Planned devices that were never seen get rows and objects of their own. CSV cells are
 * quoted when they hold a comma, quote or line break, and get a leading apostrophe when a
 * spreadsheet would take them for a formula.
 */
#include "vantrel/device_export.h"

#include <nlohmann/json.hpp>

#include "vantrel/failure_words.h"
#include "vantrel/ipv4_text.h"

namespace {

// Only the text's letters are folded to lower case, so the tail must be given in lower case:
// "LIST.CSV" matches ".csv".
bool ends_with(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

std::string boot_text(std::optional<bool> boot_state) {
  if (!boot_state) return {};
  return *boot_state ? "true" : "false";
}

using Json = nlohmann::ordered_json;  // keeps the members in vantrel-discover's order, not sorted

std::string dumped(const Json& object) {
  // Indent -1 writes one line; ensure_ascii false keeps UTF-8 as it is, and invalid UTF-8 is
  // replaced with U+FFFD instead of throwing.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json address_json(const std::optional<std::uint32_t>& address) {
  return address ? Json(ipv4_text(*address)) : Json();
}

std::string address_cell(const std::optional<std::uint32_t>& address) {
  return address ? ipv4_text(*address) : std::string();
}

std::string joined_codes(std::uint8_t problems) {
  std::string codes;
  // Semicolons join the codes, so the cell never needs quoting; no problems gives an empty cell.
  for (const std::string& code : problem_codes(problems)) codes += (codes.empty() ? "" : ";") + code;
  return codes;
}

// A text a spreadsheet would run as a formula, or one that looks guarded already ('=1): the plan reader
// drops one apostrophe before a formula's first character, so the second keeps its own.
bool needs_guard(std::string_view text) {
  // "''=1" skips both apostrophes and finds '=', so it is guarded; an empty text, or one of
  // apostrophes only, is not.
  const std::size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos && starts_formula(text[first]);
}

}  // namespace

bool starts_formula(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

ExportFormat format_for(const std::string& file_name) {
  if (ends_with(file_name, ".csv")) return ExportFormat::csv;
  if (ends_with(file_name, ".json")) return ExportFormat::json;
  return ExportFormat::text;
}

std::string interface_text(const DeviceRecord& record) {
  return interface_words(record.interface_label(), record.interface_address());
}

std::string csv_cell(std::string_view text) {
  std::string cell(text);
  // The apostrophe goes in before quoting, so it ends up inside the quotes: "-1,2" becomes "'-1,2"
  // and then "\"'-1,2\"".
  if (needs_guard(cell)) cell.insert(0, 1, '\'');
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    // A quote inside a cell is doubled, as CSV reads it back.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csv_header() {
  return "address,model,serial_number,boot_state,interface,problems\r\n";
}

std::string csv_row(const DeviceRecord& record) {
  // The boot state and problem codes skip csv_cell: they are only "true", "false", empty, or codes
  // joined by semicolons.
  return csv_cell(record.host()) + "," + csv_cell(record.model()) + "," + csv_cell(record.serial_number()) +
         "," + boot_text(record.boot_state()) + "," + csv_cell(interface_text(record)) + "," +
         joined_codes(record.problems()) + "\r\n";
}

namespace {

Json device_json(const DeviceRecord& record) {
  Json object;
  object["address"] = record.host();
  object["model"] = record.model();
  object["serial_number"] = record.serial_number();
  const std::optional<bool> boot = record.boot_state();
  object["boot_state"] = boot ? Json(*boot) : Json();
  // The interface is null only when both label and address are empty; otherwise an object with
  // both, even if one is empty.
  if (record.interface_address().empty() && record.interface_label().empty()) {
    object["interface"] = nullptr;
  } else {
    object["interface"] = {{"name", record.interface_label()}, {"address", record.interface_address()}};
  }
  object["problems"] = problem_codes(record.problems());
  return object;
}

}  // namespace

std::string json_object(const DeviceRecord& record, bool gone) {
  Json object = device_json(record);
  if (gone) object["gone"] = true;
  return dumped(object);
}

std::string json_object(const DeviceRecord& record, const Plan& plan, const Verdict& verdict, bool gone) {
  Json object = device_json(record);
  object["inventory"] = inventory_word(verdict.state);
  if (verdict.planned) {
    // Without a planned entry, label and planned_address are left out of the object rather than
    // set to null.
    object["label"] = plan[*verdict.planned].label;
    object["planned_address"] = address_json(plan[*verdict.planned].address);
  }
  if (gone) object["gone"] = true;
  return dumped(object);
}

std::string json_missing_object(const PlannedDevice& device) {
  Json object;
  object["serial_number"] = device.serial_number;
  object["address"] = address_json(device.address);
  object["label"] = device.label;
  object["inventory"] = inventory_word(InventoryState::missing);
  return dumped(object);
}

std::string csv_inventory_header() {
  std::string header = csv_header();
  header.resize(header.size() - 2);
  return header + ",inventory,label,planned_address\r\n";
}

std::string csv_row(const DeviceRecord& record, const Plan& plan, const Verdict& verdict) {
  std::string row = csv_row(record);
  // Cuts the plain row's closing CRLF so the inventory cells continue the same line.
  row.resize(row.size() - 2);
  row += std::string(",") + inventory_word(verdict.state) + ",";
  if (verdict.planned) {
    const PlannedDevice& device = plan[*verdict.planned];
    row += csv_cell(device.label) + "," + address_cell(device.address);
  } else {
    // The two empty cells keep the column count equal to the inventory header's.
    row += ",";
  }
  return row + "\r\n";
}

std::string csv_missing_row(const PlannedDevice& device) {
  const std::string address = address_cell(device.address);
  // Nine columns as in csv_inventory_header: address, empty model, serial, three empty cells for
  // boot state, interface and problems, then inventory, label and the planned address again.
  return address + ",," + csv_cell(device.serial_number) + ",,,," + inventory_word(InventoryState::missing) +
         "," + csv_cell(device.label) + "," + address + "\r\n";
}
