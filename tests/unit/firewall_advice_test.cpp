// The advice for when nobody answered, from each thing the firewall look can find, and the look's
// thread as its owner sees it.
#include "vantrel/firewall_advice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "diag_capture.h"
#include "platform.h"
#include "vantrel/failure_words.h"
#include "vantrel/firewall_look.h"

namespace {

using namespace std::chrono_literals;
using Verdict = FirewallFindings::Verdict;

// Every expected advice that names a firewall starts with this text; cases where nothing useful
// was found expect no_answer_advice() instead.
const std::string kDevices = "check that the devices are powered and on this network; ";
// The expected Windows texts are built from platform::kFirewallName rather than a literal, so they
// name the firewall the same way the advice does on each platform.
const std::string kFirewall = platform::kFirewallName;
const std::string kAllowAnApp =
    "Windows Security > Firewall & network protection > Allow an app through firewall";
// windows() puts this path into the findings, and it comes back quoted as program="..." inside
// each netsh delete command the blocking-rule cases expect.
const std::string kProgram = "C:\\Program Files\\Vantrel\\vantrel-discover.exe";

// Only ufw_enabled is set and all other findings keep their defaults, so the advice can speak of
// ufw alone.
FirewallFindings ufw() {
  FirewallFindings findings;
  findings.ufw_enabled = true;
  return findings;
}

// The first list is the active zones and the second is those among them that do not let the port
// in. For example, ({"home", "public"}, {"public"}) makes the advice name only zone public.
FirewallFindings firewalld(std::vector<std::string> zones, std::vector<std::string> closed) {
  FirewallFindings findings;
  findings.firewalld_running = true;
  findings.firewalld_zones = std::move(zones);
  findings.firewalld_closed_zones = std::move(closed);
  return findings;
}

// Builds findings for the program's port verdict, the names of rules that block it, and whether
// the network counts as Public. The program path is always kProgram.
FirewallFindings windows(Verdict port, std::vector<std::string> rules, bool public_network) {
  FirewallFindings findings;
  findings.program_port = port;
  findings.blocking_rules = std::move(rules);
  findings.public_network = public_network;
  findings.program = kProgram;
  return findings;
}

// Each case is checked three ways: the advice text, whether it ends in a command to run, and
// no_answer_words, which puts "no device has answered: " before the same advice.
TEST(FirewallAdvice, NamesTheFirewallWithItsCommand) {
  struct Case {
    const char* what;
    FirewallFindings findings;
    std::string advice;
    bool ends_in_command;
  };
  // firewalld closes zone public and ufw is enabled as well; the expected advice gives the
  // firewalld part first, then the ufw part after "; ".
  FirewallFindings both = firewalld({"public"}, {"public"});
  both.ufw_enabled = true;
  // The reload comes once, after all zone commands. Two closed zones give two --add-service
  // commands joined by " && " and then this single reload.
  const std::string reload = " && sudo firewall-cmd --reload";
  const Case cases[] = {
      {"nothing found", FirewallFindings(), no_answer_advice(), false},
      {"ufw enabled", ufw(),
       kDevices + "ufw is enabled: if UDP port 5556 is not yet allowed, run sudo ufw allow vantrel-discovery",
       true},
      {"firewalld, zone unknown", firewalld({}, {}),
       kDevices +
           "firewalld is running: if UDP port 5556 is not yet allowed in the zone of the devices' interface "
           "(firewall-cmd --get-active-zones), run sudo firewall-cmd --permanent --zone=ZONE "
           "--add-service=vantrel-discovery" +
           reload,
       true},
      {"firewalld, the zone closed", firewalld({"public"}, {"public"}),
       kDevices +
           "firewalld does not let UDP port 5556 in on zone public: run sudo firewall-cmd --permanent "
           "--zone=public --add-service=vantrel-discovery" +
           reload,
       true},
      {"firewalld, two zones, one closed", firewalld({"home", "public"}, {"public"}),
       kDevices +
           "firewalld does not let UDP port 5556 in on zone public: run sudo firewall-cmd --permanent "
           "--zone=public --add-service=vantrel-discovery" +
           reload,
       true},
      {"firewalld, two zones closed", firewalld({"home", "public"}, {"home", "public"}),
       kDevices +
           "firewalld does not let UDP port 5556 in on zones home, public: run sudo firewall-cmd --permanent "
           "--zone=home --add-service=vantrel-discovery && sudo firewall-cmd --permanent --zone=public "
           "--add-service=vantrel-discovery" +
           reload,
       true},
      {"firewalld, the zone open", firewalld({"home"}, {}),
       kDevices + "firewalld lets UDP port 5556 in on zone home", false},
      {"firewalld and ufw both", both,
       kDevices +
           "firewalld does not let UDP port 5556 in on zone public: run sudo firewall-cmd --permanent "
           "--zone=public --add-service=vantrel-discovery" +
           reload +
           "; ufw is enabled: if UDP port 5556 is not yet allowed, run sudo ufw allow vantrel-discovery",
       true},
      {"Windows, allowed", windows(Verdict::allowed, {}, false), no_answer_advice(), false},
      {"Windows, allowed on a Public network", windows(Verdict::allowed, {}, true), no_answer_advice(),
       false},
      {"Windows, unknown", windows(Verdict::unknown, {}, false), no_answer_advice(), false},
      {"Windows, not allowed, no rule of its own", windows(Verdict::blocked, {}, false),
       kDevices + kFirewall + " does not let UDP port 5556 in for this program: allow it in " + kAllowAnApp,
       true},
      {"Windows, a blocking rule", windows(Verdict::blocked, {"vantrel-discover.exe"}, false),
       kDevices + kFirewall + " blocks this program by rule \"vantrel-discover.exe\": allow the program in " +
           kAllowAnApp +
           ", or delete it from an administrator's command prompt: netsh advfirewall firewall delete "
           "rule name=\"vantrel-discover.exe\" dir=in program=\"" +
           kProgram + "\"",
       true},
      {"Windows, two blocking rules", windows(Verdict::blocked, {"a", "b"}, false),
       kDevices + kFirewall + " blocks this program by rules \"a\", \"b\": allow the program in " +
           kAllowAnApp +
           ", or delete them from an administrator's command prompt: netsh advfirewall firewall delete "
           "rule name=\"a\" dir=in program=\"" +
           kProgram + "\" & netsh advfirewall firewall delete rule name=\"b\" dir=in program=\"" + kProgram +
           "\"",
       true},
      {"Windows, Public, unknown", windows(Verdict::unknown, {}, true),
       kDevices +
           "Windows counts this network as Public, where the rule for UDP port 5556 does not apply: set the "
           "network to Private (Settings > Network & internet > the network's properties)",
       false},
      {"Windows, Public and not allowed", windows(Verdict::blocked, {}, true),
       kDevices +
           "Windows counts this network as Public, where the rule for UDP port 5556 does not apply: set the "
           "network to Private (Settings > Network & internet > the network's properties); " +
           kFirewall + " does not let UDP port 5556 in for this program: allow it in " + kAllowAnApp,
       true},
  };
  // SCOPED_TRACE labels any failure with the case's name, since all cases share these three
  // checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(firewall_advice(c.findings), c.advice);
    EXPECT_EQ(advice_ends_in_command(c.findings), c.ends_in_command);
    EXPECT_EQ(no_answer_words(c.findings), "no device has answered: " + c.advice);
  }
}

TEST(FirewallLook, GivesTheFindingsOnceDoneAndNoneBeforeItStarts) {
  FirewallFindings found = ufw();
  std::vector<std::string> asked;
  FirewallLook look([&](const std::vector<std::string>& interfaces) {
    asked = interfaces;
    std::this_thread::sleep_for(50ms);
    return found;
  });
  // Before start() there is no thread to wait on, so result returns empty.
  EXPECT_FALSE(look.result(100ms));  // never started: nothing to wait for
  look.start({"eth1"});
  // The second start is ignored, so the look function is asked about eth1 only, as the check on
  // asked shows.
  look.start({"eth2"});  // once only
  const std::optional<FirewallLook::Result> result = look.result(5s);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->findings.ufw_enabled);
  EXPECT_EQ(asked, std::vector<std::string>{"eth1"});
  // took is the look's own timing of the 50 ms sleep; the bound is set 10 ms lower.
  EXPECT_GE(result->took, 40ms);
}

// Both programs read the findings the same way: the look's time is said on the error stream once,
// however often they are read.
TEST(FirewallLook, ItsTimeIsSaidTheFirstTimeTheFindingsAreRead) {
  // Captures the error stream, so the test can read what the look said about its time.
  DiagCapture capture;
  FirewallLook look([](const std::vector<std::string>&) { return ufw(); });
  // findings() without a wait on a look never started returns empty, just as result() does.
  EXPECT_FALSE(look.findings());  // never started
  look.start({});
  const std::optional<FirewallFindings> findings = look.findings(5s);
  ASSERT_TRUE(findings);
  EXPECT_TRUE(findings->ufw_enabled);
  EXPECT_TRUE(look.findings());
  const std::string said = capture.err();
  // rfind with position 0 matches only at the start, so said must begin with the timing line.
  EXPECT_EQ(said.rfind("firewall looked at in ", 0), 0u) << said;
  // A search from position 1 finds no second timing line, although findings was read twice.
  EXPECT_EQ(said.find("firewall looked at", 1), std::string::npos) << said;
}

// The look keeps out of the first answers' way, but an owner who asks for the findings gets them.
TEST(FirewallLook, WaitsOutTheQuietTimeUnlessTheOwnerAsks) {
  // The flag is atomic because the look function runs on the look's thread while this thread reads
  // it.
  std::atomic<bool> looked{false};
  FirewallLook look([&](const std::vector<std::string>&) {
    looked = true;
    return ufw();
  });
  look.start({});
  // A fifth of kQuietTime is still inside the quiet time, so the look function must not have run
  // yet.
  std::this_thread::sleep_for(FirewallLook::kQuietTime / 5);
  EXPECT_FALSE(looked);
  // result() with no wait returns empty and does not cut the quiet time short; only the call with
  // a wait below gets the findings.
  EXPECT_FALSE(look.result());  // a look without a wait does not hurry it
  const std::optional<FirewallLook::Result> result = look.result(5s);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->findings.ufw_enabled);
}

// The look's thread is made with it; an owner that never started it (discovery could not start) leaves
// without a look.
TEST(FirewallLook, ALookNeverStartedNeverLooks) {
  // Nothing calls start() here, so leaving the scope must end the look without ever calling its
  // function.
  std::atomic<bool> looked{false};
  {
    FirewallLook look([&](const std::vector<std::string>&) {
      looked = true;
      return FirewallFindings();
    });
  }
  EXPECT_FALSE(looked);
}

TEST(FirewallLook, AnOwnerGoingBeforeTheLookEndsWaitsForIt) {
  // A plain bool works here because it is read only after the scope ends; the check relies on the
  // destructor having waited for the look's thread.
  bool ended = false;
  {
    FirewallLook look([&](const std::vector<std::string>&) {
      std::this_thread::sleep_for(50ms);
      ended = true;
      return FirewallFindings();
    });
    look.start({});
    // The look is still sleeping here, so result() without a wait returns empty at once and does
    // not wait.
    EXPECT_FALSE(look.result());  // not done yet: the owner does not wait
  }
  EXPECT_TRUE(ended);
}

#ifndef _WIN32
// As in a container: no system bus, so no firewalld, said at once.
TEST(FirewallLook, WithoutASystemBusFirewalldIsNotRunning) {
  // This variable points at a socket path that does not exist, which acts like a container with no
  // system bus.
  const char* const kVariable = "DBUS_SYSTEM_BUS_ADDRESS";
  const char* was = std::getenv(kVariable);
  // The old value is copied, because a later setenv may overwrite the string that getenv's pointer
  // names.
  const std::string before = was ? was : "";
  ::setenv(kVariable, "unix:path=/nonexistent/vantrel-test-bus", 1);
  const auto begin = std::chrono::steady_clock::now();
  const FirewallFindings findings = platform::look_at_firewall({"eth0"});
  const auto took = std::chrono::steady_clock::now() - begin;
  // Puts back the earlier value, or removes the variable if it was not set, so later tests see the
  // environment unchanged.
  if (was) {
    ::setenv(kVariable, before.c_str(), 1);
  } else {
    ::unsetenv(kVariable);
  }
  EXPECT_FALSE(findings.firewalld_running);
  EXPECT_TRUE(findings.firewalld_zones.empty());
  // A missing bus must be noticed at once; 300 ms leaves no room for waiting out a connection
  // timeout.
  EXPECT_LT(took, 300ms);
}
#endif

}  // namespace
