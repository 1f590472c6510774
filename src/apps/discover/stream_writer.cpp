#include "stream_writer.h"

namespace discover {

StreamWriter::StreamWriter(std::FILE* out) : out_(out), thread_([this] { run(); }) {}

StreamWriter::~StreamWriter() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StreamWriter::send(std::string&& text) {
  if (text.empty()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
    if (waiting_.empty()) {
      waiting_ = std::move(text);
    } else {
      waiting_ += text;
    }
  }
  changed_.notify_all();
}

void StreamWriter::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
}

void StreamWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || quit_; });
    if (waiting_.empty()) return;  // quit, with everything written
    std::string text = std::move(waiting_);
    waiting_.clear();
    writing_ = true;
    lock.unlock();
    changed_.notify_all();  // room again for a sender that waited
    std::fwrite(text.data(), 1, text.size(), out_);
    // A reader of a pipe sees each batch of devices the moment it is written, not when a buffer fills.
    std::fflush(out_);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace discover
