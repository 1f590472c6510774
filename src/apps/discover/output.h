// How a device reaches standard output: its device line, one JSON object per line, or one CSV record, as
// the core's list format streams them (list_format.h), on a writing thread of its own (line_writer.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vantrel/device_table.h"
#include "vantrel/inventory.h"
#include "vantrel/line_writer.h"
#include "vantrel/list_format.h"
#include "vantrel/plan.h"

namespace discover {

using Format = ExportFormat;

// How the writing of standard output ended: the reader left (a closed pipe), a write failed (a full
// disk), or the run was interrupted while the reader took nothing.
using WriteEnd = LineWriter::End;

// A record with control bytes escaped when it goes to a terminal; no newline. (A device line is written
// in its shown_form instead, wherever it goes.)
std::string text_record(std::string_view line, bool escape);

bool is_terminal(std::FILE* file);

// The thread that drains the socket hands its output over and goes straight back to the socket: a reader
// that falls behind (a pipe nobody reads for a while, a slow terminal) must not leave replies to overflow
// the system's queue meanwhile. What waits is bounded: past kMostWaiting bytes, the sender waits for the
// reader after all, until the run is interrupted. A write that fails ends the writing: what follows is
// dropped, and the failure is told once.
class Printer {
 public:
  static constexpr std::size_t kMostWaiting = 64 * 1024 * 1024;
  // Once the run is interrupted, how long the reader may still take to read what waits.
  static constexpr std::chrono::milliseconds kGraceAfterInterrupt{500};

  // `escape`: `out` is a terminal, so a device must not be able to steer it. `interrupted`: whether a
  // signal asked the run to end, so that a reader who stopped reading cannot hold it up.
  // `plan`: with one, JSON and CSV say what it says of each device, and the missing are printed; it must
  // outlive the printer.
  // `via`: devices may be heard through far hosts: JSON and CSV say through which (list_format.h).
  Printer(std::FILE* out, Format format, bool escape, std::function<bool()> interrupted = {},
          const Plan* plan = nullptr, bool via = false);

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
  // is written, or writing failed, or an interrupted run's reader left it unread for kGraceAfterInterrupt.
  // After a stalled end the printer must not be destroyed: its writing thread may be blocked in a write
  // for good, holding `out`'s stdio lock, and the process must end without exit()'s flush (std::_Exit).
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
  LineWriter writer_;    // writes `out` on a thread of its own, with the wait policy
};

}  // namespace discover
