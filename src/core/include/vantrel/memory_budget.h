// The bytes that the device list and the replies waiting for it may take together. Beyond it, new
// devices are counted instead of kept: a flood of distinct replies, or of the largest ones, cannot take
// the machine's memory. Shared by the receiving thread (the replies waiting) and the list's owner.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

class MemoryBudget {
 public:
  // Room for about 500,000 devices of typical lines, or 90,000 of the largest replies, with their
  // views in the window.
  static constexpr std::size_t kDefaultBytes = std::size_t{256} << 20;

  explicit MemoryBudget(std::size_t bytes = kDefaultBytes) : limit_(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Takes `bytes`, or nothing and false when they would leave less than `kept_free` of the budget.
  // Any thread.
  bool take(std::size_t bytes, std::size_t kept_free = 0) {
    std::size_t used = used_.load(std::memory_order_relaxed);
    do {
      if (used > limit_ || bytes > limit_ - used || limit_ - used - bytes < kept_free) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
  }
  void give_back(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

  std::size_t used() const { return used_.load(std::memory_order_relaxed); }
  std::size_t limit() const { return limit_; }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// The budget in words: "256 MiB".
std::string budget_words(std::size_t bytes);
