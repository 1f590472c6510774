// How a device reaches standard output: its device line, one JSON object per line, or one CSV record.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "stream_writer.h"
#include "vantrel/device_table.h"

namespace discover {

enum class Format { text, json, csv };

// A record with control bytes escaped when it goes to a terminal; no newline. (A device line is written
// in its shown_form instead, wherever it goes.)
std::string text_record(std::string_view line, bool escape);

bool is_terminal(std::FILE* file);

class Printer {
 public:
  // `escape`: `out` is a terminal, so a device must not be able to steer it. `interrupted`: whether a
  // signal asked the run to end, so that a reader who stopped reading cannot hold it up.
  Printer(std::FILE* out, Format format, bool escape, std::function<bool()> interrupted = {});

  // `failed` runs once, on the writing thread, when writing to `out` fails; null to stop it.
  void on_failure(std::function<void()> failed) { writer_.on_failure(std::move(failed)); }

  void appeared(const DeviceRecord& device);
  // JSON only: the other formats have no way to say a device left.
  void gone(const DeviceRecord& device);
  // Hands what was printed to the reader; called after every batch. Returns at once: the writing is
  // done by a thread of its own.
  void flush();
  // The end of a run that listened: a CSV without devices still gets its header. Returns once all
  // is written, or writing failed, or an interrupted run's reader left it unread.
  WriteEnd finish();

 private:
  void write_line(const std::string& record);
  void write_header_once();

  Format format_;
  bool escape_;
  bool header_written_ = false;
  std::string pending_;  // printed since the last flush
  StreamWriter writer_;
};

}  // namespace discover
