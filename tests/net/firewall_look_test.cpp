// The firewall look asks firewalld over the system bus: here a bus of the test's own (dbus-daemon with
// a private socket) where a stand-in owns firewalld's name, from the tool namespace of a bed. The look
// is told which interfaces the probe left through.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bed_test.h"
#include "child_process.h"
#include "firewall.h"

namespace {

using namespace std::chrono_literals;
using platform::FirewallFindings;

class FirewalldLook : public testbed::BedTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    if (!set_up_bed(1, "tool")) return;
    char dir[] = "/tmp/vantrel-test-bus-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    address_ = "unix:path=" + dir_ + "/bus";
    std::ofstream(dir_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><listen>"
        << address_
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    bus_ = std::make_unique<testbed::ChildProcess>(std::vector<std::string>{
        "/usr/bin/dbus-daemon", "--nofork", "--print-address", "--config-file=" + dir_ + "/bus.conf"});
    ASSERT_TRUE(bus_->wait_for("unix:path=", 10s)) << bus_->err();
    before_ = std::getenv("DBUS_SYSTEM_BUS_ADDRESS") ? std::getenv("DBUS_SYSTEM_BUS_ADDRESS") : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    if (!before_.empty()) {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", before_.c_str(), 1);
    } else {
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    bus_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    tear_down_bed();
  }

  std::string dir_;
  std::string address_;
  std::string before_;
  std::unique_ptr<testbed::ChildProcess> bus_;
};

TEST_F(FirewalldLook, ZonesAndTheirOpeningsAsFirewalldTellsThem) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // for the stand-in; none: nobody owns firewalld's name
    std::vector<std::string> probed;  // the interfaces the look is asked about
    bool running;
    std::vector<std::string> zones;
    std::vector<std::string> closed;
  };
  const std::vector<std::string> eth0 = {"eth0"};
  const Case cases[] = {
      {"a bus without firewalld", {}, eth0, false, {}, {}},
      {"the interface's zone closed", {"--zone", "eth0=home"}, eth0, true, {"home"}, {"home"}},
      {"the service enabled", {"--zone", "eth0=home", "--service", "home"}, eth0, true, {"home"}, {}},
      {"the port open in the default zone", {"--default", "work", "--port", "work"}, eth0, true, {"work"}, {}},
      {"the service enabled in another zone only",
       {"--default", "public", "--service", "home"},
       eth0,
       true,
       {"public"},
       {"public"}},
      {"firewalld not answering", {"--hang"}, eth0, true, {}, {}},
      // An interface the probe did not leave through (a VPN, a second network) is not asked about.
      {"only the probed interface's zone",
       {"--zone", "eth0=home", "--zone", "eth1=public", "--service", "home"},
       eth0,
       true,
       {"home"},
       {}},
      {"each probed interface's zone, each once",
       {"--zone", "eth0=home", "--zone", "eth1=public", "--zone", "eth2=home", "--service", "home"},
       {"eth0", "eth1", "eth2"},
       true,
       {"home", "public"},
       {"public"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<testbed::ChildProcess> fake;
    if (!c.args.empty()) {
      std::vector<std::string> argv = {VANTREL_FAKE_FIREWALLD};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      fake = std::make_unique<testbed::ChildProcess>(
          argv, std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + address_});
      ASSERT_TRUE(fake->wait_for("ready", 10s)) << fake->err();
    }
    const auto begin = std::chrono::steady_clock::now();
    const FirewallFindings findings = platform::look_at_firewall(c.probed);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(findings.firewalld_running, c.running);
    EXPECT_EQ(findings.firewalld_zones, c.zones);
    EXPECT_EQ(findings.firewalld_closed_zones, c.closed);
    // Each call waits 300 ms at most; a look that gives up on a silent firewalld makes one such call.
    EXPECT_LT(took, 1s);
  }
}

}  // namespace
