// Standard output written on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace discover {

// The thread that drains the socket hands its output over here and goes straight back to the socket: a
// reader that falls behind (a pipe nobody reads for a while, a slow terminal) must not leave replies to
// overflow the system's queue meanwhile. What waits is bounded: past kMostWaiting bytes, send() waits for
// the reader after all.
class StreamWriter {
 public:
  static constexpr std::size_t kMostWaiting = 64 * 1024 * 1024;

  explicit StreamWriter(std::FILE* out);
  ~StreamWriter();  // writes what still waits first
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // Hands `text` over to be written and flushed, in the order handed over.
  void send(std::string&& text);
  // Returns once everything handed over is written and flushed.
  void drain();

 private:
  void run();

  std::FILE* out_;  // written by the writing thread only
  // Guarded by mutex_: the text handed over and not yet taken, whether the writing thread is writing
  // text it took, and the end.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string waiting_;
  bool writing_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace discover
