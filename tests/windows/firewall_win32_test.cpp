// The Windows Firewall's answers, each one the API can give, failures included, turned into findings;
// and the real API under Wine: no crash, and the general hint.
#include "firewall_win32.h"

#include <gtest/gtest.h>
#include <icftypes.h>

#include <functional>

#include "vantrel/failure_words.h"
#include "vantrel/firewall_advice.h"

namespace {

using platform::WindowsFirewall;
using Verdict = FirewallFindings::Verdict;
using Rule = WindowsFirewall::Rule;

// The program path given to findings_from. Each case checks that the fake was asked about it and
// that the findings report it back as a narrow string.
const std::wstring kProgram = L"C:\\Program Files\\Vantrel\\vantrel-discover.exe";

// Gives the answers it was told to, each with its HRESULT.
class FakeFirewall final : public WindowsFirewall {
 public:
  // Each call's HRESULT and the value it hands back on success. The defaults describe an allowed
  // program on a Private profile with no rules.
  HRESULT port_result = S_OK;
  bool allowed = true;
  HRESULT profiles_result = S_OK;
  long profiles = NET_FW_PROFILE2_PRIVATE;
  HRESULT rules_result = S_OK;
  std::vector<Rule> rule_list;

  // Records what it was asked, then writes out only when the result succeeds, so a failing answer
  // leaves the caller's value as it was.
  HRESULT port_allowed(const std::wstring& program, long port, bool& out) override {
    asked_program = program;
    asked_port = port;
    if (SUCCEEDED(port_result)) out = allowed;
    return port_result;
  }
  HRESULT current_profiles(long& out) override {
    if (SUCCEEDED(profiles_result)) out = profiles;
    return profiles_result;
  }
  HRESULT rules(std::vector<Rule>& out) override {
    if (SUCCEEDED(rules_result)) out = rule_list;
    return rules_result;
  }

  std::wstring asked_program;
  long asked_port = 0;
};

// An enabled inbound block rule for application, covering every profile unless one is given.
Rule block_in(const wchar_t* name, const std::wstring& application, long profiles = NET_FW_PROFILE2_ALL) {
  return {name, application, NET_FW_RULE_DIR_IN, NET_FW_ACTION_BLOCK, true, profiles};
}

// Each case sets the fake's answers and the expected findings: the port verdict, the names of the
// block rules counted, and whether the network is Public. A matching block rule turns an allowed
// port into blocked.
TEST(WindowsFirewallFindings, EachAnswerOfTheApi) {
  struct Case {
    const char* what;
    std::function<void(FakeFirewall&)> answers;
    Verdict port;
    std::vector<std::string> blocking;
    bool public_network;
  };
  const std::wstring other = L"C:\\Other\\other.exe";
  const Case cases[] = {
      {"allowed, private network", [](FakeFirewall&) {}, Verdict::allowed, {}, false},
      {"not allowed", [](FakeFirewall& f) { f.allowed = false; }, Verdict::blocked, {}, false},
      {"Public network",
       [](FakeFirewall& f) { f.profiles = NET_FW_PROFILE2_PUBLIC; },
       Verdict::allowed,
       {},
       true},
      {"a cancelled prompt's block rules, the path in other case",
       [](FakeFirewall& f) {
         // The first rule's path differs from kProgram only in letter case and still counts; the
         // second holds only for Private, which is the current profile.
         f.allowed = false;
         f.rule_list = {
             block_in(L"vantrel-discover.exe", L"c:\\program files\\vantrel\\VANTREL-DISCOVER.EXE"),
             block_in(L"vantrel-discover.exe (UDP)", kProgram, NET_FW_PROFILE2_PRIVATE)};
       },
       Verdict::blocked,
       {"vantrel-discover.exe", "vantrel-discover.exe (UDP)"},
       false},
      {"rules that are not ours to name",
       [&](FakeFirewall& f) {
         // None of these rules counts: outbound, allowing, disabled, for another program, for
         // every program (empty application), or Public-only while Private is current.
         Rule outbound = block_in(L"out", kProgram);
         outbound.direction = NET_FW_RULE_DIR_OUT;
         Rule allow = block_in(L"allow", kProgram);
         allow.action = NET_FW_ACTION_ALLOW;
         Rule disabled = block_in(L"disabled", kProgram);
         disabled.enabled = false;
         f.rule_list = {outbound,
                        allow,
                        disabled,
                        block_in(L"other program", other),
                        block_in(L"every program", L""),
                        block_in(L"public only", kProgram, NET_FW_PROFILE2_PUBLIC)};
       },
       Verdict::allowed,
       {},
       false},
      {"a block rule that IsPortAllowed missed",
       [](FakeFirewall& f) { f.rule_list = {block_in(L"left over", kProgram)}; },
       Verdict::blocked,
       {"left over"},
       false},
      {"IsPortAllowed not implemented",
       [](FakeFirewall& f) { f.port_result = E_NOTIMPL; },
       Verdict::unknown,
       {},
       false},
      {"nothing answers",
       [](FakeFirewall& f) {
         // Every call fails, so the verdict is unknown and no rule is named.
         f.port_result = E_NOTIMPL;
         f.profiles_result = E_FAIL;
         f.rules_result = E_ACCESSDENIED;
       },
       Verdict::unknown,
       {},
       false},
      {"profile unknown: a block rule of any profile counts",
       [](FakeFirewall& f) {
         // With the profile unknown, a Public-only rule counts, and public_network stays false.
         f.port_result = E_NOTIMPL;
         f.profiles_result = E_NOTIMPL;
         f.rule_list = {block_in(L"public only", kProgram, NET_FW_PROFILE2_PUBLIC)};
       },
       Verdict::blocked,
       {"public only"},
       false},
      {"COM not started",
       [](FakeFirewall& f) {
         // COM not initialised is handled like any other failure: the verdict is unknown.
         f.port_result = CO_E_NOTINITIALIZED;
         f.profiles_result = CO_E_NOTINITIALIZED;
         f.rules_result = CO_E_NOTINITIALIZED;
       },
       Verdict::unknown,
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFirewall firewall;
    c.answers(firewall);
    const FirewallFindings findings = platform::findings_from(firewall, kProgram);
    // Whatever the answers, the query is about kProgram on UDP port 5556, and firewall_advice has
    // something to say in every case.
    EXPECT_EQ(firewall.asked_program, kProgram);
    EXPECT_EQ(firewall.asked_port, 5556);
    EXPECT_EQ(findings.program_port, c.port);
    EXPECT_EQ(findings.blocking_rules, c.blocking);
    EXPECT_EQ(findings.public_network, c.public_network);
    EXPECT_EQ(findings.program, "C:\\Program Files\\Vantrel\\vantrel-discover.exe");
    EXPECT_FALSE(firewall_advice(findings).empty());
  }
}

// All three calls failing gives exactly the general advice.
TEST(WindowsFirewallFindings, FailuresGiveTheGeneralHint) {
  FakeFirewall firewall;
  firewall.port_result = E_NOTIMPL;
  firewall.profiles_result = E_NOTIMPL;
  firewall.rules_result = E_NOTIMPL;
  EXPECT_EQ(firewall_advice(platform::findings_from(firewall, kProgram)), no_answer_advice());
}

// Wine's firewall answers "allowed", or (Wine 8) E_NOTIMPL, to everything: the general hint, which names
// Windows Defender Firewall.
TEST(WindowsFirewallLook, TheRealApiUnderWineGivesASensibleHint) {
  // The real lookup with one interface named. Under Wine it must report no block and no rule, and
  // fall back to the general advice.
  const FirewallFindings findings = platform::look_at_firewall({"Ethernet"});
  EXPECT_NE(findings.program_port, Verdict::blocked);
  EXPECT_TRUE(findings.blocking_rules.empty());
  EXPECT_EQ(firewall_advice(findings), no_answer_advice());
  EXPECT_NE(no_answer_advice().find("Windows Defender Firewall"), std::string::npos);
}

}  // namespace
