/*
 * Turns a Failure, which is the step that failed plus its error code, into one line of English for
 * the user. failure_words picks the words by step. For opening and binding, opening_words picks
 * them by the kind of error instead, so a held port, a refusing policy, exhausted resources and a
 * missing IPv4 stack each get their own advice. Every line carries why(), the platform's text for
 * the code.
 */
#include "vantrel/failure_words.h"

#include <string>

#include "platform.h"
#include "vantrel/protocol.h"

namespace {

using platform::ErrorKind;

// The platform's words and its code: the code is what a search or a support call needs.
std::string why(int code) {
  // A code of 0 gets no number: " (text)" rather than " (text, error 0)".
  if (code == 0) return " (" + platform::error_text(code) + ")";
  return " (" + platform::error_text(code) + ", error " + std::to_string(code) + ")";
}

std::string port() {
  return std::string("UDP port ") + protocol::kService;
}

// A socket or bind failure whose words depend on what kind of error it is more than on the step.
std::string opening_words(const Failure& failure, const std::string& unknown_lead) {
  const std::string because = why(failure.code);
  // Kinds not listed here fall back to the lead the caller passes, which is the socket or bind
  // wording.
  switch (platform::error_kind(failure.code)) {
    case ErrorKind::address_in_use:
      return "cannot bind " + port() + because + ": another program holds the port without address reuse";
    case ErrorKind::access_denied:
      // Windows refuses an exclusively held port with the same code as a policy: the holder tells them apart.
      if (failure.port_held)
        return "cannot bind " + port() + because + ": another program holds the port and does not share it";
      return "cannot open " + port() + because + ": check the firewall or sandbox policy for this program";
    case ErrorKind::no_buffers:
    case ErrorKind::out_of_resources:
      return "cannot open a UDP socket" + because + ": the system is short of descriptors or memory";
    case ErrorKind::no_ipv4:
      return "cannot open a UDP socket" + because + ": IPv4 is not available on this system";
    default:
      return unknown_lead + because;
  }
}

}  // namespace

std::string interface_words(std::string_view label, std::string_view address) {
  if (address.empty()) return std::string(label);
  if (label.empty() || label == address) return std::string(address);
  return std::string(label).append(" (").append(address).append(")");
}

std::string failure_words(const Failure& failure) {
  const std::string because = why(failure.code);
  const std::string where = interface_words(failure.interface_label, failure.interface_address);
  // Each Step has a case; the line after the switch covers a value outside the enumerators.
  switch (failure.step) {
    case Step::socket_library:
      return "cannot start the socket library" + because;
    case Step::bind_address:
      return "cannot convert the bind address 0.0.0.0" + because;
    case Step::socket:
      return opening_words(failure, "cannot open a UDP socket");
    case Step::address_reuse:
      return "cannot let other programs share " + port() + because;
    case Step::non_blocking:
      return "cannot make the discovery socket non-blocking" + because;
    case Step::bind:
      return opening_words(failure, "cannot bind " + port());
    case Step::ttl:
      return "cannot set the multicast TTL of the discovery socket" + because;
    case Step::loopback:
      return "cannot turn multicast loopback off on the discovery socket" + because;
    case Step::group_address:
      return std::string("cannot resolve the group address ") + protocol::kGroupAddress + because;
    case Step::list_interfaces:
      return "cannot list the network interfaces" + because;
    // A chosen interface was named by its address, which may not belong to this machine, so it
    // gets advice about the address; a listed interface gets advice about its multicast setup.
    case Step::join:
      return std::string("cannot join group ") + protocol::kGroupAddress + " on interface " + where +
             because +
             (failure.interface_chosen
                  ? ": check that the address belongs to an interface of this machine that is up"
                  : ": check the interface's multicast setup");
    case Step::probe:
      return "cannot send the probe through interface " + where + because;
    case Step::receive:
      return "receiving on " + port() + " failed" + because;
  }
  return "set-up failed" + because;
}

std::string no_answer_advice() {
  return std::string("check that the devices are powered and on this network, and that ") +
         platform::kFirewallName + " lets " + port() + " in";
}
