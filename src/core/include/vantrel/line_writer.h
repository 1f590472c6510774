// One stream's writer thread: callers hand over whole lines, the thread writes them, so that a stream that
// stops taking (a pipe nobody reads) stalls only that thread. What a caller does once too much waits is the
// writer's policy: drop whole lines and count them (the window: its callers must never wait), or wait for
// the reader until the run is interrupted (vantrel-discover: every device must reach its reader).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <variant>

#include "raw_file.h"

// The drop policy's limits (outside the class: its default argument needs the struct whole). A stream that
// only falls behind (a slow disk, or this thread short of time while the GUI thread lists a burst) loses
// nothing up to `moving_bytes`: 8 MiB, the "read" lines of some 65,000 devices. A stream that took nothing
// for `stall` is taken for one nobody reads: 256 KiB (four Linux pipe buffers, some two thousand lines) is
// all it keeps, enough for a reader that pauses (a terminal scrolled back, a pager) to find the lines before
// the pause.
struct LineLimits {
  std::size_t stalled_bytes = 256 * 1024;
  std::size_t moving_bytes = 8 * 1024 * 1024;
  std::chrono::milliseconds stall{1000};
};

// The wait policy: past `most_bytes` waiting, hand_over() waits for the reader, looking every kLook
// whether `interrupted` says the run ends, so that a reader who stopped reading cannot hold it up. Lines
// it then gives up on are counted as dropped.
struct WaitForReader {
  static constexpr std::chrono::milliseconds kLook{50};
  std::size_t most_bytes = 64 * 1024 * 1024;
  std::function<bool()> interrupted;  // null: never interrupted
};

using LinePolicy = std::variant<LineLimits, WaitForReader>;

// Where the thread writes. A raw file keeps process exit clear of a thread stuck in a write: nothing of
// stdio's is locked. A stdio stream keeps that stream's line ends (Windows text mode), and is flushed
// after every piece, so that a reader sees each batch at once.
struct LineSink {
  LineSink(platform::RawFile file) : raw(file) {}  // NOLINT(google-explicit-constructor)
  LineSink(std::FILE* file) : stdio(file) {}       // NOLINT(google-explicit-constructor)
  platform::RawFile raw = platform::no_raw_file();
  std::FILE* stdio = nullptr;  // written instead of `raw` when set
};

class LineWriter {
 public:
  using Limits = LineLimits;

  // How a drain() ended.
  struct End {
    int error = 0;             // as error() says
    bool reader_left = false;  // a stdio stream's reader left (a closed pipe), as its runtime told it
    bool stalled = false;      // interrupted while the stream took nothing: what was left is given up
    bool written() const { return error == 0 && !stalled; }
  };

  // Writes to `sink`, which must stay open while the writer lives (and, once finish() left the thread
  // behind, while the process does). A raw no_raw_file() starts no thread and discards.
  LineWriter(LineSink sink, LinePolicy policy);
  explicit LineWriter(platform::RawFile file, Limits limits = {}) : LineWriter(LineSink(file), limits) {}
  // finish(0): whatever is still unwritten is left.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // `failed` runs once, on the writing thread, when a write fails; null to stop it. It returns only once
  // no call is under way.
  void on_failure(std::function<void()> failed);

  // Queues `lines` (each ends in '\n'; a last one without is taken as a line too) for the thread, in
  // order. Past the limit, the drop policy drops a line that does not fit, whole; the wait policy waits
  // for room, or drops all of `lines` once interrupted. The lines dropped.
  std::size_t hand_over(std::string_view lines);

  // Lines dropped so far for want of room.
  std::uint64_t dropped() const;

  // Bytes handed over and not yet written.
  std::size_t waiting() const;

  // The stream failed (a closed pipe, a bad descriptor, a full disk): its code, 0 while it has not. A raw
  // file's code is the platform's (errno, GetLastError()); a stdio stream's is errno. Lines handed over
  // after a failure are discarded, not counted: nobody can read them, and no stall hides it.
  int error() const;

  // Waits until everything handed over is written or the stream failed; with the wait policy, once
  // interrupted, `grace` more at most: what is left then is given up, and later lines are discarded. The
  // thread goes on (finish() ends it); one that is stuck in a write may never return.
  End drain(std::chrono::milliseconds grace);

  // Waits up to `wait` until everything handed over is written, then ends the thread: joined if idle,
  // left behind (detached) while blocked in a write, which no join could end. True when all was written.
  // Later lines are discarded.
  bool finish(std::chrono::milliseconds wait);

 private:
  struct Shared;  // the queue and the counts; shared with the thread, which may outlive the writer
  static void run(const std::shared_ptr<Shared>& shared);
  static int write_all(Shared& shared, std::unique_lock<std::mutex>& lock, std::string_view text);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;  // writes shared_'s queue to the sink; the only thread that writes it
};
