#include "output.h"

#include "platform.h"
#include "vantrel/log_line.h"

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
                 const Plan* plan, bool via)
    : format_(format),
      escape_(escape),
      plan_(plan),
      list_(list_format(format, Framing::stream, plan, via)),
      writer_(prepared(out, format), WaitForReader{kMostWaiting, std::move(interrupted)}) {}

// As the window shows it, terminal or not: through a pipe too, one device is one line. A plan adds nothing
// to a text line, so that scripts reading device lines read the same lines.
void Printer::appeared(const DeviceRecord& device, const Verdict* verdict) {
  write(list_->device(device, plan_ ? verdict : nullptr));
}

void Printer::gone(const DeviceRecord& device, const Verdict* verdict) {
  write(list_->gone(device, plan_ ? verdict : nullptr));
}

void Printer::missing(const PlannedDevice& device) {
  write(list_->missing(device));
}

void Printer::write(std::string record) {
  if (record.empty()) return;  // the format has no way to say it
  write_header_once();
  // A quoted newline is data to a CSV reader, but a terminal shows it as one. (Text lines are shown forms
  // and JSON escapes its control characters: only CSV holds them as they are.)
  if (format_ == Format::csv && escape_) {
    record.resize(record.size() - 2);
    record = text_record(record, true) + "\r\n";
  }
  pending_ += record;
}

WriteEnd Printer::finish() {
  write_header_once();
  pending_ += list_->footer();
  flush();
  return writer_.drain(kGraceAfterInterrupt);
}

void Printer::write_header_once() {
  if (header_written_) return;
  pending_ += list_->header();
  header_written_ = true;
}

void Printer::flush() {
  writer_.hand_over(pending_);
  pending_.clear();
}

}  // namespace discover
