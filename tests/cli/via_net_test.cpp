// --via: devices on a link this computer has no leg in, heard through an SSH host that has one, with the
// test's own sshd. The tool's namespace has a leg on link 0 only; "gw" has legs on links 0 and 1.
#include <nlohmann/json.hpp>
#include <thread>

#include "bed_test.h"
#include "ssh_host.h"
#include "test_text.h"

namespace {

using namespace std::chrono_literals;
using testbed::ChildProcess;
using testbed::SshHost;
using testbed::SshHostOptions;
using testbed::ToolRun;

class Via : public testbed::BedTest {
 protected:
  void SetUp() override {
    if (!set_up_bed(2)) return;
    gw_ = add_host_beyond_reach("gw");
    ASSERT_FALSE(gw_.empty());
  }

  // F1 on link 1, beyond this computer's reach; N1 on link 0, which the host shares.
  void add_far_and_near() {
    far_ = add_device("far", "1", {"--model", "VX", "--serial", "F1", "--boot-state", "none"});
    near_ = add_device("near", "0", {"--model", "VX", "--serial", "N1", "--boot-state", "none"});
    ASSERT_FALSE(far_.empty());
    ASSERT_FALSE(near_.empty());
  }

  std::unique_ptr<SshHost> ssh_host(SshHostOptions options = {}) {
    auto host = std::make_unique<SshHost>(*bed_, "gw", gw_[0], std::move(options));
    EXPECT_TRUE(host->ok()) << host->error();
    return host;
  }

  std::unique_ptr<ChildProcess> start_via(const SshHost& host, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {testbed::bin("vantrel-discover")};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(bed_->in("tool", argv), std::vector<std::string>{host.env()});
  }

  ToolRun discover_via(const SshHost& host, const std::vector<std::string>& args) const {
    const auto began = std::chrono::steady_clock::now();
    const std::unique_ptr<ChildProcess> tool = start_via(host, args);
    ToolRun run;
    run.code = tool->wait(60s);
    run.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    run.out = tool->out();
    run.err = tool->err();
    return run;
  }

  // No far run may be left on the host once the tool ended: it would keep probing and holding the port.
  void expect_no_far_run_left(const SshHost& host) {
    for (int i = 0; i < 100 && !host.pids_running("vantrel-discover").empty(); ++i)
      std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(host.pids_running("vantrel-discover").empty()) << "a far run was left on the host";
  }

  std::vector<std::string> gw_;
  std::vector<std::string> far_;
  std::vector<std::string> near_;
};

std::vector<nlohmann::json> objects(const std::string& out) {
  std::vector<nlohmann::json> got;
  for (const std::string& line : testbed::lines(out))
    got.push_back(nlohmann::json::parse(line, nullptr, false));
  return got;
}

TEST_F(Via, FarDevicesAreListedBesideLocalOnesOnceEach) {
  add_far_and_near();
  if (HasFatalFailure()) return;
  const std::vector<std::string>& far = far_;
  const std::vector<std::string>& near = near_;
  const std::unique_ptr<SshHost> host = ssh_host();
  ASSERT_TRUE(host->ok());

  // Text: the device lines, the near one once though both links hear it.
  const ToolRun text = discover_via(*host, {"--via", "gw", "-v"});
  EXPECT_EQ(text.code, 0) << text.err;
  std::vector<std::string> lines = testbed::lines(text.out);
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> want = {testbed::device_line(far[0], "VX", "F1", "none"),
                                   testbed::device_line(near[0], "VX", "N1", "none")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(lines, want) << text.err;
  EXPECT_NE(text.err.find("read via gw from " + far[0] + ", Model: VX"), std::string::npos) << text.err;
  EXPECT_EQ(text.err.find("were not listed"), std::string::npos) << "the far run wrote more than its lines";
  expect_no_far_run_left(*host);

  // JSON: "via" names the host, and the interface is the far host's.
  const ToolRun json = discover_via(*host, {"--via", "gw", "--json"});
  EXPECT_EQ(json.code, 0) << json.err;
  bool far_seen = false;
  for (const nlohmann::json& object : objects(json.out)) {
    ASSERT_TRUE(object.contains("via")) << object;
    if (object["serial_number"] == "F1") {
      far_seen = true;
      EXPECT_EQ(object["via"], "gw");
      EXPECT_EQ(object["interface"], (nlohmann::json{{"name", "eth1"}, {"address", gw_[1]}}));
      EXPECT_EQ(object["problems"], nlohmann::json::array());
    }
  }
  EXPECT_TRUE(far_seen) << json.out;
}

TEST_F(Via, OnlyThroughTheHostWithNoLocal) {
  add_far_and_near();
  if (HasFatalFailure()) return;
  const std::unique_ptr<SshHost> host = ssh_host();
  ASSERT_TRUE(host->ok());
  const ToolRun run = discover_via(*host, {"--via", "gw", "--no-local", "--csv"});
  EXPECT_EQ(run.code, 0) << run.err;
  const std::vector<std::string> lines = testbed::lines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "address,model,serial_number,boot_state,interface,problems,via\r");
  // Both heard through the host (it has a leg on link 0 too), none through a socket of this computer.
  EXPECT_EQ(lines.size(), 3u) << run.out;
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].ends_with(",gw\r")) << lines[i];
}

// Each failure names the host and says what to do; the local link goes on, and the run ends with 2: a
// host asked for by name was not probed.
TEST_F(Via, FailuresNameTheHostAndTheLocalLinkGoesOn) {
  const std::vector<std::string> near =
      add_device("near", "0", {"--model", "VX", "--serial", "N1", "--boot-state", "none"});
  ASSERT_FALSE(near.empty());
  struct Case {
    const char* name;
    SshHostOptions options;
    std::string destination;
    std::string says;
  };
  const auto host_that = [](auto set) {
    SshHostOptions options;
    set(options);
    return options;
  };
  const std::vector<Case> cases = {
      {"unknown host key", host_that([](SshHostOptions& o) { o.known_host = false; }), "gw",
       "gw: its host key is not known here: connect once with \"ssh gw\""},
      {"changed host key", host_that([](SshHostOptions& o) { o.changed_host_key = true; }), "gw",
       "gw: its host key has changed"},
      {"refused key", host_that([](SshHostOptions& o) { o.key_accepted = false; }), "gw",
       "gw: the login was refused"},
      {"not installed", host_that([](SshHostOptions& o) { o.far_path = "/usr/bin:/bin"; }), "gw",
       "gw: vantrel-discover is not installed there"},
      {"too old", host_that([](SshHostOptions& o) {
         o.forced_command = "echo \"vantrel-discover: unknown option '--far-link'\" >&2; exit 2";
       }),
       "gw", "gw: its vantrel-discover is too old"},
      {"no such host", {}, "root@10.77.0.99", "root@10.77.0.99: cannot reach the host"},
      {"far run fails", host_that([](SshHostOptions& o) {
         o.forced_command = "echo '{\"vantrel_far\":1}'; echo 'cannot open the socket' >&2; exit 2";
       }),
       "gw", "gw: discovery there failed with status 2 (cannot open the socket)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<SshHost> host = ssh_host(c.options);
    ASSERT_TRUE(host->ok());
    const ToolRun run = discover_via(*host, {"--via", c.destination});
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(testbed::lines(run.out),
              std::vector<std::string>{testbed::device_line(near[0], "VX", "N1", "none")});
  }
}

TEST_F(Via, AnInventoryIsCheckedAcrossBothLinks) {
  add_far_and_near();
  if (HasFatalFailure()) return;
  const std::unique_ptr<SshHost> host = ssh_host();
  ASSERT_TRUE(host->ok());
  const std::string plan = host->folder() + "/plan.txt";
  run_in("tool", "printf \"F1\\nN1\\n\" > " + plan);
  const ToolRun run = discover_via(*host, {"--via", "gw", "--inventory", plan, "--json"});
  EXPECT_EQ(run.code, 0) << run.err;
  std::size_t expected = 0;
  for (const nlohmann::json& object : objects(run.out))
    expected += object["inventory"] == "expected" ? 1u : 0u;
  EXPECT_EQ(expected, 2u) << run.out;
}

}  // namespace

namespace {

// A dropped connection under a watch is said, tried again, and leaves no far run behind; the host's
// devices are not turned gone by the drop alone, since the next far run answers for them in time.
TEST_F(Via, AWatchSaysADropReconnectsAndKeepsTheDevices) {
  const std::vector<std::string> far =
      add_device("far", "1", {"--model", "VX", "--serial", "F1", "--boot-state", "none"});
  ASSERT_FALSE(far.empty());
  const std::unique_ptr<SshHost> host = ssh_host();
  ASSERT_TRUE(host->ok());
  const std::unique_ptr<ChildProcess> tool =
      start_via(*host, {"--via", "gw", "--watch", "--json", "--interval", "3"});
  ASSERT_TRUE(tool->wait_for("\"serial_number\":\"F1\"", 15s)) << tool->err();
  ASSERT_EQ(host->pids_running("vantrel-discover").size(), 1u);
  const pid_t first = host->pids_running("vantrel-discover")[0];

  host->drop_connections();
  ASSERT_TRUE(tool->wait_for("gw: the connection was lost", 10s, true)) << tool->err();
  EXPECT_TRUE(tool->wait_for("trying again in 1 s", 1s, true)) << tool->err();
  // The far run of the dropped connection ended with its input; the next one runs in its place.
  bool replaced = false;
  for (int i = 0; i < 200 && !replaced; ++i) {
    const std::vector<pid_t> now = host->pids_running("vantrel-discover");
    replaced = now.size() == 1 && now[0] != first;
    if (!replaced) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(replaced) << "the far run of the dropped connection is still there, or none took its place";
  std::this_thread::sleep_for(7s);  // two rounds
  tool->signal(SIGINT);
  EXPECT_EQ(tool->wait(10s), 0) << tool->err();
  EXPECT_EQ(tool->out().find("\"gone\":true"), std::string::npos) << tool->out();
  expect_no_far_run_left(*host);
}

// What a far side sends is untrusted: only answers that decode as a device's own reply are listed, each
// line at most as long as the longest answer, and output without end holds no more than one line.
TEST_F(Via, AFakeFarSideListsNothingThatIsNotADevice) {
  const std::string hello = "echo '{\"vantrel_far\":1}'; echo '{\"round\":1}'; ";
  const std::string answer =
      R"(echo '{"from":"10.77.1.50","interface":2,"reply":"{\"model\":\"VX\",\"serial_number\":\"OK1\"}"}'; )";
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> listed;  // serial numbers
    std::string says;
  };
  const std::vector<Case> cases = {
      {"not JSON",
       hello + "echo 'hello there'; " + answer + "sleep 1",
       {"OK1"},
       "the first: \"hello there\""},
      {"too long",
       hello + "head -c 20000 /dev/zero | tr '\\\\0' x; echo; " + answer + "sleep 1",
       {"OK1"},
       "lines that are not vantrel-discover's were not listed"},
      {"forged line in a model",
       hello +
           R"(echo '{"from":"10.77.1.51","reply":"{\"model\":\"A\\n10.9.9.9, Model: B\",\"serial_number\":\"F2\"}"}'; sleep 1)",
       {"F2"},
       ""},
      {"a reply that is no device's",
       hello + R"(echo '{"from":"10.77.1.52","reply":"{\"model\":\"\"}"}'; sleep 1)",
       {},
       "were not listed"},
      {"a sender that is no address",
       hello +
           R"(echo '{"from":"gw; rm -rf /","reply":"{\"model\":\"M\",\"serial_number\":\"S\"}"}'; sleep 1)",
       {},
       "were not listed"},
      {"output without end", hello + "cat /dev/zero", {}, "were not listed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SshHostOptions options;
    options.forced_command = c.command;
    const std::unique_ptr<SshHost> host = ssh_host(options);
    ASSERT_TRUE(host->ok());
    const ToolRun run = discover_via(*host, {"--via", "gw", "--no-local", "--json", "--timeout", "2"});
    std::vector<std::string> serials;
    for (const nlohmann::json& object : objects(run.out))
      serials.push_back(object.value("serial_number", "?"));
    EXPECT_EQ(serials, c.listed) << run.out << run.err;
    if (!c.says.empty()) {
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_LT(run.took, 15s);
  }
}

}  // namespace
