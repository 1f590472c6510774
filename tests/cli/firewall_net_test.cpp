// ufw itself, enabled with its defaults inside the tool's namespace, is named with its command when it
// drops the answers, and its allow with the packaged profile lets them in. ufw runs in a mount namespace
// of its own whose /etc/ufw is a private copy, so the machine's own firewall and its configuration stay
// as they are.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bed_test.h"
#include "test_text.h"
#include "vantrel/product.h"

namespace {

using testbed::lines;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Firewall : public testbed::BedTest {
 protected:
  void SetUp() override {
    if (testbed::run_shell("command -v ufw >/dev/null && command -v unshare >/dev/null") != 0) {
      GTEST_SKIP() << "ufw or unshare is not installed (scripts/setup.sh installs ufw)";
    }
    char dir[] = "/tmp/vantrel-test-ufw-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs `steps` (shell lines) in the tool namespace, in a mount namespace whose /etc/ufw is a copy
  // holding the packaged profile, with ufw's sysctl settings left out: they are not what is tested.
  void run_with_private_ufw(const std::string& steps) {
    const std::string script = dir_ + "/run.sh";
    std::ofstream(script) << "set -e\n"
                          << "cp -a /etc/ufw " << dir_ << "/ufw\n"
                          << ": > " << dir_ << "/ufw/sysctl.conf\n"
                          << "cp " << VANTREL_UFW_PROFILE << " " << dir_ << "/ufw/applications.d/\n"
                          << "mount --bind " << dir_ << "/ufw /etc/ufw\n"
                          << steps;
    const std::string command =
        "ip netns exec " + bed_->ns("tool") + " unshare -m --propagation private sh " + script;
    ASSERT_EQ(testbed::run_shell(command), 0) << command << "\n" << read_file(dir_ + "/ufw.log");
  }

  // vantrel-discover for a second, its output in files named after `run`.
  std::string discover_line(const std::string& run) const {
    const std::string at = dir_ + "/" + run;
    return "if " + testbed::bin("vantrel-discover") + " --timeout 1 >" + at + ".out 2>" + at +
           ".err; then echo 0; else echo $?; fi >" + at + ".code\n";
  }
  testbed::ToolRun result(const std::string& run) const {
    const std::string at = dir_ + "/" + run;
    testbed::ToolRun done;
    done.code = std::stoi("0" + read_file(at + ".code"));
    done.out = read_file(at + ".out");
    done.err = read_file(at + ".err");
    return done;
  }

  std::string dir_;
};

TEST_F(Firewall, UfwIsNamedWithItsCommandAndItsAllowLetsTheAnswersIn) {
  const std::string conf_before = read_file("/etc/ufw/ufw.conf");
  const std::string rules_before = testbed::shell_output("iptables -S; ip6tables -S");
  build(1);
  const std::vector<std::string> device =
      add_device("dev", "0", {"--model", "VX", "--serial", "A", "--boot-state", "none"});
  ASSERT_FALSE(device.empty());

  run_with_private_ufw("ufw --force enable >" + dir_ + "/ufw.log 2>&1\n" + discover_line("enabled") +
                       "ufw allow " VANTREL_FIREWALL_SERVICE " >>" + dir_ + "/ufw.log 2>&1\n" +
                       discover_line("allowed"));

  const testbed::ToolRun enabled = result("enabled");
  EXPECT_EQ(enabled.code, 1) << enabled.err;
  EXPECT_EQ(enabled.out, "");
  EXPECT_NE(
      enabled.err.find("vantrel-discover: no device has answered: check that the devices are powered and "
                       "on this network; ufw is enabled: if UDP port 5556 is not yet allowed, run sudo "
                       "ufw allow vantrel-discovery\n"),
      std::string::npos)
      << enabled.err;

  const testbed::ToolRun allowed = result("allowed");
  EXPECT_EQ(allowed.code, 0) << allowed.err;
  EXPECT_EQ(lines(allowed.out), std::vector<std::string>{testbed::device_line(device[0], "VX", "A", "none")})
      << allowed.err;

  // The machine's own ufw and firewall are as they were.
  EXPECT_EQ(read_file("/etc/ufw/ufw.conf"), conf_before);
  EXPECT_EQ(testbed::shell_output("iptables -S; ip6tables -S"), rules_before);
}

}  // namespace
