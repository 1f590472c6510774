/*
 * Runs a private sshd inside one bed namespace and gives tests client settings that reach it.
 * prepare() fills a temporary folder with fresh keys, known_hosts, authorized_keys and both
 * configs; the constructor then starts sshd in the foreground and waits for its listening line.
 * ssh_command, env and client_argv all use that folder's ssh_config. Processes are found by
 * scanning /proc, by ancestry from the listener, by network namespace and by the
 * VANTREL_TEST_SSH_HOST mark in each session's environment. The destructor uses these to kill what
 * sessions leave behind before it removes the folder.
 */
#include "ssh_host.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace testbed {

namespace {
// The far side's further NAME=VALUE entries, each after a blank.
std::string far_environment(const SshHostOptions& options) {
  std::string entries;
  // For {"A=1", "B=2"} this gives " A=1 B=2", which is appended to the SetEnv line after the mark.
  for (const std::string& entry : options.far_environment) entries += " " + entry;
  return entries;
}
}  // namespace

namespace {

using namespace std::chrono_literals;

const char* const kSshd = "/usr/sbin/sshd";  // sshd re-executes itself, so it must be given by absolute path

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // False when the file could not be opened, written or flushed on close.
  return static_cast<bool>(out);
}

std::string folder_of(const std::string& path) {
  // With no slash, rfind gives npos and the whole path comes back; "/a/b/c" gives "/a/b".
  return path.substr(0, path.rfind('/'));
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "ssh-ed25519 AAAA...": the key's type and body from a .pub file, without its comment.
std::string public_key(const std::string& private_path) {
  std::istringstream line(slurp(private_path + ".pub"));
  std::string type;
  std::string body;
  // Takes the first two whitespace-separated words; a missing or one-word .pub file leaves body
  // empty, and then the result is empty too.
  line >> type >> body;
  return body.empty() ? std::string() : type + " " + body;
}

// An Ed25519 key pair without a passphrase; its public half, or empty when ssh-keygen failed.
std::string make_key(const std::string& path) {
  // ssh-keygen writes the private key at path and the public one at path.pub; -N '' sets no
  // passphrase, and input from /dev/null keeps any prompt from waiting.
  if (run_shell("ssh-keygen -q -t ed25519 -N '' -C vantrel-test -f " + path +
                " </dev/null >/dev/null 2>&1") != 0)
    return {};
  return public_key(path);
}

// Inside double quotes of an authorized_keys option, only a double quote needs a backslash.
std::string quoted_option(const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    // For a"b the result is "a\"b", which sshd reads back as the original text.
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

struct Process {
  pid_t pid;
  pid_t parent;
};

std::vector<Process> all_processes() {
  std::vector<Process> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    // Only numeric entries are processes; a process that ends mid-scan gives an empty stat and is
    // skipped at the rfind below.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The parent pid is the second field after the command name, which may hold spaces and parentheses.
    const std::string stat = slurp("/proc/" + name + "/stat");
    const std::size_t close = stat.rfind(") ");
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    // After ") " the fields are the state letter, then the parent pid.
    if (fields >> state >> parent) found.push_back({static_cast<pid_t>(std::atol(name.c_str())), parent});
  }
  return found;
}

std::vector<pid_t> descendants(pid_t root) {
  const std::vector<Process> processes = all_processes();
  std::vector<pid_t> found;
  std::set<pid_t> seen = {root};
  // Passes repeat until one adds nothing, so a grandchild listed before its parent is found on a
  // later pass; root starts in seen and is never returned.
  for (bool added = true; added;) {
    added = false;
    for (const Process& p : processes) {
      if (seen.count(p.parent) != 0 && seen.insert(p.pid).second) {
        found.push_back(p.pid);
        added = true;
      }
    }
  }
  return found;
}

// A zombie has no namespace left: it counts as gone.
bool alive(pid_t pid) {
  return ::access(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), F_OK) == 0;
}

bool in_namespace(pid_t pid, const std::string& ns_path) {
  struct stat process {};
  struct stat ns {};
  // Two namespace links name the same namespace when both device and inode match.
  return ::stat(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), &process) == 0 &&
         ::stat(ns_path.c_str(), &ns) == 0 && process.st_dev == ns.st_dev && process.st_ino == ns.st_ino;
}

std::string program_file(pid_t pid) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

std::string first_argument(pid_t pid) {
  const std::string cmdline = slurp("/proc/" + std::to_string(pid) + "/cmdline");
  // Keeps argv[0] up to the first NUL; the result is empty for a process with an empty command
  // line.
  return cmdline.substr(0, cmdline.find('\0'));
}

bool has_environment_entry(pid_t pid, const std::string& entry) {
  const std::string environ = slurp("/proc/" + std::to_string(pid) + "/environ");
  std::size_t at = 0;
  // Each entry ends at a NUL and must match in full, so VAR=x does not match VAR=xy.
  for (std::size_t end; (end = environ.find('\0', at)) != std::string::npos; at = end + 1) {
    if (environ.compare(at, end - at, entry) == 0) return true;
  }
  // Checks the text after the last NUL, which covers an environ that does not end in one.
  return environ.compare(at, std::string::npos, entry) == 0;
}

void kill_all(const std::vector<pid_t>& pids) {
  for (const pid_t pid : pids) ::kill(pid, SIGKILL);
}

void wait_gone(const std::vector<pid_t>& pids) {
  // Up to 200 rounds of 10 ms, about 2 s, and then it returns quietly if some pids remain.
  for (int i = 0; i < 200; ++i) {
    bool any = false;
    for (const pid_t pid : pids) any = any || alive(pid);
    if (!any) return;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

// SSH_AUTH_SOCK is removed from this test process's environment so ssh clients it starts reach no
// agent, as IdentityAgent none does for clients that read the config.
SshHost::SshHost(const NetBed& bed, const std::string& role, const std::string& address,
                 SshHostOptions options)
    : ns_("/run/netns/" + bed.ns(role)), alias_(role) {
  ::unsetenv("SSH_AUTH_SOCK");
  // On failure error_ says why, and no sshd is started.
  if (!prepare(address, options)) return;
  // -D keeps sshd in the foreground, so the ChildProcess pid is the listener whose descendants are
  // the connections; -E sends its log to the file wait_listening reads.
  sshd_ = std::make_unique<ChildProcess>(
      bed.in(role, {kSshd, "-D", "-f", dir_ + "/sshd_config", "-E", dir_ + "/sshd.log"}));
  if (!sshd_->started()) {
    error_ = "cannot start sshd";
    return;
  }
  // The result is dropped; a failure leaves its reason in error_.
  wait_listening(address);
}

SshHost::~SshHost() {
  if (sshd_ && sshd_->started()) {
    // A stopped listener accepts no connection while the sessions end. What a session left running carries
    // the host's mark in its environment, whoever its parent is by now.
    const bool listening = sshd_->running();
    if (listening) ::kill(sshd_->pid(), SIGSTOP);
    const std::string mark = "VANTREL_TEST_SSH_HOST=" + dir_;
    // At most 50 rounds; each round gathers what is still alive, and the loop stops once a round
    // finds nothing.
    for (int round = 0; round < 50; ++round) {
      std::vector<pid_t> doomed;
      if (listening) {
        // Those killed stay as the stopped listener's zombies: not counted again.
        for (const pid_t pid : descendants(sshd_->pid())) {
          if (alive(pid)) doomed.push_back(pid);
        }
      }
      for (const Process& p : all_processes()) {
        if (in_namespace(p.pid, ns_) && has_environment_entry(p.pid, mark)) doomed.push_back(p.pid);
      }
      if (doomed.empty()) break;
      kill_all(doomed);
      wait_gone(doomed);
    }
  }
  // The ChildProcess destructor kills the stopped listener with its process group and reaps it
  // before the folder holding its files is removed.
  sshd_.reset();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool SshHost::prepare(const std::string& address, const SshHostOptions& options) {
  char name[] = "/tmp/vantrel-ssh-XXXXXX";
  if (::mkdtemp(name) == nullptr) {
    error_ = "mkdtemp failed";
    return false;
  }
  dir_ = name;
  const std::string host_key = make_key(dir_ + "/host_key");
  const std::string client_key = make_key(dir_ + "/client_key");
  // With changed_host_key, known_hosts lists a key other than the server's, so strict checking
  // rejects the host. Without key_accepted, authorized_keys lists a key the client does not hold.
  // Without known_host, known_hosts stays empty and the host is unknown.
  const std::string known_key = options.changed_host_key ? make_key(dir_ + "/other_host_key") : host_key;
  const std::string authorized_key = options.key_accepted ? client_key : make_key(dir_ + "/other_client_key");
  if (host_key.empty() || client_key.empty() || known_key.empty() || authorized_key.empty()) {
    error_ = "ssh-keygen failed";
    return false;
  }
  // The client looks its host up by address (HostName), as it would without HostKeyAlias.
  const std::string known_hosts = options.known_host ? address + " " + known_key + "\n" : "";
  const std::string forced =
      options.forced_command.empty() ? "" : "command=" + quoted_option(options.forced_command) + " ";
  const std::string far_path =
      options.far_path.empty() ? folder_of(bin("vantrel-discover")) + ":/usr/bin:/bin" : options.far_path;

  const std::string sshd_config =
      "# The test's own sshd in one bed namespace: nothing comes from /etc/ssh.\n"
      "ListenAddress " +
      address +
      ":22\n"
      "HostKey " +
      dir_ +
      "/host_key\n"
      "PidFile " +
      dir_ +
      "/sshd.pid\n"
      "AuthorizedKeysFile " +
      dir_ +
      "/authorized_keys\n"
      "# A temporary folder's owner and modes fail the checks meant for a home folder.\n"
      "StrictModes no\n"
      "UsePAM no\n"
      "PermitRootLogin prohibit-password\n"
      "PubkeyAuthentication yes\n"
      "PasswordAuthentication no\n"
      "KbdInteractiveAuthentication no\n"
      "# The sessions' PATH is set here, not in authorized_keys: PermitUserEnvironment would have sshd read\n"
      "# ~/.ssh/environment, and PermitUserRC run ~/.ssh/rc, of the machine's own root. The mark finds what\n"
      "# a session left running.\n"
      "PermitUserEnvironment no\n"
      "PermitUserRC no\n"
      "SetEnv PATH=" +
      far_path + " VANTREL_TEST_SSH_HOST=" + dir_ + far_environment(options) +
      "\n"
      "AllowAgentForwarding no\n"
      "AllowTcpForwarding no\n"
      "X11Forwarding no\n"
      "PrintMotd no\n"
      "PrintLastLog no\n"
      "LogLevel VERBOSE\n";
  // Under `Host *`, so that a client given the address instead of the alias is kept off ~/.ssh as well.
  const std::string ssh_config =
      "# The client's settings for the test's SSH host. With -F, ssh reads no other configuration and does\n"
      "# not create ~/.ssh.\n"
      "Host " +
      alias_ +
      "\n"
      "  HostName " +
      address +
      "\n"
      "Host *\n"
      "  Port 22\n"
      "  User root\n"
      "  IdentityFile " +
      dir_ +
      "/client_key\n"
      "  IdentitiesOnly yes\n"
      "  IdentityAgent none\n"
      "  UserKnownHostsFile " +
      dir_ +
      "/known_hosts\n"
      "  GlobalKnownHostsFile /dev/null\n"
      "  StrictHostKeyChecking yes\n"
      "  UpdateHostKeys no\n"
      "  BatchMode yes\n"
      "  ConnectTimeout 5\n";
  // A failed write stops prepare; dir_ is already set, so the destructor still removes the folder.
  if (!write_file(dir_ + "/known_hosts", known_hosts) ||
      !write_file(dir_ + "/authorized_keys", forced + authorized_key + " vantrel-test\n") ||
      !write_file(dir_ + "/sshd_config", sshd_config) || !write_file(dir_ + "/ssh_config", ssh_config)) {
    error_ = "cannot write the files in " + dir_;
    return false;
  }
  // sshd's privilege separation folder, which a machine whose sshd never ran may lack.
  if (::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST) {
    error_ = "cannot create /run/sshd";
    return false;
  }
  return true;
}

bool SshHost::wait_listening(const std::string& address) {
  const std::string listening = "Server listening on " + address + " port 22.";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Rereads the whole log on each 20 ms poll, looking for sshd's exact line for this address and
    // port 22.
    if (slurp(dir_ + "/sshd.log").find(listening) != std::string::npos) return true;
    // An sshd that exits, for example on a config it rejects, fails at once instead of after 10 s.
    if (!sshd_->running()) {
      error_ = "sshd ended before it listened";
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  error_ = "sshd did not listen within 10 s";
  return false;
}

std::string SshHost::ssh_command() const {
  return "ssh -F " + dir_ + "/ssh_config";
}

std::string SshHost::env() const {
  // For example VANTREL_SSH=ssh -F /tmp/vantrel-ssh-abc123/ssh_config, one string with spaces
  // inside.
  return "VANTREL_SSH=" + ssh_command();
}

std::vector<std::string> SshHost::client_argv(const std::vector<std::string>& remote) const {
  // The alias matches the first Host block, whose HostName turns it into the address; the remote
  // words follow as the command.
  std::vector<std::string> argv = {"ssh", "-F", dir_ + "/ssh_config", alias_};
  argv.insert(argv.end(), remote.begin(), remote.end());
  return argv;
}

std::string SshHost::log() const {
  std::string text = slurp(dir_ + "/sshd.log");
  // Adds what sshd wrote on standard error, which the ChildProcess kept in its own file.
  if (sshd_) text += sshd_->err();
  return text;
}

std::vector<pid_t> SshHost::connection_processes() const {
  std::vector<pid_t> found;
  if (!sshd_ || !sshd_->started()) return found;
  for (const pid_t pid : descendants(sshd_->pid())) {
    // descendants leaves out the listener itself, and sessions' shells and the programs they run
    // are not sshd, so only the per-connection sshd processes remain.
    if (program_file(pid) == kSshd) found.push_back(pid);
  }
  return found;
}

void SshHost::drop_connections() {
  const std::vector<pid_t> connections = connection_processes();
  kill_all(connections);
  // Killed with SIGKILL, then waited on for up to about 2 s.
  wait_gone(connections);
}

std::vector<pid_t> SshHost::pids_running(const std::string& program) const {
  std::vector<pid_t> found;
  for (const Process& p : all_processes()) {
    if (!in_namespace(p.pid, ns_)) continue;
    // Matches by the executable's file name or by argv[0], so "vantrel-discover" finds
    // /any/folder/vantrel-discover; a process whose exe link cannot be read can still match
    // through argv[0].
    if (base_name(program_file(p.pid)) == program || base_name(first_argument(p.pid)) == program)
      found.push_back(p.pid);
  }
  return found;
}

}  // namespace testbed
