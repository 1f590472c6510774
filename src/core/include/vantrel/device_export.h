// A device's record in a file a technician hands over or in vantrel-discover's output: CSV (RFC 4180,
// UTF-8) or JSON with the exact texts (list_format.h puts the records together, and writes the plain lines
// as the window shows them). Device strings come from the network: nothing in them can break a record's
// framing, and no CSV cell starts a spreadsheet formula.
#pragma once

#include <string>
#include <string_view>

#include "vantrel/device_table.h"
#include "vantrel/inventory.h"
#include "vantrel/plan.h"

enum class ExportFormat { text, csv, json };

// The format a file name asks for by its extension (.csv, .json; anything else: plain lines).
ExportFormat format_for(const std::string& file_name);

// "address,model,serial_number,boot_state,interface,problems" and CRLF.
std::string csv_header();

// One record and its CRLF.
std::string csv_row(const DeviceRecord& record);

// One CSV cell: quoted when it holds a comma, a quote, CR or LF; with a leading apostrophe when a
// spreadsheet would take it for a formula (=, +, -, @, tab, CR first), and when it is such a text behind
// apostrophes of its own ('=1 becomes ''=1), so that reading drops exactly the one added.
std::string csv_cell(std::string_view text);

// Whether a cell starting with `c` is a formula to a spreadsheet: =, +, -, @, and tab and CR, which some
// skip before one.
bool starts_formula(char c);

// {"address","model","serial_number","boot_state","interface":{"name","address"}|null,"problems":[...]}
// on one line, with "gone":true after them for a device vantrel-discover --watch saw leave; invalid UTF-8
// becomes U+FFFD.
std::string json_object(const DeviceRecord& record, bool gone = false);

// "name (address)" of the interface a device answered on; empty when unknown.
std::string interface_text(const DeviceRecord& record);

// With a plan, each device also says what the plan says of it, and the planned devices that did not
// answer have records of their own: CSV gains the columns inventory, label and planned_address; JSON the
// members "inventory", and "label" and "planned_address" (text or null) for a planned device.

// csv_header() with ",inventory,label,planned_address".
std::string csv_inventory_header();

// csv_row with the plan's cells.
std::string csv_row(const DeviceRecord& record, const Plan& plan, const Verdict& verdict);

// A planned device that did not answer: its planned address (or none) as address, and as planned_address.
std::string csv_missing_row(const PlannedDevice& device);

// json_object with the plan's members after "problems" (and before "gone").
std::string json_object(const DeviceRecord& record, const Plan& plan, const Verdict& verdict,
                        bool gone = false);

// {"serial_number","address" (planned, or null),"label","inventory":"missing"} on one line.
std::string json_missing_object(const PlannedDevice& device);
