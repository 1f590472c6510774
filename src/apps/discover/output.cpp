#include "output.h"

#include "platform.h"
#include "vantrel/device_export.h"
#include "vantrel/read_line.h"
#include "vantrel/shown_form.h"

namespace discover {

std::string text_record(std::string_view line, bool escape) {
  return escape ? escape_control_bytes(line) : std::string(line);
}

bool is_terminal(std::FILE* file) {
  return platform::is_terminal(file);
}

namespace {
// `out`, made ready for `format` before the writing thread takes it over.
std::FILE* prepared(std::FILE* out, Format format) {
  // A CSV's line ends are its own (CR LF, and LF inside quoted cells): nothing may rewrite them.
  if (format == Format::csv) platform::write_bytes_as_given(out);
  return out;
}
}  // namespace

Printer::Printer(std::FILE* out, Format format, bool escape, std::function<bool()> interrupted,
                 const Plan* plan)
    : format_(format), escape_(escape), plan_(plan), writer_(prepared(out, format), std::move(interrupted)) {}

void Printer::appeared(const DeviceRecord& device, const Verdict* verdict) {
  const bool planned = plan_ && verdict;
  switch (format_) {
    case Format::text:
      // As the window shows it, terminal or not: through a pipe too, one device is one line. A plan
      // adds nothing here, so that scripts reading device lines read the same lines.
      write_line(shown_form(device.line()));
      break;
    case Format::json:
      write_line(planned ? json_object(device, *plan_, *verdict) : json_object(device));
      break;
    case Format::csv:
      write_csv_record(planned ? csv_row(device, *plan_, *verdict) : csv_row(device));
      break;
  }
}

void Printer::gone(const DeviceRecord& device, const Verdict* verdict) {
  if (format_ != Format::json) return;
  write_line(plan_ && verdict ? json_object(device, *plan_, *verdict, true) : json_object(device, true));
}

void Printer::missing(const PlannedDevice& device) {
  if (format_ == Format::json) write_line(json_missing_object(device));
  if (format_ == Format::csv) write_csv_record(csv_missing_row(device));
}

void Printer::write_csv_record(std::string record) {
  write_header_once();
  record.resize(record.size() - 2);  // write_line ends it
  // A quoted newline is data to a CSV reader, but a terminal shows it as one.
  write_line(text_record(record, escape_) + "\r");
}

WriteEnd Printer::finish() {
  write_header_once();
  flush();
  return writer_.drain();
}

void Printer::write_header_once() {
  if (format_ != Format::csv || header_written_) return;
  pending_ += plan_ ? csv_inventory_header() : csv_header();
  header_written_ = true;
}

void Printer::write_line(const std::string& record) {
  pending_ += record;
  pending_ += '\n';
}

void Printer::flush() {
  writer_.send(std::move(pending_));
  pending_.clear();
}

}  // namespace discover
