// How a device reaches standard output: its device line, one JSON object per line, or one CSV record, as
// the core's list format streams them (list_format.h), on a writing thread of its own.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "stream_writer.h"
#include "vantrel/device_table.h"
#include "vantrel/inventory.h"
#include "vantrel/list_format.h"
#include "vantrel/plan.h"

namespace discover {

using Format = ExportFormat;

// A record with control bytes escaped when it goes to a terminal; no newline. (A device line is written
// in its shown_form instead, wherever it goes.)
std::string text_record(std::string_view line, bool escape);

bool is_terminal(std::FILE* file);

class Printer {
 public:
  // `escape`: `out` is a terminal, so a device must not be able to steer it. `interrupted`: whether a
  // signal asked the run to end, so that a reader who stopped reading cannot hold it up.
  // `plan`: with one, JSON and CSV say what it says of each device, and the missing are printed; it must
  // outlive the printer.
  Printer(std::FILE* out, Format format, bool escape, std::function<bool()> interrupted = {},
          const Plan* plan = nullptr);

  // `failed` runs once, on the writing thread, when writing to `out` fails; null to stop it.
  void on_failure(std::function<void()> failed) { writer_.on_failure(std::move(failed)); }

  // `verdict`: what the plan says of it, when there is a plan.
  void appeared(const DeviceRecord& device, const Verdict* verdict = nullptr);
  // JSON only: the other formats have no way to say a device left.
  void gone(const DeviceRecord& device, const Verdict* verdict = nullptr);
  // A planned device that did not answer, as a JSON object or a CSV record; text output has no room
  // for it among device lines (the run says it on standard error).
  void missing(const PlannedDevice& device);
  // Hands what was printed to the reader; called after every batch. Returns at once: the writing is
  // done by a thread of its own.
  void flush();
  // The end of a run that listened: a CSV without devices still gets its header. Returns once all
  // is written, or writing failed, or an interrupted run's reader left it unread.
  WriteEnd finish();

 private:
  void write(std::string record);
  void write_header_once();

  Format format_;
  bool escape_;
  const Plan* plan_;  // null: no plan
  std::unique_ptr<ListFormat> list_;
  bool header_written_ = false;
  std::string pending_;  // printed since the last flush
  StreamWriter writer_;
};

}  // namespace discover
