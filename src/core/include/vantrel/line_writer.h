// One stream's writer thread: callers hand over whole lines and return at once, the thread writes them.
// A stream that stops taking (a pipe nobody reads) stalls only that thread; what no longer fits in the
// queue meanwhile is dropped, as whole lines, and counted.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "raw_file.h"

// How much a LineWriter lets wait (outside the class: its default argument needs the struct whole). A stream
// that only falls behind (a slow disk, or this thread short of time while the GUI thread lists a burst) loses
// nothing up to `moving_bytes`: 8 MiB, the "read" lines of some 65,000 devices. A stream that took nothing
// for `stall` is taken for one nobody reads: 256 KiB (four Linux pipe buffers, some two thousand lines) is
// all it keeps, enough for a reader that pauses (a terminal scrolled back, a pager) to find the lines before
// the pause.
struct LineLimits {
  std::size_t stalled_bytes = 256 * 1024;
  std::size_t moving_bytes = 8 * 1024 * 1024;
  std::chrono::milliseconds stall{1000};
};

class LineWriter {
 public:
  using Limits = LineLimits;

  // Writes to `file`, which must stay open while the writer lives. With no_raw_file() it starts no
  // thread and discards.
  explicit LineWriter(platform::RawFile file, Limits limits = {});
  // finish(0): whatever is still unwritten is left.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues `lines` (each ends in '\n'; a last one without is taken as a line too) for the thread, in
  // order. A line that does not fit is dropped whole. Never waits on the stream. The lines dropped.
  std::size_t hand_over(std::string_view lines);

  // Lines dropped so far for want of room.
  std::uint64_t dropped() const;

  // Bytes handed over and not yet written.
  std::size_t waiting() const;

  // The stream failed (a closed pipe, a bad descriptor): its platform's code; 0 while it has not. Lines
  // handed over after a failure are discarded, not counted: nobody can read them, and no stall hides it.
  int error() const;

  // Waits up to `wait` until everything handed over is written, then ends the thread: joined if idle,
  // left behind (detached) while blocked in a write, which no join could end. True when all was written.
  // Later lines are discarded.
  bool finish(std::chrono::milliseconds wait);

 private:
  struct Shared;  // the queue and the counts; shared with the thread, which may outlive the writer
  static void run(const std::shared_ptr<Shared>& shared);
  static int write_all(Shared& shared, std::unique_lock<std::mutex>& lock, std::string_view text);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;  // writes shared_'s queue to the file; the only thread that writes it
};
