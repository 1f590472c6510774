/*
 * Drives scripts/netbed.sh through the shell. The constructor reaps stale beds and brings up one
 * named by a per-process prefix, add_device parses the addresses the script prints, and the
 * destructor tears the bed down. Namespace names are the prefix plus a role, and in() uses them to
 * wrap a command in ip netns exec.
 */
#include "netbed.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace testbed {
namespace {

const std::string kScript = std::string(VANTREL_SOURCE_DIR) + "/scripts/netbed.sh";

std::string capture_shell(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  std::array<char, 512> chunk{};
  size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), got);
  const int rc = ::pclose(pipe);
  // -1 covers both a failed popen and a shell ended by a signal, so callers cannot mistake either
  // for an exit code.
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// vd<pid>x<n>: the pid lets `netbed.sh reap` remove beds of test processes that died.
std::string next_prefix() {
  static std::atomic<int> counter{0};
  return "vd" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
}

}  // namespace

int run_shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  // std::system returns a wait status, decoded as in capture_shell: a command ended by a signal
  // gives -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string shell_output(const std::string& command) {
  int status = 0;
  return capture_shell(command, status);
}

std::string unavailable_reason() {
  if (::geteuid() != 0) return "needs root to build network namespaces";
  if (run_shell("command -v ip >/dev/null 2>&1") != 0) return "needs iproute2 (ip)";
  return {};
}

NetBed::NetBed(int segments, const std::string& options) : prefix_(next_prefix()) {
  run_shell(kScript + " reap >/dev/null 2>&1");
  // The script's output goes to standard error so it shows in the test log; ok_ is true only when
  // up exited 0.
  ok_ = run_shell(kScript + " up " + prefix_ + " " + std::to_string(segments) + " " + options + " >&2") == 0;
}

NetBed::~NetBed() {
  run_shell(kScript + " down " + prefix_ + " >/dev/null 2>&1");
}

std::vector<std::string> NetBed::add_device(const std::string& name, const std::string& segments) {
  int status = 0;
  const std::string out = capture_shell(kScript + " device " + prefix_ + " " + name + " " + segments, status);
  std::vector<std::string> addresses;
  if (status != 0) return addresses;
  std::istringstream lines(out);
  // Each non-empty line is one address, kept in printed order; a failing script yields no
  // addresses even if it printed some.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) addresses.push_back(line);
  }
  return addresses;
}

std::vector<std::string> NetBed::in(const std::string& role, std::vector<std::string> argv) const {
  std::vector<std::string> full = {"ip", "netns", "exec", ns(role)};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

std::string bin(const std::string& program) {
  return std::string(VANTREL_BIN_DIR) + "/" + program;
}

}  // namespace testbed
