// A pipe for tests of the writer threads: the test holds the read end and reads it only once drain() is
// called, so that until then it is a stream nobody reads.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "raw_file.h"

namespace testbed {

class RawPipe {
 public:
  RawPipe() { ok_ = platform::open_pipe(ends_); }
  ~RawPipe() {
    close_writing();
    close_reading();
  }
  RawPipe(const RawPipe&) = delete;
  RawPipe& operator=(const RawPipe&) = delete;

  bool ok() const { return ok_; }
  platform::RawFile reading() const { return ends_[0]; }
  platform::RawFile writing() const { return ends_[1]; }

  // From now on a thread reads everything, up to the end (close_writing()); with a `pause` after each
  // read of at most 4 KiB, a slow reader.
  void drain(std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    reader_ = std::thread([this, pause] {
      char chunk[4096];
      long got = 0;
      while ((got = platform::read_raw(ends_[0], chunk, sizeof chunk)) > 0) {
        text_.append(chunk, static_cast<std::size_t>(got));
        read_ += static_cast<std::size_t>(got);
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
      }
    });
  }
  // Bytes the reader has read so far.
  std::size_t bytes_read() const { return read_.load(); }

  // Ends the stream; what the reader read, once it has seen the end.
  std::string close_writing() {
    platform::close_raw(ends_[1]);
    ends_[1] = platform::no_raw_file();
    if (reader_.joinable()) reader_.join();
    return text_;
  }
  // Leaves the write end open for good: a writer thread that was left blocked in a write on it (a window
  // closed on a stalled stream leaves its writer, never joins it) must not find it closed under it, nor
  // its number given to another file. Closing the read end then ends that write with EPIPE.
  void abandon_writing() { ends_[1] = platform::no_raw_file(); }
  void close_reading() {
    if (reader_.joinable()) return;  // the reader ends with the stream
    platform::close_raw(ends_[0]);
    ends_[0] = platform::no_raw_file();
  }

 private:
  platform::RawFile ends_[2] = {platform::no_raw_file(), platform::no_raw_file()};
  bool ok_ = false;
  std::thread reader_;
  std::string text_;  // the reader's until it is joined
  std::atomic<std::size_t> read_{0};
};

}  // namespace testbed
