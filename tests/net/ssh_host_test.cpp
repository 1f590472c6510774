// The tests' SSH host: the test's own sshd in a device namespace of a bed, reached by `ssh -F` from the tool
// namespace, refusing as a real host refuses, running what the far side's PATH finds or a forced command,
// and dropping connections on demand. None of it listens in the machine's own namespace or touches the
// machine's ~/.ssh, and nothing of it is left once it is gone.
#include "ssh_host.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "bed_test.h"

namespace {

using namespace std::chrono_literals;
using testbed::ChildProcess;
using testbed::SshHost;
using testbed::SshHostOptions;

// Whether the machine's own ~/.ssh (from the passwd entry, as ssh finds it) exists, and when it changed.
struct DotSsh {
  bool exists = false;
  long long changed = 0;
  bool operator==(const DotSsh&) const = default;
};

DotSsh machine_dot_ssh() {
  const passwd* user = ::getpwuid(::getuid());
  struct stat st {};
  if (user == nullptr || ::stat((std::string(user->pw_dir) + "/.ssh").c_str(), &st) != 0) return {};
  return {true, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// What listens on TCP port 22 in the namespace `ns` ("": this process's own), as ss lists it.
std::string port_22_listeners(const std::string& ns = "") {
  const std::string prefix = ns.empty() ? "" : "ip netns exec " + ns + " ";
  return testbed::shell_output(prefix + "ss -ltnH 'sport = :22'");
}

// The commands of the processes in namespace `ns`, one a line.
std::string commands_in(const std::string& ns) {
  return testbed::shell_output("for p in $(ip netns pids " + ns +
                               "); do cat /proc/$p/comm; done 2>/dev/null");
}

class SshHostTest : public testbed::BedTest {
 protected:
  void SetUp() override {
    before_ = machine_dot_ssh();
    if (!set_up_bed(2)) return;
    gw_ = add_namespace("gw", "0,1");
    ASSERT_EQ(gw_.size(), 2u);
  }
  void TearDown() override {
    EXPECT_EQ(machine_dot_ssh(), before_) << "the machine's ~/.ssh was created or changed";
  }

  // `remote` run on the host by the client from the tool namespace, to its end.
  testbed::ToolRun run_client(const SshHost& host, const std::string& remote) const {
    ChildProcess client(bed_->in("tool", host.client_argv({remote})));
    testbed::ToolRun run;
    run.code = client.wait(20s);
    run.out = client.out();
    run.err = client.err();
    return run;
  }

  std::vector<std::string> gw_;
  DotSsh before_;
};

TEST_F(SshHostTest, TheClientGetsWhatTheHostIsSetUpToDo) {
  struct Case {
    const char* what;
    void (*set)(SshHostOptions&);
    std::string remote;
    int code;
    std::string out;
    std::string err;  // a part of standard error; empty: none at all
  };
  const Case cases[] = {
      {"a known host and an accepted key", [](SshHostOptions&) {}, "echo ran", 0, "ran\n", ""},
      {"an unknown host key", [](SshHostOptions& o) { o.known_host = false; }, "echo ran", 255, "",
       "Host key verification failed."},
      {"a changed host key", [](SshHostOptions& o) { o.changed_host_key = true; }, "echo ran", 255, "",
       "REMOTE HOST IDENTIFICATION HAS CHANGED"},
      {"a refused key", [](SshHostOptions& o) { o.key_accepted = false; }, "echo ran", 255, "",
       "Permission denied (publickey)."},
      {"the far PATH begins with the build's bin folder", [](SshHostOptions&) {},
       "command -v vantrel-discover", 0, testbed::bin("vantrel-discover") + "\n", ""},
      {"a far PATH without it", [](SshHostOptions& o) { o.far_path = "/usr/bin:/bin"; },
       "command -v vantrel-discover", 1, "", ""},
      {"a forced command, which sees the one asked for",
       [](SshHostOptions& o) { o.forced_command = R"(printf '%s|' "$SSH_ORIGINAL_COMMAND"; exit 3)"; },
       "vantrel-discover --json", 3, "vantrel-discover --json|", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SshHostOptions options;
    c.set(options);
    const SshHost host(*bed_, "gw", gw_[0], options);
    ASSERT_TRUE(host.ok()) << host.error() << "\n" << host.log();
    const testbed::ToolRun run = run_client(host, c.remote);
    EXPECT_EQ(run.code, c.code) << run.err << host.log();
    EXPECT_EQ(run.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
}

TEST_F(SshHostTest, ItsVariableRunsTheClientWithItsOwnConfiguration) {
  const SshHost host(*bed_, "gw", gw_[0]);
  ASSERT_TRUE(host.ok()) << host.error() << "\n" << host.log();
  EXPECT_EQ(host.ssh_command(), "ssh -F " + host.folder() + "/ssh_config");
  EXPECT_EQ(host.env(), "VANTREL_SSH=" + host.ssh_command());
  EXPECT_EQ(host.destination(), "gw");
  // As a program would run it: the variable's words, then the destination and the command. The host's
  // address does as well as its alias.
  for (const std::string& destination : {host.destination(), gw_[0]}) {
    SCOPED_TRACE(destination);
    ChildProcess client(bed_->in("tool", {"sh", "-c", "exec $VANTREL_SSH \"$0\" echo ran", destination}),
                        {host.env()});
    EXPECT_EQ(client.wait(20s), 0) << client.err() << host.log();
    EXPECT_EQ(client.out(), "ran\n");
    EXPECT_EQ(client.err(), "");
  }
}

TEST_F(SshHostTest, ItsSshdListensInTheBedOnly) {
  const SshHost host(*bed_, "gw", gw_[0]);
  ASSERT_TRUE(host.ok()) << host.error() << "\n" << host.log();
  EXPECT_NE(port_22_listeners(bed_->ns("gw")).find(gw_[0] + ":22"), std::string::npos);
  EXPECT_EQ(port_22_listeners(), "") << "something listens on port 22 in the machine's own namespace";
}

TEST_F(SshHostTest, DroppedConnectionsEndTheClientAndTheHostLeavesNothingBehind) {
  auto host = std::make_unique<SshHost>(*bed_, "gw", gw_[0]);
  ASSERT_TRUE(host->ok()) << host->error() << "\n" << host->log();
  const std::string folder = host->folder();
  ChildProcess client(bed_->in("tool", host->client_argv({"sleep 30"})));
  for (int i = 0; i < 500 && host->pids_running("sleep").empty(); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(host->pids_running("sleep").size(), 1u) << client.err() << host->log();
  EXPECT_TRUE(host->pids_running("vantrel-discover").empty());

  host->drop_connections();
  EXPECT_EQ(client.wait(10s), 255) << client.err();
  EXPECT_EQ(host->pids_running("sleep").size(), 1u) << "a dropped connection leaves its command running";
  EXPECT_NE(port_22_listeners(bed_->ns("gw")), "") << "the listener went with the connections";

  host.reset();
  EXPECT_EQ(commands_in(bed_->ns("gw")), "") << "sshd or its sessions outlived the host";
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
