// The window's discovery and Refresh for real: the window's process sits in a namespace of its own,
// replies come from a peer namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "bed_test.h"
#include "child_process.h"
#include "diag_capture.h"
#include "netbed.h"
#include "pump.h"
#include "shown_lines.h"
#include "test_peer.h"
#include "window_under_test.h"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

// Builds a reply datagram: a leading 0x01 byte, then a JSON object. `boot` is spliced in unquoted,
// so "true" becomes a JSON boolean, e.g. reply("S1", "true") gives
// {"model":"VX","serial_number":"S1","boot_state":true} after the first byte.
std::string reply(const std::string& serial, const char* boot = nullptr) {
  std::string json = R"({"model":"VX","serial_number":")" + serial + "\"";
  if (boot != nullptr) json += R"(,"boot_state":)"s + boot;
  return "\x01" + json + "}";
}

// Sizes are compared first, so the loop only indexes rows that exist in the list.
bool list_matches_control(const WindowUnderTest& ui) {
  const DeviceTable& list = ui.model.list();
  const QListView* shown = ui.window.deviceList();
  if (static_cast<int>(list.size()) != shown_count(shown)) return false;
  for (int row = 0; row < shown_count(shown); ++row) {
    if (shown_line(shown, row) != list[static_cast<size_t>(row)].line()) return false;
  }
  return true;
}

class Listener : public testbed::BedTest {
 protected:
  void SetUp() override {
    if (!set_up_bed(1)) return;
    // One device namespace. Its address, device_[0], starts every expected line.
    device_ = bed_->add_device("dev", "0");
    ASSERT_EQ(device_.size(), 1u);
    enter("tool");
    // When enter stopped the test, no window is made and the remaining members stay null.
    if (stopped()) return;
    capture_ = std::make_unique<DiagCapture>();
    ui_ = std::make_unique<WindowUnderTest>();
    window_ = &ui_->window;
    flatList = window_->deviceList();
    window_->startDiscovery();
    // Waits until the first walk is recorded, so the window is listening before a test sends.
    ASSERT_TRUE(pump_until([this] { return ui_->model.status().last_walk.has_value(); }));
    pump_for(50);  // the first probes have gone out
  }
  void TearDown() override {
    // Torn down in the reverse order of SetUp: the window, then the capture, then the bed.
    ui_.reset();
    capture_.reset();
    tear_down_bed();
  }

  const DeviceTable& list() const { return ui_->model.list(); }
  bool list_matches_control() const { return ::list_matches_control(*ui_); }
  int btn_exit_cb() { return window_->btn_exit_cb(); }

  // Expected device line. Boot State has two spaces before it, ON for "true" and OFF for any other
  // value, e.g. line("S1", "false") ends "Serial Number: S1, Boot State:  OFF".
  std::string line(const std::string& serial, const char* boot = nullptr) const {
    std::string text = device_[0] + ", Model: VX, Serial Number: " + serial;
    if (boot != nullptr) text += ", Boot State:  "s + (boot == "true"s ? "ON" : "OFF");
    return text;
  }
  void send(const std::vector<std::string>& datagrams) {
    // Sends from the device's namespace to 10.77.0.1.
    testbed::send_datagrams(bed_->ns("dev"), "10.77.0.1", datagrams);
  }

  std::vector<std::string> device_;
  std::unique_ptr<DiagCapture> capture_;
  std::unique_ptr<WindowUnderTest> ui_;
  MainWindow* window_ = nullptr;
  QListView* flatList = nullptr;
};

TEST_F(Listener, NewLineGivesLogLineThenListRowThenItem) {
  const std::string datagram = reply("S1", "true");
  std::string log_at_insert;
  bool listed_at_insert = true;
  // Records the log and the list at the moment the view gets its row, which proves that the log
  // and the list come before the view.
  QObject::connect(flatList->model(), &QAbstractItemModel::rowsInserted, flatList, [&] {
    log_at_insert = capture_->out();
    listed_at_insert = list().contains(line("S1", "true"));
  });
  send({datagram});
  ASSERT_TRUE(pump_until([this] { return list().size() == 1; }));
  // The log gives the datagram's size and the device line, then the datagram with its first byte
  // written as the four characters \x01.
  const std::string expected_log = "read " + std::to_string(datagram.size()) + " bytes from " +
                                   line("S1", "true") + ": \\x01" + datagram.substr(1) + "\n";
  EXPECT_NE(log_at_insert.find(expected_log), std::string::npos) << log_at_insert;
  EXPECT_TRUE(listed_at_insert) << "the view shows rows of the list: the row comes first";
  EXPECT_EQ(shown_line(flatList, 0), line("S1", "true"));
}

TEST_F(Listener, RepliesBecomeOneLineEachDistinctLine) {
  // Three distinct lines: S1, S1 ON and S1 OFF. The repeated S1, the lone zero byte, the empty
  // datagram and the empty model add nothing.
  send({reply("S1"), reply("S1"), reply("S1", "true"), reply("S1", "false"), "\x00"s, ""s,
        "\x01" + R"({"model":"","serial_number":"X"})"s});
  ASSERT_TRUE(pump_until([this] { return list().size() == 3; }));
  // Extra time shows that nothing more arrives after the three.
  pump_for(100);
  EXPECT_EQ(list().lines(), (std::vector<std::string>{line("S1"), line("S1", "true"), line("S1", "false")}));
  EXPECT_TRUE(list_matches_control());
  const std::string out = capture_->out();
  size_t logs = 0;
  // Only new lines log, so there are three "read" lines for seven datagrams.
  for (size_t at = out.find("read "); at != std::string::npos; at = out.find("read ", at + 1)) ++logs;
  EXPECT_EQ(logs, 3u) << out;
}

TEST_F(Listener, LargestReplyDecodedWholeOversizedDroppedAndListeningGoesOn) {
  // Padded with blanks inside the object up to exactly 2048 bytes, with no zero byte.
  std::string largest = reply("BIG");
  // The blanks go before the closing brace, so the JSON stays valid at exactly 2048 bytes; the
  // next datagram is 3000 bytes.
  largest.insert(largest.size() - 1, std::string(2048 - largest.size(), ' '));
  ASSERT_EQ(largest.size(), 2048u);
  const std::string oversized = "\x01" + std::string(2999, ' ');
  send({largest, oversized, reply("AFTER")});
  ASSERT_TRUE(pump_until([this] { return list().size() == 2; }));
  EXPECT_EQ(list().lines(), (std::vector<std::string>{line("BIG"), line("AFTER")}));
  // Only the oversized datagram is dropped, with one stderr line, and the reply after it still
  // lists.
  EXPECT_EQ(capture_->err(), "dropped a datagram longer than 2048 bytes\n");
}

TEST_F(Listener, RefreshListsAnsweringDevicesAgain) {
  send({reply("S1")});
  ASSERT_TRUE(pump_until([this] { return list().size() == 1; }));
  // A device that answers the probe: it replies once a probe reaches it.
  testbed::TestPeer device(bed_->ns("dev"));
  // This peer receives the window's probe in the device's namespace and answers it.
  ASSERT_TRUE(device.share_port() && device.bind() && device.join(device_[0]));
  std::thread responder([&] { device.answer_probe(reply("S1"), 3s); });
  const size_t logs_before = capture_->out().size();
  QTest::mouseClick(window_->refreshButton(), Qt::LeftButton);
  // Refresh clears the list and the view at once, before any reply comes.
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(shown_count(flatList), 0);
  EXPECT_TRUE(pump_until([this] { return list().size() == 1; }));
  responder.join();
  EXPECT_EQ(list().lines(), std::vector<std::string>{line("S1")});
  // The search starts past the earlier output, so it finds a new log line for the re-listed
  // device.
  EXPECT_NE(capture_->out().find("read ", logs_before), std::string::npos) << "the log line comes again";
  EXPECT_TRUE(window_->isVisible());
}

// Probes (one zero byte each) that reach `device` while the window handles `press` and a moment after.
int probes_after(testbed::TestPeer& device, const std::function<void()>& press) {
  press();
  // Lets the probes go out, then receives until 100 ms pass with nothing, counting only single
  // zero bytes.
  pump_for(300);
  int probes = 0;
  while (const std::optional<testbed::Datagram> got = device.receive(100ms)) probes += got->bytes == "\0"s;
  return probes;
}

// F5 as the platform delivers it to the window: a press, `repeats` auto-repeats (each a release and a
// press marked as repeated, as X sends them), the release.
void hold_f5(QWindow* window, int repeats) {
  // The last argument marks auto-repeat; only the first press and the final release are unmarked.
  QTest::simulateEvent(window, true, Qt::Key_F5, Qt::NoModifier, QString(), false);
  for (int i = 0; i < repeats; ++i) {
    QTest::simulateEvent(window, false, Qt::Key_F5, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(window, true, Qt::Key_F5, Qt::NoModifier, QString(), true);
  }
  QTest::simulateEvent(window, false, Qt::Key_F5, Qt::NoModifier, QString(), false);
}

TEST_F(Listener, F5HeldDownProbesOnceAndEachPressAgain) {
  testbed::TestPeer device(bed_->ns("dev"));
  ASSERT_TRUE(device.share_port() && device.bind() && device.join(device_[0]));
  QWindow* window = window_->windowHandle();
  ASSERT_NE(window, nullptr);
  window_->activateWindow();
  // A single press may send several datagrams, so the later counts are multiples of `one`.
  const int one = probes_after(device, [&] { hold_f5(window, 0); });
  ASSERT_GE(one, 1) << "a press of F5 probes";
  // Thirty auto-repeats count as a single press.
  EXPECT_EQ(probes_after(device, [&] { hold_f5(window, 30); }), one) << "held down for a second";
  EXPECT_EQ(probes_after(device,
                         [&] {
                           hold_f5(window, 0);
                           hold_f5(window, 0);
                         }),
            2 * one)
      << "two presses";
  // A click of the button probes exactly as one press does.
  EXPECT_EQ(probes_after(device, [&] { QTest::mouseClick(window_->refreshButton(), Qt::LeftButton); }), one)
      << "a click";
}

TEST_F(Listener, RefreshPressedManyTimesWhileRepliesStreamKeepsListAndControlEqual) {
  std::atomic<bool> streaming{true};
  std::thread stream([&] {
    // Serials cycle through R0 to R299, twenty per burst, so lines repeat across refreshes.
    for (int round = 0; streaming; ++round) {
      std::vector<std::string> burst;
      for (int i = 0; i < 20; ++i) burst.push_back(reply("R" + std::to_string((round * 20 + i) % 300)));
      send(burst);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int press = 0; press < 200; ++press) {
    // Refreshes on every second round. After each round the view must equal the list and the list
    // must hold no repeated line.
    if (press % 2 == 0) btn_exit_cb();
    QApplication::processEvents();
    ASSERT_TRUE(list_matches_control()) << "after press " << press;
    const std::vector<std::string> lines = list().lines();
    ASSERT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), list().size());
  }
  streaming = false;
  stream.join();
  pump_for(100);
  EXPECT_TRUE(list_matches_control());
}

TEST_F(Listener, ClosingTheWindowDuringAStreamStopsTheListenerPromptly) {
  std::atomic<bool> streaming{true};
  std::thread stream([&] {
    for (int i = 0; streaming; ++i) send({reply("C" + std::to_string(i))});
  });
  ASSERT_TRUE(pump_until([this] { return list().size() > 10; }));
  window_->close();
  QElapsedTimer timer;
  timer.start();
  // stop() must return within 500 ms while replies still arrive, leaving the socket invalid.
  ui_->session.stop();
  EXPECT_LT(timer.elapsed(), 500);
  EXPECT_EQ(ui_->session.socket(), INVALID_SOCKET);
  // The window goes while the stream still runs.
  ui_.reset();
  streaming = false;
  stream.join();
  QApplication::processEvents();  // queued batches for the gone window are dropped, not run
}

TEST_F(Listener, BurstOfAThousandRepliesWithinMillisecondsIsListedWhole) {
  testbed::ChildProcess sim(
      bed_->in("dev", {testbed::bin("vantrel-device-sim"), "--count", "1000", "--serial", "B"}));
  ASSERT_TRUE(sim.wait_for("ready", 10s, true)) << sim.err();
  // No reply has been sent yet; this refresh's probe brings the whole burst.
  btn_exit_cb();  // the simulator answers this probe with its 1000 replies at once
  EXPECT_TRUE(pump_until([this] { return list().size() == 1000; }, 10000)) << list().size();
  // Extra time shows the list does not pass 1000.
  pump_for(200);
  EXPECT_EQ(list().size(), 1000u);
  EXPECT_TRUE(list_matches_control());
}

TEST_F(Listener, StressRefreshAThousandTimesWhileAHundredThousandRepliesStreamThenCloseMidStream) {
  std::atomic<bool> streaming{true};
  std::atomic<int> sent{0};
  // Several senders, so that the replies reach every receiving socket.
  std::vector<std::unique_ptr<testbed::TestPeer>> senders;
  for (int s = 0; s < 8; ++s) senders.push_back(std::make_unique<testbed::TestPeer>(bed_->ns("dev")));
  std::thread stream([&] {
    for (int i = 0; i < 100000 && streaming; ++i) {
      // Round-robin over the eight peers. Serials ST0 to ST4999, with every third reply carrying
      // boot true.
      senders[static_cast<std::size_t>(i % 8)]->send_to(
          testbed::kToolAddress, reply("ST" + std::to_string(i % 5000), i % 3 == 0 ? "true" : nullptr));
      // A 1 ms pause after every thousand replies.
      if (++sent % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int press = 0; press < 1000; ++press) {
    btn_exit_cb();
    QApplication::processEvents();
    ASSERT_TRUE(list_matches_control()) << "after press " << press;
  }
  // Close while the stream still runs (or has only just ended).
  pump_until([&] { return sent > 50000; }, 20000);
  window_->close();
  QApplication::processEvents();
  // After the close the view must still equal the list.
  EXPECT_TRUE(list_matches_control());
  ui_.reset();
  streaming = false;
  stream.join();
}

}  // namespace
