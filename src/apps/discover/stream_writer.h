// Standard output written on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace discover {

// How the writing ended.
struct WriteEnd {
  bool reader_left = false;  // the reading end of a pipe was closed (EPIPE)
  int error = 0;             // errno of a write that failed otherwise (a full disk: ENOSPC); 0 if none
  bool stalled = false;      // the run was interrupted while the reader took nothing: text is left unwritten
  bool written() const { return !reader_left && error == 0 && !stalled; }
};

// The thread that drains the socket hands its output over here and goes straight back to the socket: a
// reader that falls behind (a pipe nobody reads for a while, a slow terminal) must not leave replies to
// overflow the system's queue meanwhile. What waits is bounded: past kMostWaiting bytes, send() waits for
// the reader after all, until the run is interrupted.
//
// A write that fails ends the writing: what follows is dropped, and the failure is told once.
class StreamWriter {
 public:
  static constexpr std::size_t kMostWaiting = 64 * 1024 * 1024;
  // Once the run is interrupted, how long the reader may still take to read what waits.
  static constexpr std::chrono::milliseconds kGraceAfterInterrupt{500};

  // `interrupted` is asked while waiting for the reader: a signal must end the run whatever it does.
  StreamWriter(std::FILE* out, std::function<bool()> interrupted);
  // Writes what still waits first. Must not run after drain() found the writing stalled: the writing
  // thread may be blocked in a write for good, and the process must end without joining it.
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // `failed` runs once, on the writing thread, when a write fails: the run has nobody left to tell.
  void on_failure(std::function<void()> failed);

  // Hands `text` over to be written and flushed, in the order handed over.
  void send(std::string&& text);
  // Returns once everything handed over is written and flushed, writing failed, or the run was
  // interrupted and the reader left text unread for kGraceAfterInterrupt.
  WriteEnd drain();

 private:
  void run();
  void write(const std::string& text);  // the writing thread, without the lock
  bool stop_waiting() const { return interrupted_ && interrupted_(); }

  std::FILE* out_;  // written by the writing thread only
  const std::function<bool()> interrupted_;
  // Guarded by mutex_: the text handed over and not yet taken, whether the writing thread is writing
  // text it took, how the writing ended, and the end.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string waiting_;
  bool writing_ = false;
  WriteEnd end_;
  std::function<void()> failed_;
  bool quit_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace discover
