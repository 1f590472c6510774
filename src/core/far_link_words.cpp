/*
 * Turns how an ssh run ended into a LinkEnd: words for the user and whether trying again can help.
 * Once the far run had said hello, only the exit status decides; before that, ssh's standard error
 * is searched for known messages in a fixed order, with the exit status as the last resort. Quoted
 * detail is the last non-blank line of that error text, escaped and cut to 300 bytes.
 * destination_refusal says why a host name cannot be used, or returns nothing when it can.
 */
#include "vantrel/far_link_words.h"

#include <vector>

#include "vantrel/log_line.h"

namespace {

bool says(std::string_view errors, std::string_view what) {
  // A plain, case-sensitive substring search over all kept error text.
  return errors.find(what) != std::string_view::npos;
}

// The last line ssh wrote that says something, escaped: quoted in the words so that nothing is lost.
std::string last_line(std::string_view errors) {
  while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.remove_suffix(1);
  // With trailing line ends dropped, the last line follows the last newline: "a\nb\n" gives "b";
  // with no newline the whole text is taken.
  const std::size_t start = errors.rfind('\n');
  std::string_view line = start == std::string_view::npos ? errors : errors.substr(start + 1);
  if (line.size() > 300) line = line.substr(0, 300);
  return escape_control_bytes(line);
}

std::string quoted(std::string_view errors) {
  const std::string line = last_line(errors);
  // With nothing to quote, nothing is appended.
  return line.empty() ? std::string() : " (" + line + ")";
}

}  // namespace

LinkEnd link_end(std::string_view host, int status, std::string_view errors, bool connected) {
  const std::string name = escape_control_bytes(host);
  const std::string check = " with \"ssh " + name + "\"";
  // After a hello every end is worth retrying.
  if (connected) {
    if (status == 0) return {name + ": the far run ended", true};
    if (status == 255) return {name + ": the connection was lost" + quoted(errors), true};
    return {name + ": discovery there failed with status " + std::to_string(status) + quoted(errors), true};
  }
  // Checked before the unknown-key messages, so a changed key gets its own advice.
  if (says(errors, "REMOTE HOST IDENTIFICATION HAS CHANGED")) {
    return {name +
                ": its host key has changed since it was accepted here: ask who runs it whether that is "
                "expected, then connect once" +
                check + " and follow what it says",
            false};
  }
  if (says(errors, "Host key verification failed") || says(errors, "No ED25519 host key is known") ||
      says(errors, "host key is known")) {
    return {name + ": its host key is not known here: connect once" + check + " to check and accept it",
            false};
  }
  // Not retried: a refused login needs the user to act first.
  if (says(errors, "Permission denied") || says(errors, "Too many authentication failures")) {
    return {name +
                ": the login was refused; discovering through a host needs a key login that asks "
                "nothing: make a key with \"ssh-keygen\", put it on the host with \"ssh-copy-id " +
                name + "\", and check that \"ssh " + name + " true\" asks for no password",
            false};
  }
  if (says(errors, "Could not resolve hostname")) {
    return {name + ": cannot find the host by that name" + quoted(errors), true};
  }
  // Any other 255 before a hello counts as unreachable, so the checks below see only other
  // statuses.
  if (status == 255) return {name + ": cannot reach the host" + quoted(errors), true};
  // 127 is the shell's status for a command it cannot find.
  if (status == 127 || says(errors, "vantrel-discover: not found") || says(errors, "command not found")) {
    return {name +
                ": vantrel-discover is not installed there: install the package vantrel-discovery on it "
                "(sudo apt install ./vantrel-discovery_VERSION_amd64.deb)",
            false};
  }
  // Error text naming the option is taken as the far program not knowing it.
  if (says(errors, "--far-link")) {
    return {name +
                ": its vantrel-discover is too old to discover through: install this version's package "
                "vantrel-discovery there",
            false};
  }
  // Status 0 without a hello: something ran and ended without answering as the far run does.
  if (status == 0) {
    return {name + ": what runs there for us did not answer as vantrel-discover does" + quoted(errors),
            false};
  }
  return {name + ": ssh ended with status " + std::to_string(status) + quoted(errors), true};
}

LinkEnd no_ssh_program(std::string_view host, std::string_view command) {
#ifdef _WIN32
  const std::string how =
      "add the OpenSSH client under Optional features (\"Add a feature\", \"OpenSSH Client\"): on Windows 11 "
      "in "
      "Settings > System > Optional features (Settings > Apps > Optional features before version 24H2), on "
      "Windows 10 in Settings > Apps > Apps & features > Optional features";
#else
  const std::string how = "install the OpenSSH client (sudo apt install openssh-client)";
#endif
  return {escape_control_bytes(host) + ": cannot run \"" + escape_control_bytes(command) +
              "\": no such program on this computer; " + how,
          false};
}

std::string destination_refusal(std::string_view host) {
  if (host.empty()) return "an empty host name";
  // A leading '-' would be read by ssh as an option.
  if (host.front() == '-') return "\"" + escape_control_bytes(host) + "\" would pass for an option of ssh";
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes up to and including space, and DEL, are refused; bytes from 0x80 up pass.
    if (byte <= 0x20 || byte == 0x7F) {
      return "\"" + escape_control_bytes(host) + "\" holds a blank or a control character";
    }
  }
  // An empty string means the host name can be used.
  return {};
}
