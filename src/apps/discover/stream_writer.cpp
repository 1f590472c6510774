#include "stream_writer.h"

#include <cerrno>

#include "platform.h"

namespace discover {
namespace {
// How often a wait for the reader looks whether the run was interrupted.
constexpr std::chrono::milliseconds kLook{50};
}  // namespace

StreamWriter::StreamWriter(std::FILE* out, std::function<bool()> interrupted)
    : out_(out), interrupted_(std::move(interrupted)), thread_([this] { run(); }) {}

StreamWriter::~StreamWriter() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StreamWriter::on_failure(std::function<void()> failed) {
  std::lock_guard lock(mutex_);
  failed_ = std::move(failed);
}

void StreamWriter::send(std::string&& text) {
  if (text.empty()) return;
  {
    std::unique_lock lock(mutex_);
    while (waiting_.size() >= kMostWaiting && end_.written()) {
      if (stop_waiting()) return;  // lost: drain() says so
      changed_.wait_for(lock, kLook);
    }
    if (!end_.written()) return;  // nobody to write to any more
    if (waiting_.empty()) {
      waiting_ = std::move(text);
    } else {
      waiting_ += text;
    }
  }
  changed_.notify_all();
}

WriteEnd StreamWriter::drain() {
  std::unique_lock lock(mutex_);
  std::chrono::steady_clock::time_point give_up = std::chrono::steady_clock::time_point::max();
  while ((!waiting_.empty() || writing_) && end_.written()) {
    if (give_up == std::chrono::steady_clock::time_point::max() && stop_waiting())
      give_up = std::chrono::steady_clock::now() + kGraceAfterInterrupt;
    if (std::chrono::steady_clock::now() >= give_up) {
      end_.stalled = true;
      break;
    }
    changed_.wait_for(lock, kLook);
  }
  return end_;
}

void StreamWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || quit_; });
    if (waiting_.empty() || end_.stalled) return;  // quit, with everything written, or given up on
    std::string text = std::move(waiting_);
    waiting_.clear();
    writing_ = true;
    lock.unlock();
    changed_.notify_all();  // room again for a sender that waited
    write(text);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

void StreamWriter::write(const std::string& text) {
  errno = 0;
  bool ok = std::fwrite(text.data(), 1, text.size(), out_) == text.size();
  // A reader of a pipe sees each batch of devices the moment it is written, not when a buffer fills.
  ok = std::fflush(out_) == 0 && ok;
  if (ok) return;
  const int error = errno != 0 ? errno : EIO;
  const bool reader_left = platform::write_failed_as_reader_left(error);
  std::lock_guard lock(mutex_);
  if (!end_.written()) return;
  if (reader_left) {
    end_.reader_left = true;
  } else {
    end_.error = error;
  }
  waiting_.clear();
  // Under the lock, so that on_failure(nullptr) returns only once no call is under way.
  if (failed_) failed_();
}

}  // namespace discover
