// vantrel-discovery.exe, the Windows window, under Wine against simulated devices in a namespace bed.
// window_driver.exe finds it by its title and drives it through the Win32 API (placement, layout, the
// devices listed, Ctrl+C, Ctrl+A, the right-click menu, Refresh, F5, close); this side checks the driver's
// verdict, the lines it read from the list, the window's diagnostics and the icon on its X window. The
// driver also holds the clipboard while the window copies: briefly (the copy must land) and for good (the
// window must say in a message box that it gave up). With a find it also checks the list as a view
// (find, sort, the problem marks) and the files saved through the save dialog. Needs root, Wine, Xvfb and the
// Windows build's programs; skips with the reason otherwise.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bed_test.h"
#include "child_process.h"
#include "netbed.h"
#include "test_peer.h"
#include "test_text.h"
#include "vantrel/product.h"

namespace {

using namespace std::chrono_literals;
using testbed::device_line;
using testbed::lines;

const std::string kWindowsBin = VANTREL_WINDOWS_BIN_DIR;
const std::string kWineRun = std::string(VANTREL_SOURCE_DIR) + "/tests/windows/wine-run.sh";
constexpr auto kWineRunTime = 240s;  // a first run also makes the Wine prefix template

// Wine's drive Z: is the Unix root.
std::string windows_path(const std::string& unix_path) {
  std::string path = "Z:" + unix_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

bool have_program(const std::string& name) {
  return testbed::run_shell("command -v " + name + " >/dev/null 2>&1") == 0;
}

// Empty when everything the test needs is here; otherwise what is missing.
std::string missing_pieces() {
  if (::access("/usr/lib/wine/wine64", X_OK) != 0) return "needs Wine (/usr/lib/wine/wine64)";
  if (!have_program("Xvfb")) return "needs Xvfb";
  for (const char* exe : {"vantrel-discovery.exe", "window_driver.exe"}) {
    if (::access((kWindowsBin + "/" + exe).c_str(), R_OK) != 0) {
      return std::string("no ") + exe + " in " + kWindowsBin + ": build the windows preset first";
    }
  }
  return {};
}

// A virtual X screen of 2400x1200 (the window takes a quarter, 600x300) on a display number Xvfb picks
// itself, so that tests running side by side never collide.
class VirtualScreen {
 public:
  VirtualScreen() : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "2400x1200x24", "-nolisten", "tcp"}) {
    if (server_.wait_for("\n", 10s)) display_ = ":" + lines(server_.out()).front();
  }
  ~VirtualScreen() {
    server_.signal(SIGTERM);  // lets it remove its lock file and socket
    server_.wait(5s);
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

  // True once the window titled `title` shows an icon on this screen (_NET_WM_ICON, set from the window
  // class's icon).
  bool window_has_icon(const std::string& title) const {
    const std::string probe =
        "xprop -display " + display_ + " -name '" + title + "' _NET_WM_ICON 2>/dev/null";
    return testbed::shell_output(probe + " | head -c 200").find("Icon (") != std::string::npos;
  }

 private:
  testbed::ChildProcess server_;
  std::string display_;
};

struct DriverRun {
  int exit_code = -1;
  std::string out;  // the lines read from the list
  std::string err;  // the driver's steps and verdict
  std::string tool_out;
  std::string tool_err;
  bool icon_seen = false;
};

class WineWindow : public testbed::BedTest {
 protected:
  void SetUp() override {
    if (!set_up_bed(2)) return;
    if (const std::string why = missing_pieces(); !why.empty()) GTEST_SKIP() << why;
    screen_ = std::make_unique<VirtualScreen>();
    ASSERT_TRUE(screen_->ok()) << "Xvfb did not start";
    ASSERT_TRUE(display_answers_in_tool_namespace()) << x_server_state();
    std::string dir = (std::filesystem::temp_directory_path() / "vantrel-wine-window.XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Wine reaches the X server from the tool namespace by the socket file alone (the abstract socket
  // is the root namespace's). Readiness: an X client there gets an answer, within 10 s.
  bool display_answers_in_tool_namespace() const {
    for (int attempt = 0; attempt < 100; ++attempt) {
      testbed::ChildProcess probe(bed_->in("tool", {"xdpyinfo", "-display", screen_->display()}));
      if (probe.wait(5s) == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // For a failure message: can X clients reach the display, and is its socket file there.
  std::string x_server_state() const {
    const std::vector<std::string> probe = {"xdpyinfo", "-display", screen_->display()};
    const auto verdict = [](const std::vector<std::string>& argv) {
      std::string command;
      for (const std::string& word : argv) command += word + " ";
      return testbed::shell_output(command + ">/dev/null 2>&1 && echo answers || echo is silent");
    };
    return "X display " + screen_->display() + " from the tool namespace " +
           verdict(bed_->in("tool", probe)) + "; from the root namespace " + verdict(probe) +
           "; socket file: " +
           testbed::shell_output("ls -l /tmp/.X11-unix/X" + screen_->display().substr(1) + " 2>&1");
  }

  // The driver against the window under Wine in the tool namespace, expecting `devices` listed and the
  // status line to come to hold `status` (ASCII: the driver's arguments pass a C locale); `more`: the
  // driver's further options.
  DriverRun drive(std::size_t devices, const std::string& status, const std::vector<std::string>& more = {}) {
    const std::string tool_out = dir_ + "/tool.out";
    const std::string tool_err = dir_ + "/tool.err";
    // LC_ALL=C: Wine's ANSI code page follows the Unix locale; a single-byte one, as on a Western
    // Windows, makes a conversion that is not from UTF-8 show in the lines.
    std::vector<std::string> command = {"env",
                                        "DISPLAY=" + screen_->display(),
                                        "LC_ALL=C",
                                        kWineRun,
                                        "--here",
                                        kWindowsBin + "/window_driver.exe",
                                        windows_path(kWindowsBin + "/vantrel-discovery.exe"),
                                        std::to_string(devices),
                                        "--tool-stdout",
                                        windows_path(tool_out),
                                        "--tool-stderr",
                                        windows_path(tool_err),
                                        "--status",
                                        status};
    command.insert(command.end(), more.begin(), more.end());
    testbed::ChildProcess driver(bed_->in("tool", command));
    DriverRun run;
    const bool look_for_icon = have_program("xprop");
    const auto deadline = std::chrono::steady_clock::now() + kWineRunTime;
    while (driver.running() && std::chrono::steady_clock::now() < deadline) {
      if (look_for_icon && !run.icon_seen) run.icon_seen = screen_->window_has_icon(VANTREL_WINDOW_TITLE);
      std::this_thread::sleep_for(100ms);
    }
    if (!look_for_icon)
      std::printf("note: xprop (x11-utils) is not installed; the window icon is not checked\n");
    run.icon_seen = run.icon_seen || !look_for_icon;
    run.exit_code = driver.wait(1s);
    run.out = driver.out();
    run.err = driver.err();
    run.tool_out = slurp(tool_out);
    run.tool_err = slurp(tool_err);
    return run;
  }

  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Every check on a run that should have listed exactly `wanted`, in any order.
  static void expect_listed(const DriverRun& run, std::vector<std::string> wanted) {
    EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stderr:\n" << run.tool_err;
    EXPECT_NE(run.err.find("window_driver: PASS"), std::string::npos) << run.err;
    std::vector<std::string> shown = lines(run.out);
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(shown, wanted);
    for (const std::string& line : wanted) {
      EXPECT_NE(run.tool_out.find(" bytes from " + line + ": "), std::string::npos)
          << "no read line for " << line << " in the window's stdout:\n"
          << run.tool_out.substr(0, 4000);
    }
    // The driver holds the clipboard until the window gives up one copy (ERROR_ACCESS_DENIED), once per
    // run; nothing else. The C runtime writes text mode: CRLF.
    EXPECT_EQ(run.tool_err, "Copy: clipboard not written: error 5\r\n");
    EXPECT_TRUE(run.icon_seen) << "the window showed no icon on its X window";
  }

  // The driver's timing steps ("sort by address of 3 lines: 0.4 ms"), for the test's output.
  static void print_timings(const DriverRun& run) {
    for (const std::string& line : lines(run.err)) {
      if (line.find(" ms") != std::string::npos &&
          (line.find("re-filter") != std::string::npos || line.find("sort by") != std::string::npos))
        std::printf("%s\n", line.c_str());
    }
  }

  std::unique_ptr<VirtualScreen> screen_;
  std::string dir_;
};

// A shell command's output, checked to have run.
std::string output_of(const std::string& command) {
  return testbed::shell_output(command + " 2>&1");
}

// The numeric order of dotted addresses.
bool before_by_address(const std::string& a, const std::string& b) {
  in_addr x{};
  in_addr y{};
  ::inet_pton(AF_INET, a.c_str(), &x);
  ::inet_pton(AF_INET, b.c_str(), &y);
  return ntohl(x.s_addr) < ntohl(y.s_addr);
}

// Devices on both segments: one answering late (so that Refresh's empty list can be seen), one answering
// to the group, models and serials beyond ASCII (the list shows UTF-8 converted to UTF-16 and back).
TEST_F(WineWindow, ListsDevicesOfBothSegmentsCopiesRefreshesAndClosesWithZero) {
  const auto press =
      add_device("press", "0", {"--model", "VX-100", "--serial", "A1B2C3", "--boot-state", "on"});
  const auto camera = add_device(
      "camera", "0",
      {"--model", "VX-220 Camera", "--serial", "CAM-0042", "--boot-state", "off", "--delay-ms", "300"});
  const auto sensor = add_device(
      "sensor", "1",
      {"--model", "Capteur café", "--serial", "日本-7", "--boot-state", "none", "--reply-to", "group"});
  ASSERT_FALSE(HasFailure());

  const DriverRun run = drive(3, "Probed 2 interfaces at ",
                              {"--find", "cam-0042", "--found", "1", "--save", windows_path(dir_)});
  expect_listed(run, {device_line(press[0], "VX-100", "A1B2C3", "on"),
                      device_line(camera[0], "VX-220 Camera", "CAM-0042", "off"),
                      device_line(sensor[0], "Capteur café", "日本-7", "none")});
  print_timings(run);
  EXPECT_NE(run.err.find("window_driver: status line: 1 of 3 devices"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("window_driver: Esc closed the find"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("window_driver: marks "), std::string::npos) << "nothing here has a problem";

  // Saved while sorted by address: every device, as JSON, in address order.
  std::vector<std::string> by_address = {press[0], camera[0], sensor[0]};
  std::stable_sort(by_address.begin(), by_address.end(), before_by_address);
  std::string addresses;
  for (const std::string& address : by_address) addresses += address + "\n";
  EXPECT_EQ(output_of("jq -r '.[].address' " + dir_ + "/list.json"), addresses);
  EXPECT_EQ(output_of("jq -r '.[].serial_number' " + dir_ + "/list.json | sort"),
            "A1B2C3\nCAM-0042\n日本-7\n");
  // Saved while the find was open: the one line it showed, as RFC 4180 CSV.
  EXPECT_EQ(output_of("python3 -c 'import csv, sys\n"
                      "rows = list(csv.DictReader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))\n"
                      "for row in rows: print(row[\"address\"], row[\"model\"], row[\"serial_number\"])' " +
                      dir_ + "/list.csv"),
            camera[0] + " VX-220 Camera CAM-0042\n");
  // Named without an extension: the dialog's first type, plain lines (after a Refresh: in any order).
  std::vector<std::string> saved = lines(slurp(dir_ + "/list.txt"));
  std::vector<std::string> shown = lines(run.out);
  std::sort(saved.begin(), saved.end());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(saved, shown);
  // Whether the empty list is caught between the press and the first answer depends on timing; the
  // driver proves the emptying by the old lines' selection instead.
  EXPECT_NE(run.err.find("Refresh button: emptied"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("F5: emptied"), std::string::npos) << run.err;
  // "list" typed again while list.txt is there: asked first (by the dialog or, failing that, the window).
  std::size_t asked = 0;
  for (const std::string& line : lines(run.err)) {
    if (line.find(" before replacing list.txt ") == std::string::npos) continue;
    std::printf("%s\n", line.c_str());
    ++asked;
  }
  EXPECT_EQ(asked, 2u) << "answered No, then Yes:\n" << run.err;
}

// Far hosts added through the window's dialog, with a stand-in ssh.exe (Wine cannot run the system's
// ssh): the far device is listed "via gw" and copies as its bare line; a destination ssh would misread is
// refused in the dialog; a host that refuses the key is said on the status line, naming it, while gw's
// device stays. Told it is on a screen of twice the scale, the dialog takes the place suggested and its
// font and measures follow; back at 96 dpi it is as it was.
TEST_F(WineWindow, FarHostsAddedThroughTheDialogListTheirDevicesAndSayTheirFailures) {
  for (const char* exe : {"hosts_driver.exe", "ssh.exe"}) {
    if (::access((kWindowsBin + "/" + exe).c_str(), R_OK) != 0)
      GTEST_SKIP() << "no " << exe << " in " << kWindowsBin;
  }
  const std::vector<std::string> command = {"env",
                                            "DISPLAY=" + screen_->display(),
                                            "LC_ALL=C",
                                            "VANTREL_SSH=" + windows_path(kWindowsBin + "/ssh.exe"),
                                            kWineRun,
                                            "--here",
                                            kWindowsBin + "/hosts_driver.exe",
                                            "--dpi",
                                            "192",
                                            windows_path(kWindowsBin + "/vantrel-discovery.exe"),
                                            "1 via gw|refused: the login was refused",
                                            "-oProxyCommand=x",
                                            "gw",
                                            "refused"};
  testbed::ChildProcess driver(bed_->in("tool", command));
  const int code = driver.wait(kWineRunTime);
  const std::string out = driver.out();
  EXPECT_EQ(code, 0) << driver.err() << out;
  EXPECT_NE(driver.err().find("hosts_driver: at 192 dpi: "), std::string::npos) << driver.err();
  EXPECT_NE(driver.err().find("hosts_driver: back at 96 dpi as it was"), std::string::npos) << driver.err();
  const std::string line = device_line("10.77.1.11", "VX", "F1", "none");
  EXPECT_NE(out.find("line " + line + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("copied " + line + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("refusal Not added: \"-oProxyCommand=x\" would pass for an option of ssh"),
            std::string::npos)
      << out;
  // gw's device is counted beside the host that refused the key.
  const std::size_t status = out.find("status ");
  ASSERT_NE(status, std::string::npos) << out;
  const std::string said = out.substr(status, out.find('\n', status) - status);
  EXPECT_NE(said.find("1 device (1 via gw)"), std::string::npos) << said;
  EXPECT_NE(said.find("refused: the login was refused"), std::string::npos) << said;
}

// A device whose model holds a line feed and a forged device line, beside a normal one: the list shows it
// as one escaped line, Copy and Copy all give the list's lines (the driver compares them), the find finds
// it by its escape, and the saved .txt holds two lines.
TEST_F(WineWindow, AForgedLineInAModelStaysInItsDevicesLine) {
  const auto forged = add_device(
      "forged", "0", {"--model", testbed::kForgedModel, "--serial", "F-1", "--boot-state", "none"});
  const auto normal =
      add_device("normal", "0", {"--model", "VX-100", "--serial", "N-1", "--boot-state", "on"});
  ASSERT_FALSE(HasFailure());

  const DriverRun run = drive(2, "Probed 2 interfaces at ",
                              {"--find", "\\x0a10.77.0.99", "--found", "1", "--save", windows_path(dir_)});
  const std::string forged_line = device_line(forged[0], testbed::kForgedModelShown, "F-1", "none");
  expect_listed(run, {forged_line, device_line(normal[0], "VX-100", "N-1", "on")});
  std::vector<std::string> saved = lines(slurp(dir_ + "/list.txt"));
  std::vector<std::string> shown = lines(run.out);
  std::sort(saved.begin(), saved.end());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(saved, shown);
  EXPECT_EQ(output_of("jq -c '[.[].model] | sort' " + dir_ + "/list.json"),
            "[\"VX-100\",\"X\\n10.77.0.99, Model: FAKE, Serial Number: F00\"]\n")
      << "JSON keeps the exact model";
}

// More replies than the window lists in one pass: it must come back for the rest until all are shown.
TEST_F(WineWindow, BurstOfFiveThousandIsListedWhole) {
  constexpr int kDevices = 5000;
  const auto burst = add_device("burst", "0", {"--count", std::to_string(kDevices), "--serial", "B"});
  ASSERT_FALSE(HasFailure());

  std::vector<std::string> wanted;
  for (int i = 1; i <= kDevices; ++i) {
    const std::string number = std::to_string(i);
    wanted.push_back(device_line(burst[0], "VX-100", "B-" + std::string(5 - number.size(), '0') + number));
  }
  const DriverRun run = drive(kDevices, "Probed 2 interfaces at ");
  expect_listed(run, wanted);
  EXPECT_NE(run.err.find("window_driver: status line: 5,000 devices"), std::string::npos) << run.err;
}

// With a standard output nobody reads (a pipe the driver holds unread), 5,000 "read" lines are far more
// than the pipe takes: the window still lists every device, its status line counts the dropped lines,
// standard error says so, and closing it ends the process promptly. A thousand replies at once fill the
// pipe; the rest, a millisecond apart, still come once the stream counts as stalled.
TEST_F(WineWindow, AStandardOutputNobodyReadsDropsLinesAndStopsNothing) {
  constexpr int kDevices = 5000;
  add_device(
      "burst", "0",
      {"--count", std::to_string(kDevices), "--serial", "B", "--at-once", "1000", "--spacing-ms", "1"});
  ASSERT_FALSE(HasFailure());

  const DriverRun run = drive(kDevices, "lines of standard output dropped: nobody reads it.",
                              {"--tool-stdout", "unread", "--only", "close"});
  EXPECT_EQ(run.exit_code, 0) << "driver:\n"
                              << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 4000))
                              << "\nwindow's stderr:\n"
                              << run.tool_err;
  EXPECT_EQ(lines(run.out).size(), static_cast<std::size_t>(kDevices));
  EXPECT_NE(run.err.find("window_driver: status line: 5,000 devices"), std::string::npos) << run.err;
  EXPECT_NE(run.tool_err.find(" lines of standard output dropped: nobody reads it\r\n"), std::string::npos)
      << run.tool_err;
  for (const std::string& line : lines(run.err))
    if (line.find("closed: the process ended in") != std::string::npos) std::printf("%s\n", line.c_str());
}

// A big list as a view: a find narrows 10,000 lines to one and a sort orders them; the driver says how
// long each took under Wine. (Copying a big list is the 5,000 burst's.) The simulator answers every
// serial number from one address: every line is marked as an address conflict.
TEST_F(WineWindow, TenThousandAreFoundAndSorted) {
  constexpr int kDevices = 10000;
  const auto burst = add_device("burst", "0", {"--count", std::to_string(kDevices), "--serial", "B"});
  ASSERT_FALSE(HasFailure());

  const DriverRun run =
      drive(kDevices, "Probed 2 interfaces at ", {"--find", "B-04242", "--found", "1", "--only", "views"});
  EXPECT_EQ(run.exit_code, 0) << "driver:\n"
                              << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 4000))
                              << "\nwindow's stderr:\n"
                              << run.tool_err;
  EXPECT_NE(run.err.find("window_driver: status line: 1 of 10,000 devices"), std::string::npos)
      << run.err.substr(0, 4000);
  std::size_t conflicts = 0;
  for (const std::string& line : lines(run.err)) {
    if (line.rfind("window_driver: marks 2 ", 0) == 0) ++conflicts;
  }
  EXPECT_EQ(conflicts, static_cast<std::size_t>(kDevices));
  print_timings(run);
}

// A plan of 10,000 devices over 10,000 lines (B-00001 to B-10000): 9,000 of them answer, 1,000 are missing,
// 1,000 answer outside the plan. The window's own figure for opening it, and each find keystroke, for the
// benchmark.
TEST_F(WineWindow, TenThousandPlannedOpenAndAreFound) {
  constexpr int kDevices = 10000;
  add_device("burst", "0", {"--count", std::to_string(kDevices), "--serial", "B"});
  ASSERT_FALSE(HasFailure());
  const std::string plan = dir_ + "/plan.txt";
  {
    std::ofstream out(plan);
    char serial[16];
    for (int i = 1; i <= 9000; ++i)
      out << (std::snprintf(serial, sizeof serial, "B-%05d", i), serial) << "\n";
    for (int i = 0; i < 1000; ++i) out << (std::snprintf(serial, sizeof serial, "M-%05d", i), serial) << "\n";
  }
  const DriverRun run = drive(
      kDevices, "Probed 2 interfaces at ",
      {"--inventory", windows_path(plan), "--planned", "9,000 of 10,000 planned", "--plan-find", "B-0424"});
  EXPECT_EQ(run.exit_code, 0) << "driver:\n"
                              << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 4000))
                              << "\nwindow's stderr:\n"
                              << run.tool_err.substr(0, 4000);
  for (const std::string& line : lines(run.tool_err))
    if (line.rfind("Open inventory: ", 0) == 0) std::printf("%s\n", line.c_str());
  for (const std::string& line : lines(run.err))
    if (line.find("plan find keystroke") != std::string::npos) std::printf("%s\n", line.c_str());
}

// Devices a technician must deal with: one left at another site's address and two on one address. Their
// lines carry the marks (both of the pair), the others none.
TEST_F(WineWindow, MarksTheStrayDeviceAndBothOfAnAddressConflict) {
  const std::string good = add_problem_devices();
  ASSERT_FALSE(HasFailure());

  const DriverRun run = drive(4, "Probed 2 interfaces at ", {"--find", "twin", "--found", "2"});
  const std::string stray = device_line("192.168.1.50", "VX", "STRAY", "none");
  const std::string twin_a = device_line("10.77.0.50", "VX", "TWIN-A", "none");
  const std::string twin_b = device_line("10.77.0.50", "VX", "TWIN-B", "none");
  expect_listed(run, {stray, twin_a, twin_b, device_line(good, "VX", "GOOD", "none")});
  std::vector<std::string> marks;
  for (const std::string& line : lines(run.err))
    if (line.rfind("window_driver: marks ", 0) == 0) marks.push_back(line.substr(21, line.find('\r') - 21));
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks, (std::vector<std::string>{"1 " + stray, "2 " + twin_a, "2 " + twin_b})) << run.err;
  EXPECT_NE(run.err.find("window_driver: status line: 2 of 4 devices"), std::string::npos) << run.err;
}

// The window's discovery socket closed under it (the driver closes its handle in the window's process):
// the status line says that receiving stopped, with the code, and Refresh lists the device again.
TEST_F(WineWindow, AReceiveThatFailsForGoodIsSaidAndRefreshStartsDiscoveryAgain) {
  const auto device = add_device("dev", "0", {"--model", "VX", "--serial", "S1", "--boot-state", "none"});
  ASSERT_FALSE(HasFailure());
  const DriverRun run = drive(1, "Probed 2 interfaces at ",
                              {"--stop-receiving", "Discovery stopped: Receiving on UDP port 5556 failed ("});
  EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stdout:\n" << run.tool_out;
  EXPECT_EQ(lines(run.out), std::vector<std::string>{device_line(device[0], "VX", "S1", "none")});
  EXPECT_NE(run.err.find("error 10038): press Refresh to start discovery again."), std::string::npos)
      << run.err;  // WSAENOTSOCK
  EXPECT_NE(run.tool_out.find("recvfrom() failed with error code 10038"), std::string::npos) << run.tool_out;
}

// Keep watching (Ctrl+K) with probe rounds of a second (VANTREL_WATCH_PERIOD_MS, for tests): "flaky"
// answers three probes, misses three, and so on. Its line stays, marked gone, and comes back normal.
TEST_F(WineWindow, KeepWatchingShowsADeviceGoneAndBack) {
  const auto steady =
      add_device("steady", "0", {"--model", "VX", "--serial", "STEADY", "--boot-state", "none"});
  const auto flaky = add_device(
      "flaky", "0",
      {"--model", "VX", "--serial", "FLAKY", "--boot-state", "none", "--count", "1", "--come-and-go", "3"});
  ASSERT_FALSE(HasFailure());
  setenv("VANTREL_WATCH_PERIOD_MS", "1000", 1);
  const DriverRun run =
      drive(2, "Probed 2 interfaces at ", {"--watch", "1 gone", "--watch-back", "2 answering"});
  unsetenv("VANTREL_WATCH_PERIOD_MS");
  EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stderr:\n" << run.tool_err;
  const std::string steady_line = device_line(steady[0], "VX", "STEADY", "none");
  const std::string flaky_line = device_line(flaky[0], "VX", "FLAKY", "none");
  std::vector<std::string> states;
  for (const std::string& line : lines(run.err))
    if (line.rfind("window_driver: state ", 0) == 0) states.push_back(line.substr(21, line.find('\r') - 21));
  ASSERT_EQ(states.size(), 4u) << run.err;
  std::sort(states.begin(), states.begin() + 2);
  std::sort(states.begin() + 2, states.end());
  const std::vector<std::string> gone = {"gone " + flaky_line, "normal " + steady_line};
  const std::vector<std::string> back = {"normal " + flaky_line, "normal " + steady_line};
  std::vector<std::string> wanted = gone;
  wanted.insert(wanted.end(), back.begin(), back.end());
  std::sort(wanted.begin(), wanted.begin() + 2);
  std::sort(wanted.begin() + 2, wanted.end());
  EXPECT_EQ(states, wanted) << run.err;
  EXPECT_NE(run.err.find("1 answering  \xC2\xB7  1 gone"), std::string::npos) << run.err;
}

// An inventory opened through Ctrl+O's dialog: a planned device answering, one at another address than
// planned, one outside the plan, one missing; each row's state as its item's data says, the .txt save
// holding the missing line, and Close inventory giving back the plain list.
TEST_F(WineWindow, OpensAnInventoryThroughItsDialogAndMarksTheList) {
  const auto gate_a =
      add_device("gate-a", "0", {"--model", "VX", "--serial", "GATE-A", "--boot-state", "none"});
  const auto gate_b =
      add_device("gate-b", "0", {"--model", "VX", "--serial", "GATE-B", "--boot-state", "none"});
  const auto stray = add_device("stray", "0", {"--model", "VX", "--serial", "STRAY", "--boot-state", "none"});
  ASSERT_FALSE(HasFailure());
  const std::string plan = dir_ + "/plan.csv";
  std::ofstream(plan) << "serial_number,address,label\ngate-a,,Gate A\nGATE-B,10.99.0.1,Gate B\n"
                         "GATE-C,10.99.0.3,Gate C\n";
  // A number beyond a double's range anywhere in a JSON plan: refused naming its line, the window stays.
  const std::string overflow = dir_ + "/overflow.json";
  std::ofstream(overflow)
      << "[\n{\"serial_number\": \"GATE-A\"},\n{\"serial_number\": \"A\", \"x\": 1e400}\n]\n";
  const DriverRun run = drive(3, "Probed 2 interfaces at ",
                              {"--inventory", windows_path(plan), "--planned", "2 of 3 planned",
                               "--refused-plan", windows_path(overflow), "--save", windows_path(dir_)});
  EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stderr:\n" << run.tool_err;
  std::vector<std::string> states;
  for (const std::string& line : lines(run.out))
    if (line.rfind("inventory ", 0) == 0) states.push_back(line.substr(10));
  std::sort(states.begin(), states.end());
  const std::string a_line =
      device_line(gate_a[0], "VX", "GATE-A", "none") + "\texpected (Gate A), planned at any address";
  const std::string b_line =
      device_line(gate_b[0], "VX", "GATE-B", "none") + "\tmoved (Gate B), planned at 10.99.0.1";
  const std::string stray_line = device_line(stray[0], "VX", "STRAY", "none") + "\tunexpected";
  const std::string missing = "missing: GATE-C (Gate C), planned at 10.99.0.3";
  EXPECT_EQ(states, (std::vector<std::string>{"listed " + a_line, "missing " + missing, "moved " + b_line,
                                              "unexpected " + stray_line}))
      << run.out;
  EXPECT_NE(run.err.find("2 of 3 planned  \xC2\xB7  1 missing  \xC2\xB7  1 unexpected  \xC2\xB7  1 moved"),
            std::string::npos)
      << run.err;
  EXPECT_NE(
      run.out.find("refused plan: The inventory was not opened: line 3: not valid JSON: number overflow"),
      std::string::npos)
      << run.out;
  std::vector<std::string> saved = lines(slurp(dir_ + "/inventory.txt"));
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (std::vector<std::string>{a_line, b_line, stray_line, missing}));
}

// The status line read through the driver, in the situations it exists for, and the empty list's note
// saying the same problems in full, with no row in the list.
TEST_F(WineWindow, StatusLineSaysWhatIsWrong) {
  struct Case {
    const char* what;
    std::string status;
    std::string reason;  // the whole note, one paragraph per problem
  };
  const std::string no_answer =
      "No device has answered. Check that the devices are powered and on this network, and that Windows "
      "Defender Firewall lets UDP port 5556 in.";
  const std::string shared =
      "Another program is using UDP port 5556; devices' answers may reach it instead of this window.";
  const Case cases[] = {
      {"silent network", no_answer, no_answer},
      {"port held without sharing", "Discovery could not start: Cannot bind UDP port 5556 (", ""},
      {"another discoverer beside the window", shared, shared},
      {"a stateful input firewall drops the answers", no_answer, no_answer},  // last: its rules stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<testbed::ChildProcess> beside;
    int holder = -1;
    if (c.what == cases[1].what) {
      testbed::InsideNamespace inside(bed_->ns("tool"));
      ASSERT_TRUE(inside.ok());
      holder = testbed::hold_port_without_sharing(5556);
      ASSERT_GE(holder, 0);
    }
    if (c.what == cases[2].what) {
      beside = std::make_unique<testbed::ChildProcess>(
          bed_->in("tool", {testbed::bin("vantrel-discover"), "--watch", "--interval", "60", "-v"}));
      ASSERT_TRUE(beside->wait_for("Set sending interface to", 10s, true)) << beside->err();
    }
    if (c.what == cases[3].what) {
      ASSERT_FALSE(add_device("dev", "0", {"--model", "VX", "--serial", "S1"}).empty());
      run_in("tool",
             "iptables -P INPUT DROP && iptables -A INPUT -i lo -j ACCEPT && "
             "iptables -A INPUT -m conntrack --ctstate ESTABLISHED,RELATED -j ACCEPT");
    }
    const DriverRun run = drive(0, c.status, {"--reason", c.reason.empty() ? c.status : c.reason});
    if (holder >= 0) ::close(holder);
    EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stderr:\n" << run.tool_err;
    EXPECT_NE(run.err.find("window_driver: status line: No devices yet"), std::string::npos) << run.err;
    if (c.reason.empty()) {
      EXPECT_EQ(run.out.find(c.status), 0u) << run.out;
    } else {
      EXPECT_EQ(run.out, c.reason + "\n");
    }
  }
}

// A device that answers 8 s after the probe: the empty list says that nobody answered from the third
// second, and says nothing once the device is listed.
TEST_F(WineWindow, TheEmptyListsNoteGoesWhenADeviceAnswers) {
  const auto late = add_device(
      "late", "0", {"--model", "VX", "--serial", "LATE", "--boot-state", "none", "--delay-ms", "8000"});
  ASSERT_FALSE(HasFailure());
  const DriverRun run =
      drive(1, "Probed 2 interfaces at ", {"--reason", "No device has answered. ", "--only", "close"});
  EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stderr:\n" << run.tool_err;
  EXPECT_EQ(lines(run.out), std::vector<std::string>{device_line(late[0], "VX", "LATE", "none")});
  EXPECT_NE(run.err.find("window_driver: empty list says: No device has answered. "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("window_driver: the empty list's note went with the first rows"), std::string::npos)
      << run.err;
}

// What the empty list says on a silent network, in full.
const std::string kNoAnswer =
    "No device has answered. Check that the devices are powered and on this network, and that Windows "
    "Defender Firewall lets UDP port 5556 in.";

// A window so small that the note is taller than the list: it scrolls to its last line by its scroll bar,
// the keys and the wheel, and the list's focus outline does not show on it.
TEST_F(WineWindow, TheEmptyListsNoteScrollsToItsLastLineInASmallWindow) {
  const DriverRun run = drive(0, kNoAnswer, {"--reason", kNoAnswer, "--shrink-to", "240x160"});
  EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stderr:\n" << run.tool_err;
  for (const char* done :
       {"note scrolled by its scroll bar to its last line", "note scrolled by End and Home",
        "note scrolled by the wheel", "no focus outline over the note"})
    EXPECT_NE(run.err.find(std::string("window_driver: ") + done), std::string::npos) << run.err;
}

// Told by WM_DPICHANGED that it is on a screen of twice the scale (Wine never says so itself), the window
// takes the place Windows suggests and doubles its font and measures, the note's too; told 96 again, it is
// as it was.
TEST_F(WineWindow, FollowsTheScaleOfTheScreenItIsOn) {
  const DriverRun run = drive(0, kNoAnswer, {"--reason", kNoAnswer, "--dpi", "192"});
  EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stderr:\n" << run.tool_err;
  EXPECT_NE(run.err.find("window_driver: at 192 dpi: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("window_driver: back at 96 dpi as it was"), std::string::npos) << run.err;
}

// Probe times split where no probe came for kQuietGap: the probes of one key press each.
std::vector<std::size_t> probe_groups(const std::vector<std::chrono::steady_clock::time_point>& times) {
  constexpr auto kQuietGap = 700ms;
  std::vector<std::size_t> groups;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (i == 0 || times[i] - times[i - 1] >= kQuietGap) groups.push_back(0);
    ++groups.back();
  }
  return groups;
}

// F5 held down for a second (30 auto-repeats) probes once; each of two presses after it probes again. A
// device of the test's own answers every probe and notes when it came; the driver pauses between
// the presses, so that the probes of each press come as a group.
TEST_F(WineWindow, F5HeldDownProbesOnceAndEachPressAgain) {
  const std::vector<std::string> device = add_namespace("dev", "0");
  ASSERT_EQ(device.size(), 1u);
  testbed::TestPeer peer(bed_->ns("dev"));
  ASSERT_TRUE(peer.share_port() && peer.bind() && peer.join(device[0]));
  std::vector<std::chrono::steady_clock::time_point> probes;  // the answering thread's until it is joined
  std::atomic<bool> answering{true};
  std::thread answer([&] {
    while (answering) {
      if (peer.answer_probe("\x01{\"model\":\"VX\",\"serial_number\":\"F5\"}", 100ms))
        probes.push_back(std::chrono::steady_clock::now());
    }
  });
  const DriverRun run = drive(1, "Probed 2 interfaces at ", {"--only", "f5"});
  answering = false;
  answer.join();
  EXPECT_EQ(run.exit_code, 0) << "driver:\n" << run.err << "\nwindow's stderr:\n" << run.tool_err;
  EXPECT_NE(run.err.find("window_driver: F5 held with 30 repeats, then pressed twice"), std::string::npos)
      << run.err;
  const std::vector<std::size_t> groups = probe_groups(probes);
  std::printf("probes in groups: %s\n", testing::PrintToString(groups).c_str());
  ASSERT_GE(groups.size(), 4u) << "start, F5 held, two presses: " << testing::PrintToString(groups);
  const std::vector<std::size_t> last(groups.end() - 3, groups.end());
  EXPECT_EQ(last, std::vector<std::size_t>(3, last.back()))
      << "the probes of F5 held, and of each press after it: " << testing::PrintToString(groups);
}

// Without an X display Wine cannot make the window: one line saying so, exit code 1, and no listener
// started (nothing on standard output).
TEST(WineWindowStart, WithoutADisplaySaysSoAndExitsOne) {
  if (const std::string why = testbed::unavailable_reason() + missing_pieces(); !why.empty())
    GTEST_SKIP() << why;
  testbed::ChildProcess tool(
      {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", kWineRun, kWindowsBin + "/vantrel-discovery.exe"});
  EXPECT_EQ(tool.wait(kWineRunTime), 1) << tool.err();
  EXPECT_EQ(tool.err().rfind("vantrel-discovery: cannot create the window", 0), 0u) << tool.err();
  EXPECT_EQ(tool.out(), "");
}

}  // namespace
