// What goes wrong around a run is said, and never hangs it: a firewall that drops the probe on one
// interface or every answer, a standard output that fails, whose reader leaves or stops reading, and a
// flood that fills the list under --watch and then goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "bed_test.h"
#include "test_text.h"

namespace {

using testbed::lines;
using namespace std::chrono_literals;

class Failures : public testbed::BedTest {
 protected:
  void TearDown() override {
    if (!fifo_.empty()) ::unlink(fifo_.c_str());
    if (reader_ >= 0) ::close(reader_);
  }

  // A FIFO for the tool's standard output, opened for reading first (without blocking) so that the
  // tool's open of it returns; nothing is read unless a test reads it.
  std::string open_fifo() {
    fifo_ = "/tmp/vantrel-test-fifo-" + std::to_string(::getpid());
    ::unlink(fifo_.c_str());
    EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // the tool must not hold it
    EXPECT_GE(reader_, 0);
    return fifo_;
  }
  void close_reader() { ::close(std::exchange(reader_, -1)); }

  std::string fifo_;
  int reader_ = -1;
};

// The lines of standard error that the program said itself (not the core's -v lines).
std::vector<std::string> said(const std::string& err) {
  std::vector<std::string> own;
  for (const std::string& line : lines(err)) {
    if (line.rfind("vantrel-discover: ", 0) == 0) own.push_back(line);
  }
  return own;
}

const char kNoAnswer[] =
    "vantrel-discover: no device has answered: check that the devices are powered and on this network, and "
    "that the firewall lets UDP port 5556 in";

TEST_F(Failures, AFirewallIsNamedWithoutVerbose) {
  struct Case {
    const char* what;
    const char* rules;  // iptables commands in the tool's namespace
    int code;
    std::size_t devices;  // listed on standard output
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"the probe dropped on one of two interfaces",
       "iptables -A OUTPUT -o eth1 -d 224.0.0.120 -j DROP",
       0,
       1,
       {"vantrel-discover: cannot send the probe through interface eth1 (10.77.1.1) (Operation not "
        "permitted, error 1)"}},
      {"every answer refused, as a stateful input firewall does by default",
       "iptables -P INPUT DROP && iptables -A INPUT -i lo -j ACCEPT && "
       "iptables -A INPUT -m conntrack --ctstate ESTABLISHED,RELATED -j ACCEPT",
       1,
       0,
       {kNoAnswer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build(2);
    add_device("a", "0", {"--model", "VX", "--serial", "A", "--boot-state", "none"});
    add_device("b", "1", {"--model", "VX", "--serial", "B", "--boot-state", "none"});
    run_in("tool", c.rules);
    const testbed::ToolRun run = discover({"--timeout", "1"});
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(lines(run.out).size(), c.devices) << run.out;
    EXPECT_EQ(said(run.err), c.said) << run.err;
    stop_sims();
    bed_.reset();
  }
}

TEST_F(Failures, OutputThatCannotBeWrittenIsNeverASuccess) {
  build(1);
  add_device("dev", "0", {"--model", "VX", "--serial", "S", "--boot-state", "none"});
  const std::unique_ptr<testbed::ChildProcess> tool =
      start_discover_writing_to("/dev/full", {"--json", "--timeout", "1"});
  EXPECT_EQ(tool->wait(10s), 2);
  EXPECT_EQ(
      said(tool->err()),
      (std::vector<std::string>{"vantrel-discover: cannot write to standard output (No space left on device, "
                                "error 28): devices were lost"}));
}

TEST_F(Failures, AReaderThatLeftEndsAWatchQuietlyWithTheStatusOfSigpipe) {
  build(1);
  const std::unique_ptr<testbed::ChildProcess> tool =
      start_discover_writing_to(open_fifo(), {"--watch", "--interval", "0.3", "-v"});
  ASSERT_TRUE(tool->wait_for("Set sending interface to", 10s, true)) << tool->err();
  close_reader();
  add_device("dev", "0", {"--model", "VX", "--serial", "S", "--boot-state", "none"});
  EXPECT_EQ(tool->wait(10s), 141) << tool->err();
  EXPECT_EQ(said(tool->err()), std::vector<std::string>{});
}

TEST_F(Failures, ASignalEndsARunWithinASecondWhileNobodyReads) {
  build(1);
  // Some thousand lines: more than the pipe holds.
  add_device("dev", "0", {"--model", "VX", "--serial", "S", "--count", "3000"});
  const std::unique_ptr<testbed::ChildProcess> tool =
      start_discover_writing_to(open_fifo(), {"--watch", "--interval", "0.3", "-v"});
  ASSERT_TRUE(tool->wait_for("S-03000", 10s, true)) << tool->err();
  std::this_thread::sleep_for(300ms);  // its line waits for the reader now
  const auto asked = std::chrono::steady_clock::now();
  tool->signal(SIGTERM);
  EXPECT_EQ(tool->wait(5s), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  EXPECT_EQ(
      said(tool->err()),
      (std::vector<std::string>{
          "vantrel-discover: interrupted while standard output was not being read: devices were lost"}));
}

// One host answers a probe as 250,000 devices with long models, more than the list's memory budget
// holds, and falls silent; a real device that comes later, from another address, is still listed.
TEST_F(Failures, AFloodThatCameAndWentNeverBlindsAWatch) {
#ifdef VANTREL_SANITIZED
  GTEST_SKIP() << "a sanitizer slows the flood's 250 MB down to minutes; the forgetting itself is tested "
                  "by the table's and the roster's unit tests";
#endif
  build(1);
  const std::string out = "/tmp/vantrel-test-flood-" + std::to_string(::getpid());
  const std::unique_ptr<testbed::ChildProcess> tool =
      start_discover_writing_to(out, {"--watch", "--interval", "0.5"});
  add_device(
      "flood", "0",
      {"--model", std::string(1000, 'F'), "--serial", "F", "--count", "250000", "--exit-after-probes", "1"});
  ASSERT_TRUE(tool->wait_for("device list full at", 60s, true)) << tool->err();
  ASSERT_EQ(sim("flood").wait(30s), 0);
  const std::vector<std::string> real =
      add_device("real", "0", {"--model", "VX", "--serial", "REAL", "--boot-state", "none"});
  ASSERT_FALSE(real.empty());
  const std::string line = testbed::device_line(real[0], "VX", "REAL", "none");
  // The file grows by the flood's lines first: only what came since the last look is searched.
  std::FILE* written = std::fopen(out.c_str(), "rb");
  ASSERT_NE(written, nullptr);
  std::string tail;
  bool listed = false;
  for (int i = 0; i < 300 && !listed; ++i) {
    std::this_thread::sleep_for(100ms);
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, written)) > 0;) {
      tail.append(buffer, n);
      listed = listed || tail.find(line + "\n") != std::string::npos;
      tail.erase(0, tail.size() > line.size() ? tail.size() - line.size() : 0);
    }
    std::clearerr(written);
  }
  std::fclose(written);
  ::unlink(out.c_str());
  EXPECT_TRUE(listed) << tool->err();
  tool->signal(SIGTERM);
  EXPECT_EQ(tool->wait(10s), 0) << tool->err();
}

}  // namespace
