#include "vantrel/line_writer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

struct LineWriter::Shared {
  Shared(platform::RawFile to, std::size_t most) : file(to), capacity(most) {}

  const platform::RawFile file;
  const std::size_t capacity;

  // Guard the rest. Callers append to `queue`; the thread takes all of it at once and writes it.
  std::mutex mutex;
  std::condition_variable wake;     // for the thread: lines came, or finish() was called
  std::condition_variable written;  // for finish(): the thread wrote all it held, or failed
  std::string queue;                // whole lines, oldest first, not yet taken by the thread
  std::size_t held = 0;             // bytes handed over and not yet written: the queue and the thread's take
  bool finishing = false;
  bool discarding = false;  // no file to write to: lines go nowhere, as with a closed stdio stream
  int error = 0;

  std::atomic<std::uint64_t> dropped{0};  // written under the mutex, read without it
};

namespace {

// Writes all of `text`, or up to the first error: the platform's code, 0 when all was written.
int write_all(platform::RawFile file, std::string_view text) {
  while (!text.empty()) {
    const platform::RawWrite done = platform::write_raw(file, text.data(), text.size());
    if (done.error != 0) return done.error;
    text.remove_prefix(done.written);
  }
  return 0;
}

}  // namespace

LineWriter::LineWriter(platform::RawFile file, std::size_t capacity)
    : shared_(std::make_shared<Shared>(file, capacity)) {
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
    lock.unlock();
    const int error = write_all(shared->file, taken);
    lock.lock();
    shared->held -= taken.size();
    if (error != 0) {
      shared->error = error;
      shared->held -= shared->queue.size();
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
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::size_t size = end == std::string_view::npos ? lines.size() : end + 1;
    if (shared_->held + size <= shared_->capacity) {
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
