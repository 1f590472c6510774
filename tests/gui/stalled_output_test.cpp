// The window with a standard output that nobody reads, while a simulator's thousands of devices answer:
// far more "read" lines than a pipe holds. The window keeps listing, its status line says how many lines
// were dropped, and it ends promptly. In-process, where the status line can be read, and as the program
// itself, where the end of the process shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>

#include "bed_test.h"
#include "child_process.h"
#include "main_window.h"
#include "netbed.h"
#include "pump.h"
#include "raw_pipe.h"
#include "vantrel/discovery_session.h"
#include "vantrel/unblocked_output.h"
#include "window_model.h"

namespace {

using namespace std::chrono_literals;

// Some 120 bytes of "read" line each: about 600 KB, past a pipe's 64 KiB and the 256 KiB that a stalled
// stream keeps. A thousand at once fill the pipe; the rest, a millisecond apart, still come once the
// stream has taken nothing for a second and counts as stalled.
constexpr int kDevices = 5000;
const std::vector<std::string> kSimulator = {
    "--count", std::to_string(kDevices), "--serial", "U", "--at-once", "1000", "--spacing-ms", "1"};

// As main builds the window, its output on pipes: standard output stalled, standard error read.
struct UnreadWindow {
  UnreadWindow(platform::RawFile out, platform::RawFile err) : output("vantrel-discovery", out, err) {
    window.show();
    QApplication::processEvents();
  }
  std::string status_line() const { return window.statusLine()->fullText().toStdString(); }

  diag::UnblockedOutput output;
  DiscoverySession session{{{}, "this window"}};
  WindowModel model{session, [this] { return output.dropped(); }};
  MainWindow window{model, session};
};

class StalledOutput : public testbed::BedTest {
 protected:
  void SetUp() override {
    if (!set_up_bed(1)) return;
    ASSERT_EQ(add_device("dev", "0", kSimulator).size(), 1u);
  }
  void TearDown() override { tear_down_bed(); }
};

TEST_F(StalledOutput, TheWindowListsEveryDeviceAndItsStatusLineCountsTheDroppedLines) {
  enter("tool");
  if (stopped()) return;
  testbed::RawPipe out;
  testbed::RawPipe err;
  ASSERT_TRUE(out.ok() && err.ok());
  err.drain();
  auto ui = std::make_unique<UnreadWindow>(out.writing(), err.writing());
  ui->window.startDiscovery();  // its first probe brings the simulator's burst
  EXPECT_TRUE(pump_until([&] { return ui->model.list().size() == kDevices; }, 20000))
      << ui->model.list().size() << " listed; " << ui->status_line();
  const std::uint64_t dropped = ui->output.dropped().out;
  EXPECT_GT(dropped, 0u);
  EXPECT_NE(ui->status_line().find("5,000 devices"), std::string::npos) << ui->status_line();
  EXPECT_NE(
      ui->status_line().find(with_thousands(dropped) + " lines of standard output dropped: nobody reads it."),
      std::string::npos)
      << ui->status_line();

  const auto closing = std::chrono::steady_clock::now();
  ui->window.close();
  ui->session.stop();  // nothing prints from here on
  const std::uint64_t total = ui->output.dropped().out;
  ui.reset();  // the output gives up on the stalled stream after its bounded wait
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s);
  const std::string told = err.close_writing();
  // One notice as the drops began (with those of the batch that began them), one at the end.
  const std::regex notice("vantrel-discovery: [0-9,]+ lines? of standard output dropped: nobody reads it\n");
  const std::string last =
      "vantrel-discovery: " + with_thousands(total) + " lines of standard output dropped: nobody reads it\n";
  const std::size_t first_end = told.find('\n') + 1;
  EXPECT_TRUE(std::regex_match(told.substr(0, first_end), notice)) << told;
  EXPECT_EQ(told.substr(first_end), last) << told;
  out.abandon_writing();  // the standard output's writer may still be blocked on it
}

TEST_F(StalledOutput, TheProgramTellsOfTheDroppedLinesAndEndsPromptlyWhenTerminated) {
  testbed::RawPipe out;
  ASSERT_TRUE(out.ok());
  testbed::ChildProcess tool(
      bed_->in("tool", {"env", "QT_QPA_PLATFORM=offscreen", testbed::bin("vantrel-discovery")}), {},
      out.writing());
  out.close_writing();  // the child holds it; this side holds the read end and never reads
  EXPECT_TRUE(tool.wait_for("lines of standard output dropped: nobody reads it", 20s, true)) << tool.err();
  const auto asked = std::chrono::steady_clock::now();
  tool.signal(SIGTERM);
  EXPECT_EQ(tool.wait(5s), 0) << tool.err();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
}

}  // namespace
