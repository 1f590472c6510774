/*
 * Runs one firewall look on a thread started at construction: it waits until start() gives
 * interfaces, waits a quiet time unless hurried, then calls the looker, times it and stores the
 * result. result() and findings() read that result under the shared mutex and can hurry and wait
 * for it; the destructor wakes and joins the thread.
 */
#include "vantrel/firewall_look.h"

#include <utility>

#include "threads.h"
#include "vantrel/diagnostics.h"

FirewallLook::FirewallLook(Looker looker) : looker_(std::move(looker)) {
  // An empty looker falls back to the platform's own firewall look.
  if (!looker_)
    looker_ = [](const std::vector<std::string>& interfaces) {
      return platform::look_at_firewall(interfaces);
    };
  thread_ = platform::start_thread([this] { run(); });
}

FirewallLook::~FirewallLook() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    leaving_ = true;
    hurry_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FirewallLook::hurry() {
  const std::lock_guard<std::mutex> lock(mutex_);
  hurry_ = true;
  wake_.notify_all();
}

void FirewallLook::start(std::vector<std::string> interfaces) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Only the first start counts; later interface lists are ignored.
    if (interfaces_) return;
    interfaces_ = std::move(interfaces);
  }
  wake_.notify_all();
}

// The look's thread.
void FirewallLook::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return interfaces_.has_value() || leaving_; });
  if (!interfaces_) return;
  // hurry() or destruction cuts the quiet time short.
  wake_.wait_for(lock, kQuietTime, [this] { return hurry_; });
  const std::vector<std::string> interfaces = *interfaces_;
  // Unlocked while the looker runs, so result() callers are not blocked.
  lock.unlock();
  const auto begin = std::chrono::steady_clock::now();
  Result result{looker_(interfaces), {}};
  result.took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  lock.lock();
  result_ = std::move(result);
  done_.notify_all();
}

std::optional<FirewallLook::Result> FirewallLook::result(std::chrono::milliseconds wait) {
  if (wait.count() > 0) hurry();
  std::unique_lock<std::mutex> lock(mutex_);
  // Without interfaces no look is coming, so it returns at once.
  if (interfaces_) done_.wait_for(lock, wait, [this] { return result_.has_value(); });
  return result_;
}

std::optional<platform::FirewallFindings> FirewallLook::findings(std::chrono::milliseconds wait) {
  const std::optional<Result> done = result(wait);
  if (!done) return std::nullopt;
  // The time is printed only once.
  if (!std::exchange(told_, true)) {
    diag::print(diag::Stream::err, "firewall looked at in %lld ms\n",
                static_cast<long long>(done->took.count()));
  }
  return done->findings;
}
