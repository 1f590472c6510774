#include "vantrel/line_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform.h"
#include "threads.h"

using Clock = std::chrono::steady_clock;

struct LineWriter::Shared {
  Shared(LineSink to, LinePolicy how) : sink(to), policy(std::move(how)) {}

  // The drop policy: the bytes that may wait now, few once the stream has taken nothing for a while.
  std::size_t room(const LineLimits& limits, Clock::time_point now) const {
    const bool stalled = writing && now - progress_at >= limits.stall;
    return stalled ? limits.stalled_bytes : limits.moving_bytes;
  }
  // The wait policy: whether a wait for the reader should end now.
  bool interrupted() const {
    const auto* wait = std::get_if<WaitForReader>(&policy);
    return wait != nullptr && wait->interrupted && wait->interrupted();
  }

  const LineSink sink;
  const LinePolicy policy;

  // Guard the rest. Callers append to `queue`; the thread takes all of it at once and writes it.
  std::mutex mutex;
  std::condition_variable wake;     // for the thread: lines came, or finish() was called
  std::condition_variable written;  // for waiters: the thread wrote a piece, wrote all it held, or failed
  std::string queue;                // whole lines, oldest first, not yet taken by the thread
  std::size_t held = 0;             // bytes handed over and not yet written: the queue and the thread's take
  bool writing = false;             // the thread is in a write
  Clock::time_point progress_at;    // when the stream last took bytes, or the write began
  bool finishing = false;
  bool given_up = false;    // drain() stopped waiting for a stream that took nothing: no more is written
  bool discarding = false;  // no file to write to: lines go nowhere, as with a closed stdio stream
  int error = 0;
  bool reader_left = false;      // with `error`: a stdio stream's reader left
  std::function<void()> failed;  // called on the thread, under the mutex, at the failure

  std::atomic<std::uint64_t> dropped{0};  // written under the mutex, read without it
};

namespace {

// A blocking write returns once all it was given is taken: pieces this size show a slow stream's
// progress, which tells it from a stalled one.
constexpr std::size_t kPiece = 64 * 1024;

// `reader_left` is set for a stdio stream's failure: Windows' runtime tells a closed pipe only in this
// thread's copy of the system's code, right after the failed call.
platform::RawWrite write_piece(const LineSink& sink, const char* data, std::size_t size, bool& reader_left) {
  if (sink.stdio == nullptr) return platform::write_raw(sink.raw, data, size);
  errno = 0;
  const std::size_t taken = std::fwrite(data, 1, size, sink.stdio);
  // A reader of a pipe sees each piece the moment it is written, not when stdio's buffer fills.
  if (taken == size && std::fflush(sink.stdio) == 0) return {size, 0};
  const int error = errno != 0 ? errno : EIO;
  reader_left = platform::write_failed_as_reader_left(error);
  return {taken, error};
}

std::size_t lines_in(std::string_view text) {
  const auto ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return ends + (text.empty() || text.back() == '\n' ? 0 : 1);
}

}  // namespace

// Writes all of `text`, or up to the first error: the error's code, 0 when all was written. Called
// with the lock held; writes without it.
int LineWriter::write_all(Shared& shared, std::unique_lock<std::mutex>& lock, std::string_view text) {
  shared.writing = true;
  shared.progress_at = Clock::now();
  int error = 0;
  while (!text.empty() && error == 0) {
    lock.unlock();
    bool reader_left = false;
    const platform::RawWrite done =
        write_piece(shared.sink, text.data(), std::min(text.size(), kPiece), reader_left);
    lock.lock();
    shared.reader_left = reader_left;
    error = done.error;  // a blocking write takes something or fails: no turn without progress
    const std::size_t taken = std::min(done.written, text.size());
    text.remove_prefix(taken);
    shared.held -= taken;
    if (taken > 0) {
      shared.progress_at = Clock::now();
      shared.written.notify_all();  // room again for a caller that waits
    }
  }
  shared.writing = false;
  return error;
}

LineWriter::LineWriter(LineSink sink, LinePolicy policy)
    : shared_(std::make_shared<Shared>(sink, std::move(policy))) {
  shared_->discarding = sink.stdio == nullptr && sink.raw == platform::no_raw_file();
  if (!shared_->discarding) thread_ = platform::start_thread([shared = shared_] { run(shared); });
}

LineWriter::~LineWriter() {
  finish(std::chrono::milliseconds(0));
}

void LineWriter::run(const std::shared_ptr<Shared>& shared) {
  platform::quiet_broken_pipes_on_this_thread();
  std::string taken;
  // Now, while nothing waits: a thread's first allocation sets up its heap arena, which would otherwise
  // happen in the first line's way.
  taken.reserve(kPiece);
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return !shared->queue.empty() || shared->finishing || shared->given_up; });
    if (shared->queue.empty() || shared->given_up) return;  // finishing with everything written, or given up
    taken.clear();
    taken.swap(shared->queue);
    const int error = write_all(*shared, lock, taken);
    if (error != 0) {
      shared->error = error;
      shared->held = 0;  // what is left of `taken` too
      shared->queue.clear();
      if (shared->failed) shared->failed();
      shared->written.notify_all();
      return;
    }
    if (shared->held == 0) shared->written.notify_all();
  }
}

void LineWriter::on_failure(std::function<void()> failed) {
  // Under the lock: once this returns, the previous one is not under way.
  std::lock_guard lock(shared_->mutex);
  shared_->failed = std::move(failed);
}

std::size_t LineWriter::hand_over(std::string_view lines) {
  std::size_t dropped = 0;
  std::unique_lock lock(shared_->mutex);
  const auto open = [&] {
    return shared_->error == 0 && !shared_->finishing && !shared_->given_up && !shared_->discarding;
  };
  if (!open() || lines.empty()) return 0;
  if (const auto* wait = std::get_if<WaitForReader>(&shared_->policy)) {
    while (shared_->held >= wait->most_bytes && open()) {
      if (shared_->interrupted()) {
        dropped = lines_in(lines);  // given up: drain() tells it
        shared_->dropped += dropped;
        return dropped;
      }
      shared_->written.wait_for(lock, WaitForReader::kLook);
    }
    if (!open()) return 0;  // nobody to write to any more
  }
  // After any wait: the thread may have taken the queue meanwhile, and sleep until woken.
  const bool was_empty = shared_->queue.empty();
  if (std::holds_alternative<WaitForReader>(shared_->policy)) {
    shared_->queue.append(lines);
    shared_->held += lines.size();
  } else {
    const std::size_t room = shared_->room(std::get<LineLimits>(shared_->policy), Clock::now());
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
  }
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

LineWriter::End LineWriter::drain(std::chrono::milliseconds grace) {
  std::unique_lock lock(shared_->mutex);
  if (shared_->discarding) return {};
  auto give_up = Clock::time_point::max();
  while (shared_->held > 0 && shared_->error == 0 && !shared_->given_up) {
    if (give_up == Clock::time_point::max() && shared_->interrupted()) give_up = Clock::now() + grace;
    if (Clock::now() >= give_up) {
      shared_->given_up = true;
      shared_->held -= shared_->queue.size();  // what the thread took is still held, until written
      shared_->queue.clear();
      break;
    }
    shared_->written.wait_for(lock, WaitForReader::kLook);
  }
  return {shared_->error, shared_->reader_left, shared_->given_up};
}

bool LineWriter::finish(std::chrono::milliseconds wait) {
  if (!thread_.joinable()) return false;
  std::unique_lock lock(shared_->mutex);
  shared_->finishing = true;
  shared_->wake.notify_one();
  const auto idle = [&] {
    return shared_->held == 0 || shared_->error != 0 || (shared_->given_up && !shared_->writing);
  };
  const bool all_written = shared_->written.wait_for(lock, wait, idle) && !shared_->given_up;
  const bool join = idle();
  lock.unlock();
  if (join) {
    thread_.join();
  } else {
    thread_.detach();  // blocked in a write: it holds `shared_` for as long as it is stuck
  }
  return all_written && shared_->error == 0;
}
