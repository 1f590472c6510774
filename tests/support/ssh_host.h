// An SSH host for one test: the test's own sshd inside one namespace of a bed, and a client configuration
// of its own, so that `ssh -F <folder>/ssh_config <alias>` from another namespace of the bed reaches it, and
// a program that runs "$VANTREL_SSH" does the same. Keys, known_hosts, authorized_keys and both
// configurations live in a temporary folder: nothing reads or writes the machine's ~/.ssh or /etc/ssh, and
// sshd listens on the bed's address only.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "netbed.h"

namespace testbed {

struct SshHostOptions {
  bool known_host = true;         // false: the client's known_hosts is empty (an unknown host key)
  bool changed_host_key = false;  // the client's known_hosts holds another key for the host (a changed key)
  bool key_accepted = true;       // false: authorized_keys holds another key than the client's (refused)
  // PATH of the far side's sessions (no blanks); empty: the build's bin folder, then /usr/bin:/bin.
  std::string far_path;
  // Further NAME=VALUE entries (no blanks) in the far side's sessions, e.g. a preloaded library.
  std::vector<std::string> far_environment;
  // Non-empty: every session runs this shell command line instead of the one asked for (authorized_keys'
  // command="..."), a fake far side; the one asked for is in $SSH_ORIGINAL_COMMAND.
  std::string forced_command;
};

class SshHost {
 public:
  // Starts /usr/sbin/sshd inside bed namespace `role`, listening on `address` port 22, and waits until it
  // listens. Also drops SSH_AUTH_SOCK from this process's environment, so that no client started by the
  // test (nor by a program it starts) offers an agent's keys.
  SshHost(const NetBed& bed, const std::string& role, const std::string& address,
          SshHostOptions options = {});
  // Ends sshd and every process of its sessions, then removes the folder.
  ~SshHost();
  SshHost(const SshHost&) = delete;
  SshHost& operator=(const SshHost&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }  // why the host is not up

  std::string ssh_command() const;  // the value for VANTREL_SSH: "ssh -F <folder>/ssh_config"
  std::string env() const;          // "VANTREL_SSH=...", for a ChildProcess's environment
  const std::string& destination() const { return alias_; }  // the Host the client config names: the role
  const std::string& folder() const { return dir_; }
  // The client's argv that runs `remote` (one shell command line, or none) on the host.
  std::vector<std::string> client_argv(const std::vector<std::string>& remote) const;

  // sshd's log and whatever it wrote on standard error, for failure messages.
  std::string log() const;

  // Kills the sshd processes of every connection (not the listener), as a connection that drops: the
  // client sees its connection closed, while the commands its sessions started go on.
  void drop_connections();

  // Processes inside the host's namespace whose program (its file or its argv[0]) is named `program`.
  std::vector<pid_t> pids_running(const std::string& program) const;

 private:
  bool prepare(const std::string& address, const SshHostOptions& options);
  bool wait_listening(const std::string& address);
  std::vector<pid_t> connection_processes() const;

  std::string ns_;
  std::string alias_;
  std::string dir_;
  std::string error_;
  std::unique_ptr<ChildProcess> sshd_;
};

}  // namespace testbed
