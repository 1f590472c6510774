// Exit codes 0, 1 and 2 with the line that explains a 2, and an orderly end on SIGINT and SIGTERM.
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "bed_test.h"
#include "test_peer.h"
#include "test_text.h"

namespace {

using testbed::lines;
using namespace std::chrono_literals;

class ExitCode : public testbed::BedTest {
 protected:
  // A plain socket bound to the port without address reuse, in the tool namespace.
  void hold_port() {
    // The holder joins the tool's namespace, so its bind takes kPort first and the tool's own bind
    // fails.
    holder_.emplace(bed_->ns("tool"));
    ASSERT_TRUE(holder_->bind(testbed::kPort));
  }
  // This is optional so the socket can outlive the discover call and be closed at the end of each
  // case.
  std::optional<testbed::TestPeer> holder_;
};

TEST_F(ExitCode, ZeroOneOrTwoWithTheReason) {
  struct Case {
    const char* what;
    std::string bed_options;
    bool device;
    bool hold;
    std::vector<std::string> args;
    int code;
    std::string err;  // the whole of standard error
  };
  const Case cases[] = {
      {"a device answers", "", true, false, {}, 0, ""},
      {"nobody answers",
       "",
       false,
       false,
       {},
       1,
       "vantrel-discover: no device has answered: check that the devices are powered and on this network, and "
       "that the firewall lets UDP port 5556 in\n"},
      {"port held without reuse",
       "",
       true,
       true,
       {},
       2,
       "vantrel-discover: cannot bind UDP port 5556 (Address already in use, error 98): another program "
       "holds the port without address reuse\n"},
      {"--interface not on this machine",
       "",
       true,
       false,
       {"--interface", "10.77.9.1"},
       2,
       "vantrel-discover: cannot join group 224.0.0.120 on interface 10.77.9.1 (No such device, error 19): "
       "check that the address belongs to an interface of this machine that is up\n"},
      {"only a down interface with an address, and one up without",
       "--tool-extra-down --tool-extra-noaddr",
       false,
       false,
       {},
       2,
       "vantrel-discover: no network interface with an IPv4 address is up\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the case with bed options builds its bed with 0 rather than 1, and that case adds no
    // device.
    const bool has_segment = c.bed_options.empty();
    bed_ = std::make_unique<testbed::NetBed>(has_segment ? 1 : 0, c.bed_options);
    ASSERT_TRUE(bed_->ok());
    if (c.device) add_device("dev", "0", {"--model", "VX", "--serial", "S", "--boot-state", "none"});
    if (c.hold) hold_port();
    // Every case gets --timeout 1, so a run where nobody answers ends quickly; the case's own
    // arguments come after it.
    std::vector<std::string> args = {"--timeout", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const testbed::ToolRun run = discover(args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, c.err);
    // Exactly one device line is printed on exit 0; exits 1 and 2 print nothing on standard
    // output.
    EXPECT_EQ(lines(run.out).size(), c.code == 0 ? 1u : 0u) << run.out;

    // The port is released, the simulators stopped and the bed dropped before the next case builds
    // its own.
    holder_.reset();
    stop_sims();
    bed_.reset();
  }
}

// Receiving fails for good once the device's answer was taken: the device stays printed, the reason with
// its code goes to standard error, and the exit code is 2.
TEST_F(ExitCode, AReceiveThatFailsForGoodEndsTheRunWithTwoAndSaysWhy) {
  build(1);
  const std::vector<std::string> addresses =
      add_device("dev", "0", {"--model", "VX", "--serial", "S", "--boot-state", "none"});
  ASSERT_FALSE(addresses.empty());
  // Any existing ASAN_OPTIONS are kept, with a missing variable read as empty, and the link-order
  // check is turned off after a colon.
  const char* asan = std::getenv("ASAN_OPTIONS");
  testbed::ChildProcess tool(
      bed_->in("tool", {testbed::bin("vantrel-discover"), "--timeout", "10"}),
      {std::string("LD_PRELOAD=") + VANTREL_RECEIVE_FAILS_SHIM,
       // The sanitizer's runtime then comes after the shim: that is fine here.
       std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"});
  // The wait outlasts the 10-second timeout, so the expected exit code is checked whether or not
  // the run ends early.
  EXPECT_EQ(tool.wait(15s), 2) << tool.err();
  EXPECT_EQ(tool.out(), testbed::device_line(addresses[0], "VX", "S", "none") + "\n");
  // The expected text takes its error code from ENOTSOCK rather than from a fixed number.
  EXPECT_EQ(tool.err(),
            "vantrel-discover: receiving on UDP port 5556 failed (Socket operation on non-socket, "
            "error " +
                std::to_string(ENOTSOCK) + ")\n");
}

TEST_F(ExitCode, InterruptEndsPromptlyKeepingWhatWasPrinted) {
  struct Case {
    int signal;
    bool device;
    int code;
  };
  // The device joins the bed before the first case that wants it, and stays.
  const Case cases[] = {{SIGINT, false, 1}, {SIGTERM, false, 1}, {SIGINT, true, 0}, {SIGTERM, true, 0}};
  // One bed serves all four cases; the device is added once and remains for the cases after it.
  build(1);
  std::string line;
  for (const Case& c : cases) {
    SCOPED_TRACE(::strsignal(c.signal) + std::string(c.device ? " with a device" : " without devices"));
    // An empty line also means that no device has been added yet.
    if (c.device && line.empty()) {
      const std::vector<std::string> addresses =
          add_device("dev", "0", {"--model", "VX", "--serial", "S", "--boot-state", "none"});
      ASSERT_FALSE(addresses.empty());
      line = testbed::device_line(addresses[0], "VX", "S", "none");
    }
    // The -v flag makes the tool log its sending interface, which shows it is running when there
    // is no device line to wait for.
    const std::unique_ptr<testbed::ChildProcess> tool = start_discover({"--timeout", "30", "-v"});
    if (c.device) {
      ASSERT_TRUE(tool->wait_for(line, 10s)) << tool->err();
    } else {
      ASSERT_TRUE(tool->wait_for("Set sending interface to", 10s, true)) << tool->err();
    }
    const auto asked = std::chrono::steady_clock::now();
    tool->signal(c.signal);
    // Without a device the run ends with 1 and with one it ends with 0, as in the cases.
    EXPECT_EQ(tool->wait(5s), c.code) << tool->err();
    // The signal must end the run within a second, far below the 30-second timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    // A device line printed before the signal must still be on standard output.
    EXPECT_EQ(tool->out(), c.device ? line + "\n" : "");
  }
}

}  // namespace
