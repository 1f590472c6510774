#include "vantrel/line_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

using Clock = std::chrono::steady_clock;

struct LineWriter::Shared {
  Shared(platform::RawFile to, Limits most) : file(to), limits(most) {}

  // The bytes that may wait now: few once the stream has taken nothing for a while.
  std::size_t room(Clock::time_point now) const {
    const bool stalled = writing && now - progress_at >= limits.stall;
    return stalled ? limits.stalled_bytes : limits.moving_bytes;
  }

  const platform::RawFile file;
  const Limits limits;

  // Guard the rest. Callers append to `queue`; the thread takes all of it at once and writes it.
  std::mutex mutex;
  std::condition_variable wake;     // for the thread: lines came, or finish() was called
  std::condition_variable written;  // for finish(): the thread wrote all it held, or failed
  std::string queue;                // whole lines, oldest first, not yet taken by the thread
  std::size_t held = 0;             // bytes handed over and not yet written: the queue and the thread's take
  bool writing = false;             // the thread is in a write
  Clock::time_point progress_at;    // when the stream last took bytes, or the write began
  bool finishing = false;
  bool discarding = false;  // no file to write to: lines go nowhere, as with a closed stdio stream
  int error = 0;

  std::atomic<std::uint64_t> dropped{0};  // written under the mutex, read without it
};

namespace {

// A blocking write returns once all it was given is taken: pieces this size show a slow stream's
// progress, which tells it from a stalled one.
constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

// Writes all of `text`, or up to the first error: the platform's code, 0 when all was written. Called
// with the lock held; writes without it.
int LineWriter::write_all(Shared& shared, std::unique_lock<std::mutex>& lock, std::string_view text) {
  shared.writing = true;
  shared.progress_at = Clock::now();
  int error = 0;
  while (!text.empty() && error == 0) {
    lock.unlock();
    const platform::RawWrite done =
        platform::write_raw(shared.file, text.data(), std::min(text.size(), kPiece));
    lock.lock();
    error = done.error;  // a blocking write takes something or fails: no turn without progress
    text.remove_prefix(done.written);
    shared.held -= done.written;
    if (done.written > 0) shared.progress_at = Clock::now();
  }
  shared.writing = false;
  return error;
}

LineWriter::LineWriter(platform::RawFile file, Limits limits)
    : shared_(std::make_shared<Shared>(file, limits)) {
  shared_->discarding = file == platform::no_raw_file();
  if (!shared_->discarding) thread_ = std::thread(&LineWriter::run, shared_);
}

LineWriter::~LineWriter() {
  finish(std::chrono::milliseconds(0));
}

void LineWriter::run(const std::shared_ptr<Shared>& shared) {
  platform::quiet_broken_pipes_on_this_thread();
  std::string taken;
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return !shared->queue.empty() || shared->finishing; });
    if (shared->queue.empty()) return;  // finishing, with everything written
    taken.clear();
    taken.swap(shared->queue);
    const int error = write_all(*shared, lock, taken);
    if (error != 0) {
      shared->error = error;
      shared->held = 0;  // what is left of `taken` too
      shared->queue.clear();
      shared->written.notify_all();
      return;
    }
    if (shared->held == 0) shared->written.notify_all();
  }
}

std::size_t LineWriter::hand_over(std::string_view lines) {
  std::size_t dropped = 0;
  std::lock_guard lock(shared_->mutex);
  if (shared_->error != 0 || shared_->finishing || shared_->discarding) return 0;
  const bool was_empty = shared_->queue.empty();
  const std::size_t room = shared_->room(Clock::now());
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::size_t size = end == std::string_view::npos ? lines.size() : end + 1;
    if (shared_->held + size <= room) {
      shared_->queue.append(lines.substr(0, size));
      shared_->held += size;
    } else {
      ++dropped;
    }
    lines.remove_prefix(size);
  }
  shared_->dropped += dropped;
  if (was_empty && !shared_->queue.empty()) shared_->wake.notify_one();
  return dropped;
}

std::uint64_t LineWriter::dropped() const {
  return shared_->dropped.load();
}

std::size_t LineWriter::waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->held;
}

int LineWriter::error() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->error;
}

bool LineWriter::finish(std::chrono::milliseconds wait) {
  if (!thread_.joinable()) return false;
  std::unique_lock lock(shared_->mutex);
  shared_->finishing = true;
  shared_->wake.notify_one();
  const bool all_written =
      shared_->written.wait_for(lock, wait, [&] { return shared_->held == 0 || shared_->error != 0; });
  const bool idle = shared_->held == 0 || shared_->error != 0;
  lock.unlock();
  if (idle) {
    thread_.join();
  } else {
    thread_.detach();  // blocked in a write: it holds `shared_` for as long as it is stuck
  }
  return all_written && shared_->error == 0;
}
