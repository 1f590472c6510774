// The Windows builds of the command-line discoverer and the simulator, under Wine in a namespace bed:
// Winsock, the adapter table and the interface walk for real, against Linux peers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "netbed.h"
#include "wine_bed.h"

namespace winetest {
namespace {

using testbed::device_line;

// Lines of a Windows program's output: its text-mode streams end each line with CR LF.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out = testbed::lines(text);
  for (std::string& line : out) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

using WineDiscover = WineBed;

TEST_F(WineDiscover, ListsEveryDeviceOnEverySegmentOnce) {
  build(2);
  const auto d0 = add_device("d0", "0", {"--serial", "A0", "--boot-state", "on"});
  const auto d1 = add_device("d1", "1", {"--model", "VX-220 Camera", "--serial", "B1", "--boot-state", "off"});
  const auto d2 = add_device("d2", "0,1", {"--serial", "C2", "--boot-state", "none", "--reply-to", "group"});
  ASSERT_FALSE(d0.empty() || d1.empty() || d2.empty());

  const Outcome run = run_exe("tool", "vantrel-discover", {"--expect", "4", "--timeout", "20"});
  EXPECT_EQ(run.code, 0) << run.err;
  // The device on both segments answers each segment's probe through that segment's group.
  EXPECT_EQ(sorted(lines(run.out)), sorted({device_line(d0[0], "VX-100", "A0", "on"),
                                           device_line(d1[0], "VX-220 Camera", "B1", "off"),
                                           device_line(d2[0], "VX-100", "C2", "none"),
                                           device_line(d2[1], "VX-100", "C2", "none")}))
      << run.err;

  // CSV keeps its own line ends on Windows too: CR LF once, never the CR CR LF of a text-mode stream.
  const Outcome csv = run_exe("tool", "vantrel-discover", {"--csv", "--expect", "4", "--timeout", "20"});
  EXPECT_EQ(csv.code, 0) << csv.err;
  EXPECT_EQ(csv.out.rfind("address,model,serial_number,boot_state,interface,problems\r\n", 0), 0u) << csv.out;
  EXPECT_EQ(csv.out.find("\r\r"), std::string::npos) << csv.out;
  EXPECT_EQ(lines(csv.out).size(), 5u) << csv.out;
}

// A plan read through Windows' own file calls, by a drive-letter path, and held against a device.
TEST_F(WineDiscover, ReadsAPlanAndPrintsTheMissing) {
  build(1);
  const auto d0 = add_device("d0", "0", {"--serial", "A0", "--boot-state", "on"});
  ASSERT_FALSE(d0.empty());
  char folder[] = "/tmp/vantrel-wine-plan-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string plan = std::string(folder) + "/plan.csv";
  std::FILE* file = std::fopen(plan.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("\xEF\xBB\xBFserial_number;label;address\r\na0;Gate A;\r\nM9;Gate M;10.77.0.200\r\n", file);
  std::fclose(file);
  std::string windows_path = "Z:" + plan;
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');

  const Outcome run =
      run_exe("tool", "vantrel-discover", {"--json", "--timeout", "3", "--inventory", windows_path});
  std::remove(plan.c_str());
  ::rmdir(folder);
  EXPECT_EQ(run.code, 1) << run.err;
  const std::vector<std::string> out = lines(run.out);
  ASSERT_EQ(out.size(), 2u) << run.out;
  EXPECT_NE(out[0].find(R"("serial_number":"A0","boot_state":true)"), std::string::npos) << out[0];
  EXPECT_NE(out[0].find(R"("inventory":"expected","label":"Gate A","planned_address":null)"),
            std::string::npos)
      << out[0];
  EXPECT_EQ(out[1],
            R"({"serial_number":"M9","address":"10.77.0.200","label":"Gate M","inventory":"missing"})");
  EXPECT_EQ(lines(run.err),
            std::vector<std::string>{"vantrel-discover: 1 of 2 planned devices answered; 1 missing"})
      << run.err;
}

TEST_F(WineDiscover, OversizedDatagramIsDroppedAndListeningGoesOn) {
  build(1);
  // 2049 bytes: one more than the receive buffer, so Winsock fails the receive with WSAEMSGSIZE.
  char path[] = "/tmp/vantrel-oversized.XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string oversized(2048, 'x');
  ASSERT_EQ(::write(fd, oversized.data(), oversized.size()), static_cast<ssize_t>(oversized.size()));
  ::close(fd);
  const auto big = add_device("big", "0", {"--payload-file", path, "--delay-ms", "0"});
  const auto ok = add_device("ok", "0", {"--serial", "FINE", "--delay-ms", "500"});
  std::remove(path);
  ASSERT_FALSE(big.empty() || ok.empty());

  const Outcome run = run_exe("tool", "vantrel-discover", {"-v", "--expect", "1", "--timeout", "20"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(lines(run.out), std::vector<std::string>{device_line(ok[0], "VX-100", "FINE")}) << run.err;
  EXPECT_NE(run.err.find("dropped a datagram longer than 2048 bytes"), std::string::npos) << run.err;
}

// What a run says when nobody answers, and that output that could not be written is never a success.
TEST_F(WineDiscover, NeverFailsInSilence) {
  struct Case {
    const char* what;
    bool device;
    std::string tail;  // after the command line, in bash
    int code;
    std::string said;  // a line on standard error
  };
  const Case cases[] = {
      {"nobody answers", false, "", 1,
       "vantrel-discover: no device has answered: check that the devices are powered and on this network, "
       "and that Windows Defender Firewall lets UDP port 5556 in"},
      {"standard output on a full disk", true, ">/dev/full", 2,
       "vantrel-discover: cannot write to standard output (No space left on device, error 28): devices were "
       "lost"},
      {"the reader left", true, "| true", 141, ""},
  };
  build(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.device && sims_.empty()) add_device("dev", "0", {"--serial", "S", "--boot-state", "none"});
    const Outcome run = run_exe_through("tool", "vantrel-discover", {"--timeout", "3"}, c.tail);
    EXPECT_EQ(run.code, c.code) << run.err;
    const std::vector<std::string> said = lines(run.err);
    if (c.said.empty()) {
      EXPECT_EQ(run.err.find("vantrel-discover:"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(std::find(said.begin(), said.end(), c.said), said.end()) << run.err;
    }
  }
}

TEST_F(WineDiscover, WalksEveryAdapterBeyondTwentyInterfaces) {
  // The adapter table grows past any fixed block: the probe leaves through all 25 interfaces, and the
  // devices on the first and the last segment answer it.
  build(25);
  const auto first = add_device("first", "0", {"--serial", "FIRST"});
  const auto last = add_device("last", "24", {"--serial", "LAST"});
  ASSERT_FALSE(first.empty() || last.empty());

  const Outcome run = run_exe("tool", "vantrel-discover", {"--expect", "2", "--timeout", "20"});
  EXPECT_EQ(sorted(lines(run.out)), sorted({device_line(first[0], "VX-100", "FIRST"),
                                           device_line(last[0], "VX-100", "LAST")}))
      << run.err;
}

struct ReplyRoute {
  const char* name;
  const char* reply_to;
};

class WineSimulator : public WineBed, public testing::WithParamInterface<ReplyRoute> {};

TEST_P(WineSimulator, AnswersTheLinuxDiscoverer) {
  build(2);
  const auto addresses = add_namespace("dev", "1");
  ASSERT_FALSE(addresses.empty());
  start_exe_sim("dev", {"--serial", "WIN1", "--boot-state", "off", "--reply-to", GetParam().reply_to});

  testbed::ChildProcess tool(
      bed_->in("tool", {testbed::bin("vantrel-discover"), "--expect", "1", "--timeout", "20"}));
  EXPECT_EQ(tool.wait(kWineStart), 0) << tool.err();
  EXPECT_EQ(testbed::lines(tool.out()),
            std::vector<std::string>{device_line(addresses[0], "VX-100", "WIN1", "off")});
}

INSTANTIATE_TEST_SUITE_P(Routes, WineSimulator,
                         testing::Values(ReplyRoute{"ToTheSender", "source"}, ReplyRoute{"ToTheGroup", "group"}),
                         [](const testing::TestParamInfo<ReplyRoute>& route) { return route.param.name; });

// IP Helper's socket table under Wine: a Linux copy of the discoverer on the port is another program
// (Wine knows the owners of its own processes only: the warning is checked, not the name), and the
// Windows copy's own socket is not.
TEST_F(WineDiscover, SaysWhenAnotherProgramHoldsThePortAndOnlyThen) {
  build(1);
  const Outcome alone = run_exe("tool", "vantrel-discover", {"--timeout", "0.5"});
  EXPECT_EQ(alone.err.find("Another program"), std::string::npos) << alone.err;

  testbed::ChildProcess linux_copy(bed_->in("tool", {testbed::bin("vantrel-discover"), "--watch"}));
  ASSERT_TRUE(linux_copy.running());
  const Outcome beside = run_exe("tool", "vantrel-discover", {"--timeout", "0.5"});
  EXPECT_NE(beside.err.find("vantrel-discover: Another program is using UDP port 5556"), std::string::npos)
      << beside.err;
  EXPECT_NE(beside.err.find("; devices' answers may reach it instead of vantrel-discover."),
            std::string::npos)
      << beside.err;
}

}  // namespace
}  // namespace winetest
