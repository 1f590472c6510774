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

Printer::Printer(std::FILE* out, Format format, bool escape, std::function<bool()> interrupted)
    : format_(format), escape_(escape), writer_(prepared(out, format), std::move(interrupted)) {}

void Printer::appeared(const DeviceRecord& device) {
  switch (format_) {
    case Format::text:
      // As the window shows it, terminal or not: through a pipe too, one device is one line.
      write_line(shown_form(device.line()));
      break;
    case Format::json:
      write_line(json_object(device));
      break;
    case Format::csv: {
      write_header_once();
      std::string record = csv_row(device);
      record.resize(record.size() - 2);  // write_line ends it
      // A quoted newline is data to a CSV reader, but a terminal shows it as one.
      write_line(text_record(record, escape_) + "\r");
      break;
    }
  }
}

void Printer::gone(const DeviceRecord& device) {
  if (format_ == Format::json) write_line(json_object(device, true));
}

WriteEnd Printer::finish() {
  write_header_once();
  flush();
  return writer_.drain();
}

void Printer::write_header_once() {
  if (format_ != Format::csv || header_written_) return;
  pending_ += csv_header();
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
