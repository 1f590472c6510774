/*
 * Builds the advice given when devices do not answer, from FirewallFindings. firewall_steps picks
 * steps in a fixed order (Windows public network, Windows blocking, firewalld, ufw);
 * firewall_advice joins them after the device check with "; ", and falls back on no_answer_advice
 * when none apply. advice_ends_in_command tells whether the last step ends in a command to copy.
 */
#include "vantrel/firewall_advice.h"

#include <vector>

#include "platform.h"
#include "vantrel/failure_words.h"
#include "vantrel/product.h"
#include "vantrel/protocol.h"

namespace {

const std::string kDevices = "check that the devices are powered and on this network";

std::string port() {
  return std::string("UDP port ") + protocol::kService;
}

std::string joined(const std::vector<std::string>& names, const char* between) {
  std::string words;
  // The separator goes only between names: {"a", "b"} with ", " gives "a, b".
  for (const std::string& name : names) words += (words.empty() ? "" : between) + name;
  return words;
}

// firewalld changes only the default zone without --zone: the command names each zone that is closed.
std::string firewalld_command(const std::vector<std::string>& zones) {
  std::string command;
  for (const std::string& zone : zones) {
    command +=
        "sudo firewall-cmd --permanent --zone=" + zone + " --add-service=" VANTREL_FIREWALL_SERVICE " && ";
  }
  return command + "sudo firewall-cmd --reload";
}

std::string zones_words(const std::vector<std::string>& zones) {
  // One zone gives " on zone public"; more give " on zones a, b".
  return std::string(" on zone") + (zones.size() == 1 ? " " : "s ") + joined(zones, ", ");
}

// A step of the advice, and whether it ends in a command to copy.
struct AdviceStep {
  std::string words;
  // Steps end in a command unless marked otherwise.
  bool command = true;
};

AdviceStep firewalld_step(const FirewallFindings& findings) {
  if (!findings.firewalld_closed_zones.empty()) {
    const std::vector<std::string>& zones = findings.firewalld_closed_zones;
    return {"firewalld does not let " + port() + " in" + zones_words(zones) + ": run " +
            firewalld_command(zones)};
  }
  // No zone is closed but zones are known: the port is already let in, so no command follows.
  if (!findings.firewalld_zones.empty()) {
    return {"firewalld lets " + port() + " in" + zones_words(findings.firewalld_zones), false};
  }
  // Nothing is known of the zones, so the command names a placeholder zone for the user to
  // replace.
  return {
      "firewalld is running: if " + port() +
      " is not yet allowed in the zone of the devices' interface (firewall-cmd --get-active-zones), run " +
      firewalld_command({"ZONE"})};
}

std::string ufw_words() {
  return "ufw is enabled: if " + port() + " is not yet allowed, run sudo ufw allow " VANTREL_FIREWALL_SERVICE;
}

std::string windows_public_words() {
  return "Windows counts this network as Public, where the rule for " + port() +
         " does not apply: set the network to Private (Settings > Network & internet > the network's "
         "properties)";
}

const char kAllowAnApp[] = "Windows Security > Firewall & network protection > Allow an app through firewall";

std::string windows_blocked_words(const FirewallFindings& findings) {
  const std::vector<std::string>& rules = findings.blocking_rules;
  if (rules.empty()) {
    return std::string(platform::kFirewallName) + " does not let " + port() +
           " in for this program: allow it in " + kAllowAnApp;
  }
  // A cancelled first-run prompt leaves rules that block the program; deleting them lets the prompt or
  // the installed rule work again.
  std::string words = std::string(platform::kFirewallName) + " blocks this program by rule" +
                      (rules.size() == 1 ? " \"" : "s \"") + joined(rules, "\", \"") +
                      "\": allow the program in " + kAllowAnApp +
                      (rules.size() == 1 ? ", or delete it" : ", or delete them") +
                      " from an administrator's command prompt:";
  // Each rule gets its own delete command, joined by " & " so they run one after another from one
  // prompt.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    words += std::string(i == 0 ? " " : " & ") + "netsh advfirewall firewall delete rule name=\"" + rules[i] +
             "\" dir=in program=\"" + findings.program + "\"";
  }
  return words;
}

// The firewall's parts of the advice, in the order said: those with a command to copy last.
std::vector<AdviceStep> firewall_steps(const FirewallFindings& findings) {
  std::vector<AdviceStep> steps;
  using Verdict = FirewallFindings::Verdict;
  // The public-network advice is skipped when the program's port is already allowed.
  if (findings.public_network && findings.program_port != Verdict::allowed) {
    steps.push_back({windows_public_words(), false});
  }
  if (findings.program_port == Verdict::blocked) steps.push_back({windows_blocked_words(findings)});
  if (findings.firewalld_running) steps.push_back(firewalld_step(findings));
  if (findings.ufw_enabled) steps.push_back({ufw_words()});
  return steps;
}

}  // namespace

std::string firewall_advice(const FirewallFindings& findings) {
  const std::vector<AdviceStep> steps = firewall_steps(findings);
  // With no firewall step, the general advice is given without the device check.
  if (steps.empty()) return no_answer_advice();
  std::string words = kDevices;
  for (const AdviceStep& step : steps) words += "; " + step.words;
  return words;
}

bool advice_ends_in_command(const FirewallFindings& findings) {
  const std::vector<AdviceStep> steps = firewall_steps(findings);
  // No steps means no command.
  return !steps.empty() && steps.back().command;
}

std::string no_answer_words(const FirewallFindings& findings) {
  // The fixed no-answer words lead, then the same advice as firewall_advice.
  return std::string(kNoAnswerWords) + ": " + firewall_advice(findings);
}
