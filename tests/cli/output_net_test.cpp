// What a discovery prints for real devices: the window's lines or JSON objects, each device once, and
// nothing but data on standard output.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "bed_test.h"
#include "test_text.h"

namespace {

using testbed::lines;
using namespace std::chrono_literals;

struct SimDevice {
  std::string name;
  std::string model;
  std::string serial;
  std::string boot;  // on, off or none
};

const SimDevice kDevices[] = {
    {"booted", "VX-200", "A-1", "on"},
    {"halted", "VX-100", "B-2", "off"},
    {"silent", "VX 50", "C 3", "none"},
};

// True when `line` has the shape of a device line.
bool looks_like_device_line(const std::string& line) {
  static const std::regex shape(
      R"(^\d{1,3}(\.\d{1,3}){3}, Model: .+, Serial Number: .+?(, Boot State:  (ON|OFF))?$)");
  return std::regex_match(line, shape);
}

class Output : public testbed::BedTest {
 protected:
  // One device per kDevices entry on segment 0; their addresses, in the same order.
  std::vector<std::string> add_all() {
    std::vector<std::string> addresses;
    for (const SimDevice& d : kDevices) {
      const std::vector<std::string> got =
          add_device(d.name, "0", {"--model", d.model, "--serial", d.serial, "--boot-state", d.boot});
      addresses.push_back(got.empty() ? "" : got.front());
    }
    return addresses;
  }
};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(Output, TextLinesAsTheWindowShowsThemAndLogLinesOnlyOnStandardError) {
  build(1);
  const std::vector<std::string> addresses = add_all();
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const SimDevice& d = kDevices[i];
    expected.push_back(testbed::device_line(addresses[i], d.model, d.serial, d.boot));
  }

  const testbed::ToolRun run = discover({"--timeout", "1.5", "-v"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(sorted(lines(run.out)), sorted(expected));
  for (const std::string& line : lines(run.out)) EXPECT_TRUE(looks_like_device_line(line)) << line;
  for (const std::string& line : expected) {
    EXPECT_NE(run.err.find(" bytes from " + line + ": \\x01{"), std::string::npos) << line << "\n" << run.err;
  }
  EXPECT_NE(run.err.find("Binding to [0.0.0.0]:5556"), std::string::npos) << "-v shows the socket steps";
  // The buffer the system granted (doubled, at least its default), and the losses at the end, as counts.
  int granted = 0;
  const std::size_t at = run.err.find("Receive buffer: ");
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_EQ(std::sscanf(run.err.c_str() + at, "Receive buffer: %d bytes", &granted), 1);
  EXPECT_GE(granted, 212992);
  EXPECT_NE(
      run.err.find("replies lost: 0 longer than 2048 bytes, 0 with the memory budget of 256 MiB used up, 0 "
                   "dropped by the system with the receive queue full\n"),
      std::string::npos)
      << run.err;
}

TEST_F(Output, JsonObjectPerDeviceWithBootStateTrueFalseOrNull) {
  build(1);
  const std::vector<std::string> addresses = add_all();
  std::vector<nlohmann::json> expected;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const SimDevice& d = kDevices[i];
    const nlohmann::json boot = d.boot == "none" ? nlohmann::json(nullptr) : nlohmann::json(d.boot == "on");
    expected.push_back({{"address", addresses[i]},
                        {"model", d.model},
                        {"serial_number", d.serial},
                        {"boot_state", boot},
                        {"interface", {{"name", "eth0"}, {"address", "10.77.0.1"}}},
                        {"problems", nlohmann::json::array()}});
  }

  const testbed::ToolRun run = discover({"--json", "--timeout", "1.5", "-v"});
  EXPECT_EQ(run.code, 0) << run.err;
  std::vector<nlohmann::json> got;
  for (const std::string& line : lines(run.out)) {
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(object.is_object()) << "not a JSON object on standard output: " << line;
    got.push_back(object);
  }
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(run.out.rfind("{\"address\":", 0), 0u) << "members keep their order: " << run.out;
}

// Through a pipe, a device whose model holds a line feed and a forged device line is still one line, as
// the window shows it; JSON keeps its exact model.
TEST_F(Output, AForgedLineInAModelStaysInItsDevicesLineThroughAPipe) {
  build(1);
  const std::vector<std::string> forged = add_device(
      "forged", "0", {"--model", testbed::kForgedModel, "--serial", "F-1", "--boot-state", "none"});
  const std::vector<std::string> normal = add_device("normal", "0", {"--model", "VX", "--serial", "N-1"});
  ASSERT_FALSE(HasFailure());

  const testbed::ToolRun run = discover({"--timeout", "1.5"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(sorted(lines(run.out)),
            sorted({testbed::device_line(forged[0], testbed::kForgedModelShown, "F-1", "none"),
                    testbed::device_line(normal[0], "VX", "N-1")}))
      << run.out;

  const testbed::ToolRun json = discover({"--json", "--timeout", "1.5"});
  EXPECT_EQ(json.code, 0) << json.err;
  std::vector<std::string> models;
  for (const std::string& line : lines(json.out))
    models.push_back(nlohmann::json::parse(line)["model"].get<std::string>());
  EXPECT_EQ(sorted(models), sorted({testbed::kForgedModel, "VX"}));
}

TEST_F(Output, SilentWithoutVerbose) {
  build(1);
  add_device("dev", "0", {"--model", "VX", "--serial", "S"});
  const testbed::ToolRun run = discover({"--timeout", "1"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "");
}

// A burst that arrives while the program is stopped overflows the socket's queue; what it then lists
// and what the system dropped make up the burst, and the loss is said without -v.
TEST_F(Output, LostRepliesAreSaidWithoutVerbose) {
  constexpr int kBurst = 30000;  // more than the largest receive buffer the program asks for holds
  build(1);
  ASSERT_FALSE(
      add_device("dev", "0", {"--count", std::to_string(kBurst), "--delay-ms", "500", "-v"}).empty());
  const std::unique_ptr<testbed::ChildProcess> tool = start_discover({"--timeout", "4"});
  ASSERT_TRUE(sim("dev").wait_for("probe from", 5s, true)) << sim("dev").err();
  tool->signal(SIGSTOP);
  std::this_thread::sleep_for(2s);  // the replies leave 0.5 s after the probe
  tool->signal(SIGCONT);
  EXPECT_EQ(tool->wait(10s), 0) << tool->err();

  unsigned long long dropped = 0;
  EXPECT_EQ(
      std::sscanf(
          tool->err().c_str(),
          "vantrel-discover: replies lost: 0 longer than 2048 bytes, 0 with the memory budget "
          "of 256 MiB used up, %llu dropped by the system with the receive queue full: some devices may "
          "be missing\n",
          &dropped),
      1)
      << tool->err();
  EXPECT_EQ(lines(tool->err()).size(), 1u) << tool->err();
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(lines(tool->out()).size() + dropped, static_cast<std::size_t>(kBurst));
}

// A reader that falls behind holds up only the writing: the socket is drained meanwhile, and every device
// of a stream that outgrows the receive buffer reaches the reader once it reads.
TEST_F(Output, AReaderThatFallsBehindCostsNoDevice) {
  constexpr std::size_t kStream = 30000;  // more than the largest receive buffer the program asks for holds
  build(1);
  ASSERT_FALSE(add_device("dev", "0", {"--count", std::to_string(kStream), "--jitter-ms", "2000"}).empty());
  // The reader takes nothing for 3 s, while the replies come over 2 s.
  testbed::ChildProcess run(
      bed_->in("tool", {"sh", "-c", testbed::bin("vantrel-discover") + " --timeout 4 | (sleep 3; cat)"}));
  EXPECT_EQ(run.wait(30s), 0) << run.err();
  EXPECT_EQ(lines(run.out()).size(), kStream);
  EXPECT_EQ(run.err(), "");
}

TEST_F(Output, EachDeviceLineOnceHoweverOftenItArrives) {
  const std::vector<std::string> sim = {"--model", "VX", "--serial", "DUP", "--boot-state", "none"};
  struct Case {
    const char* what;
    std::string segments;
    std::vector<std::string> extra_args;
    bool twin;          // a second, identical simulator behind the same address
    std::size_t lines;  // one per address the device answers from
  };
  const Case cases[] = {
      {"two simulators behind one address", "0", {}, true, 1},
      {"announcing besides answering", "0", {"--announce-every", "100"}, false, 1},
      {"one device on two segments: two addresses, two lines", "0,1", {}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build(2);
    std::vector<std::string> args = sim;
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const std::vector<std::string> addresses = add_device("dup", c.segments, args);
    ASSERT_EQ(addresses.size(), c.lines);
    if (c.twin) {
      ASSERT_TRUE(testbed::sim_ready(start_sim("dup", args)));
    }

    const testbed::ToolRun run = discover({"--timeout", "1.5", "-v"});
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> expected;
    for (const std::string& address : addresses) {
      expected.push_back(testbed::device_line(address, "VX", "DUP", "none"));
    }
    EXPECT_EQ(sorted(lines(run.out)), sorted(expected)) << run.err;
    stop_sims();
    bed_.reset();
  }
}

TEST_F(Output, ControlBytesEscapedOnATerminalAndThroughAPipe) {
  build(1);
  add_device("dev", "0", {"--model", "VX\x1b[2J", "--serial", "S\x07", "--boot-state", "none"});
  const testbed::ToolRun piped = discover({"--timeout", "1"});
  EXPECT_NE(piped.out.find("Model: VX\\x1B[2J, Serial Number: S\\x07\n"), std::string::npos) << piped.out;
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);

  // script(1) gives the tool a terminal as standard output.
  if (testbed::run_shell("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs script(1)";
  const std::string command =
      "ip netns exec " + bed_->ns("tool") + " " + testbed::bin("vantrel-discover") + " --timeout 1";
  testbed::ChildProcess tty({"script", "-q", "-e", "-c", command, "/dev/null"});
  EXPECT_EQ(tty.wait(20s), 0) << tty.err();
  EXPECT_NE(tty.out().find("Model: VX\\x1B[2J, Serial Number: S\\x07"), std::string::npos) << tty.out();
  EXPECT_EQ(tty.out().find('\x1b'), std::string::npos);
}

}  // namespace
