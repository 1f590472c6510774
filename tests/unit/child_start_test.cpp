// A child program (the system's ssh) starts as it would from a shell, whatever our threads block or
// ignore: Ctrl-C and SIGTERM reach it, and a broken pipe ends it as it expects.
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <string>
#include <thread>

#include "child.h"
#include "raw_file.h"
#include "threads.h"

namespace {

// The signals a child blocks and ignores, from its /proc/self/status.
struct SignalState {
  unsigned long long blocked = ~0ULL;
  unsigned long long ignored = ~0ULL;
};

unsigned long long mask_after(const std::string& status, const std::string& label) {
  const std::size_t at = status.find(label);
  return at == std::string::npos ? ~0ULL : std::stoull(status.substr(at + label.size()), nullptr, 16);
}

std::string child_status() {
  platform::StartedChild child;
  int error = 0;
  if (!platform::start_child({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, child, error)) {
    return "not started: " + std::to_string(error);
  }
  platform::close_raw(child.input);
  std::string out;
  char bytes[256];
  long got = 0;
  while ((got = platform::read_raw(child.output, bytes, sizeof bytes)) > 0)
    out.append(bytes, static_cast<std::size_t>(got));
  platform::close_raw(child.output);
  platform::close_raw(child.errors);
  platform::await_child(child.handle);
  platform::release_child(child.handle);
  return out;
}

TEST(ChildStart, StartsWithNoSignalBlockedOrIgnoredFromAHelperThreadThatBlocksThem) {
  const auto before = std::signal(SIGPIPE, SIG_IGN);  // as the programs have it
  std::string status;
  platform::start_thread([&status] {
    platform::quiet_broken_pipes_on_this_thread();
    status = child_status();
  }).join();
  std::signal(SIGPIPE, before);
  EXPECT_EQ(mask_after(status, "SigBlk:"), 0U) << status;
  EXPECT_EQ(mask_after(status, "SigIgn:") & (1ULL << (SIGPIPE - 1)), 0U) << status;
}

}  // namespace
