// The status line, read through the widget, in each situation it exists for, provoked for real in a
// namespace bed: the window's process sits in the tool namespace, devices in namespaces of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <regex>

#include "bed_test.h"
#include "diag_capture.h"
#include "pump.h"
#include "shown_lines.h"
#include "test_text.h"
#include "window_under_test.h"

namespace {

using namespace std::chrono_literals;

class StatusLine : public testbed::BedTest {
 protected:
  void SetUp() override { set_up_bed(1); }
  void TearDown() override {
    ui_.reset();
    capture_.reset();
    tear_down_bed();
  }

  // The window, in the tool namespace, once its discovery's set-up has reached the status line.
  void open_window() {
    if (!inside_) enter("tool");
    if (stopped()) return;
    capture_ = std::make_unique<DiagCapture>();
    ui_ = std::make_unique<WindowUnderTest>();
    ui_->window.startDiscovery();
    ASSERT_TRUE(pump_until([this] {
      const WindowStatus& status = ui_->model.status();
      return status.start_failure || status.last_walk;
    })) << line();
  }

  const DeviceTable& list() const { return ui_->model.list(); }
  void btn_exit_cb() { ui_->window.btn_exit_cb(); }

  std::string line() const { return ui_->status_line(); }
  // What the empty list's area says; empty while it says nothing.
  std::string reason() const {
    const EmptyListNote* note = ui_->window.emptyListNote();
    return note->isVisible() ? note->text().toStdString() : std::string();
  }
  std::string tooltip() const { return ui_->window.statusLine()->toolTip().toStdString(); }

  bool says(const std::string& words, int timeout_ms = 5000) {
    return pump_until([&] { return line().find(words) != std::string::npos; }, timeout_ms);
  }

  // In the tool namespace: `ip` with these arguments.
  void ip(const std::string& args) {
    ASSERT_EQ(testbed::run_shell("ip -n " + bed_->ns("tool") + " " + args), 0) << args;
  }

  std::unique_ptr<DiagCapture> capture_;
  std::unique_ptr<WindowUnderTest> ui_;
};

TEST_F(StatusLine, CountsDevicesAndSaysWhenAndWhereItProbed) {
  const std::vector<std::string> device = add_device("dev", "0", {"--model", "VX", "--serial", "S1"});
  ASSERT_FALSE(device.empty());
  open_window();
  ASSERT_TRUE(says("1 device  \xC2\xB7  Probed 1 interface at ")) << line();
  EXPECT_EQ(line().find("No device"), std::string::npos) << line();
  EXPECT_EQ(tooltip().find("1 device\nProbed 1 interface at "), 0u) << tooltip();
}

TEST_F(StatusLine, APortHeldWithoutSharingSaysWhyDiscoveryCannotStart) {
  enter("tool");
  ASSERT_FALSE(stopped());
  const int holder = testbed::hold_port_without_sharing(5556);
  ASSERT_GE(holder, 0);
  open_window();
  EXPECT_TRUE(
      says("No devices yet  \xC2\xB7  Discovery could not start: Cannot bind UDP port 5556 (Address "
           "already in use, error " +
           std::to_string(EADDRINUSE) + "): another program holds the port without address reuse."))
      << line();
  EXPECT_EQ(reason().find("Discovery could not start: Cannot bind UDP port 5556 (Address already in use"), 0u)
      << reason();
  ::close(holder);
}

TEST_F(StatusLine, NoAddressedInterfaceIsSaidAndRefreshJoinsTheOneThatComesUp) {
  // The device answers to the group only: it is heard only where the window has joined.
  const std::vector<std::string> device =
      add_device("dev", "0", {"--model", "VX", "--serial", "LATE", "--reply-to", "group"});
  ASSERT_FALSE(device.empty());
  ip("addr flush dev eth0");
  open_window();
  ASSERT_TRUE(says("No network interface with an IPv4 address is up. Once one is, press Refresh.")) << line();
  EXPECT_EQ(capture_->out().find("Joined group"), std::string::npos);

  ip("addr add 10.77.0.1/24 dev eth0");
  btn_exit_cb();
  EXPECT_TRUE(pump_until([this] { return list().size() == 1; })) << capture_->out() << capture_->err();
  EXPECT_TRUE(says("1 device  \xC2\xB7  Probed 1 interface at ")) << line();
  EXPECT_EQ(line().find("No network interface"), std::string::npos) << line();
  EXPECT_NE(capture_->out().find("Joined group: [224.0.0.120]:5556\n"), std::string::npos) << capture_->out();

  // Joined once: the next Refresh only probes.
  const std::size_t mark = capture_->out().size();
  btn_exit_cb();
  ASSERT_TRUE(pump_until([this] { return list().size() == 1; }));
  EXPECT_EQ(capture_->out().find("Joined group", mark), std::string::npos) << capture_->out().substr(mark);
}

TEST_F(StatusLine, AnInterfaceWhoseAddressChangedIsJoinedAgainUnderItsNewAddress) {
  const std::vector<std::string> device =
      add_device("dev", "0", {"--model", "VX", "--serial", "MOVED", "--reply-to", "group"});
  ASSERT_FALSE(device.empty());
  open_window();
  ASSERT_TRUE(pump_until([this] { return list().size() == 1; }));
  ip("addr flush dev eth0");
  ip("addr add 10.77.0.2/24 dev eth0");
  const std::size_t mark = capture_->out().size();
  btn_exit_cb();
  EXPECT_TRUE(pump_until([this] { return list().size() == 1; })) << capture_->out() << capture_->err();
  EXPECT_NE(capture_->out().find("Joined group", mark), std::string::npos) << capture_->out().substr(mark);
  EXPECT_EQ(capture_->out().find("failed"), std::string::npos) << capture_->out();
}

TEST_F(StatusLine, AnotherDiscovererBesideTheWindowIsNamedAtRefresh) {
  ASSERT_FALSE(add_device("dev", "0", {"--model", "VX", "--serial", "S1"}).empty());
  open_window();
  ASSERT_TRUE(says("1 device")) << line();
  EXPECT_EQ(line().find("Another program"), std::string::npos) << line();
  // Waited for until it has joined, not until it lists S1: the device's answer reaches whichever of the
  // two programs' sockets on the port the system picks for its sender.
  testbed::ChildProcess watcher(
      bed_->in("tool", {testbed::bin("vantrel-discover"), "--watch", "--interval", "60", "-v"}));
  ASSERT_TRUE(watcher.wait_for("Joined group", 10s, true)) << watcher.err();
  btn_exit_cb();
  EXPECT_TRUE(says("Another program is using UDP port 5556 (vantrel-discover, process " +
                   std::to_string(watcher.pid()) +
                   "); devices' answers may reach it instead of this window."))
      << line();
  watcher.signal(SIGTERM);
  watcher.wait(5s);
  btn_exit_cb();
  EXPECT_TRUE(pump_until([&] { return line().find("Another program") == std::string::npos; })) << line();
}

// Three devices answering from three senders, and vantrel-discover started beside the open window: the
// newest program takes the unicast answers whole (the system does not spread them over both programs'
// sockets by sender), so it lists every device, and it names the window's process as the other program.
TEST_F(StatusLine, ACommandRunBesideTheOpenWindowListsEveryDevice) {
  ASSERT_FALSE(
      add_device("dev", "0", {"--model", "VX", "--serial", "S", "--count", "3", "--senders", "3"}).empty());
  open_window();
  ASSERT_TRUE(says("3 devices")) << line();
  testbed::ChildProcess command(bed_->in("tool", {testbed::bin("vantrel-discover"), "--timeout", "1"}));
  EXPECT_EQ(command.wait(10s), 0) << command.err();
  EXPECT_EQ(testbed::lines(command.out()).size(), 3u) << command.out();
  EXPECT_NE(command.err().find("process " + std::to_string(::getpid()) + "); devices' answers may reach it"),
            std::string::npos)
      << command.err();
}

// The receiving socket's descriptor made a file that is not a socket: the next receive fails for good.
TEST_F(StatusLine, AReceiveThatFailsForGoodIsSaidAndRefreshStartsDiscoveryAgain) {
  ASSERT_FALSE(add_device("dev", "0", {"--model", "VX", "--serial", "S1"}).empty());
  open_window();
  ASSERT_TRUE(says("1 device")) << line();
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  ASSERT_EQ(::dup2(null, ui_->session.socket()), ui_->session.socket());
  ::close(null);
  EXPECT_TRUE(says("1 device  \xC2\xB7  Probed 1 interface at ")) << line();
  EXPECT_TRUE(
      says("Discovery stopped: Receiving on UDP port 5556 failed (Socket operation on non-socket, "
           "error " +
           std::to_string(ENOTSOCK) + "): press Refresh to start discovery again."))
      << line();
  EXPECT_TRUE(ui_->session.ended());

  btn_exit_cb();
  EXPECT_TRUE(pump_until([this] { return list().size() == 1; })) << line();
  EXPECT_TRUE(says("1 device  \xC2\xB7  Probed 1 interface at ")) << line();
  EXPECT_EQ(line().find("Discovery stopped"), std::string::npos) << line();
  EXPECT_FALSE(ui_->session.ended());
  EXPECT_NE(ui_->session.socket(), INVALID_SOCKET);

  // Receiving again: the next Refresh only probes, through the same socket.
  const SOCKET reopened = ui_->session.socket();
  btn_exit_cb();
  EXPECT_TRUE(pump_until([this] { return list().size() == 1; })) << line();
  EXPECT_EQ(ui_->session.socket(), reopened);
}

TEST_F(StatusLine, ASilentNetworkGetsTheHintAfterThreeSeconds) {
  open_window();
  QElapsedTimer since_probe;
  since_probe.start();
  const std::string hint =
      "No device has answered. Check that the devices are powered and on this network, and that the "
      "firewall lets UDP port 5556 in.";
  ASSERT_TRUE(says(hint, 6000)) << line();
  EXPECT_GE(since_probe.elapsed(), 2500);
  EXPECT_EQ(line().find("No devices yet  \xC2\xB7  Probed 1 interface at "), 0u) << line();

  // A device that answers a Refresh ends the hint.
  ASSERT_FALSE(add_device("dev", "0", {"--model", "VX", "--serial", "S1"}).empty());
  btn_exit_cb();
  EXPECT_TRUE(says("1 device")) << line();
  EXPECT_EQ(line().find("No device has answered"), std::string::npos) << line();
}

// A stateful input firewall, as ufw's and firewalld's defaults make one, drops every answer: the empty
// list says why in full, wrapped, without becoming a row, and says nothing once a device is listed.
TEST_F(StatusLine, TheEmptyListSaysWhyInFullUntilADeviceIsListed) {
  ASSERT_FALSE(add_device("dev", "0", {"--model", "VX", "--serial", "S1"}).empty());
  run_in("tool",
         "iptables -P INPUT DROP && iptables -A INPUT -i lo -j ACCEPT && "
         "iptables -A INPUT -m conntrack --ctstate ESTABLISHED,RELATED -j ACCEPT");
  open_window();
  EXPECT_EQ(reason(), "") << "nothing to explain before the answers are due";
  ASSERT_TRUE(pump_until([this] { return !reason().empty(); }, 6000)) << line();
  // The status line's problems, in full, one paragraph each; the line itself stays one line.
  const QStringList items = QString::fromStdString(tooltip()).split(QLatin1Char('\n'));
  ASSERT_GE(items.size(), 3) << tooltip();
  EXPECT_EQ(reason(), items.mid(2).join(QStringLiteral("\n\n")).toStdString()) << tooltip();
  EXPECT_EQ(reason().find("No device has answered. "), 0u) << reason();
  EXPECT_NE(reason().find("firewall"), std::string::npos) << reason();
  EXPECT_EQ(line().find("\n"), std::string::npos) << line();

  // Never a row: nothing to copy, an empty file saved.
  MainWindow& window = ui_->window;
  EXPECT_EQ(shown_count(window.deviceList()), 0);
  EXPECT_FALSE(menu_state(ui_->model, false).copy_all);
  EXPECT_TRUE(window.allText().isEmpty());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString saved = dir.filePath(QStringLiteral("list.txt"));
  ASSERT_FALSE(window.saveTo(saved));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray());

  // Wrapped to the list's width and read whole (scrolled where taller than the list), at 900 x 500 and at a
  // quarter of a 1920 x 1080 screen.
  const EmptyListNote* note = window.emptyListNote();
  for (const QSize size : {QSize(900, 500), QSize(480, 270)}) {
    SCOPED_TRACE(size.width());
    window.resize(size);
    pump_for(50);
    const QWidget* viewport = window.deviceList()->viewport();
    EXPECT_EQ(note->geometry(), viewport->rect());
    const QLabel* words = note->words();
    const int needed = words->heightForWidth(words->width());  // -1: not wrapped at all
    EXPECT_GT(needed, 0);
    EXPECT_LE(needed, words->height())
        << "the reason is cut at " << words->width() << " x " << words->height();
  }

  // A device heard: the note goes, the row comes.
  run_in("tool", "iptables -P INPUT ACCEPT");
  btn_exit_cb();
  ASSERT_TRUE(pump_until([this] { return list().size() == 1; })) << line();
  EXPECT_EQ(reason(), "");
  EXPECT_EQ(shown_count(window.deviceList()), 1);
  // A find that shows none of the devices: the count says so ("0 of 1 device"), the area stays blank.
  window.openFind(QStringLiteral("no such line"));
  EXPECT_EQ(shown_count(window.deviceList()), 0);
  EXPECT_TRUE(says("0 of 1 device")) << line();
  EXPECT_EQ(reason(), "");
}

TEST_F(StatusLine, LostRepliesAreCountedNeverListed) {
  ASSERT_FALSE(add_namespace("dev", "0").empty());
  open_window();
  testbed::send_datagrams(bed_->ns("dev"), "10.77.0.1", {"\x01" + std::string(3000, 'x')});
  EXPECT_TRUE(says("Replies lost: 1 longer than 2,048 bytes (not replies of this protocol).")) << line();
  EXPECT_TRUE(list().empty());

  // Refresh starts the count over, as it starts the list over.
  btn_exit_cb();
  EXPECT_TRUE(pump_until([&] { return line().find("Replies lost") == std::string::npos; })) << line();
}

TEST_F(StatusLine, ABurstIntoASmallReceiveBufferCountsWhatTheSystemDropped) {
  constexpr std::size_t kBurst = 3000;
  ASSERT_FALSE(add_device("dev", "0", {"--count", std::to_string(kBurst), "--serial", "B"}).empty());
  open_window();
  // The start-up burst is over before the next one: replies after a Refresh cannot say which probe they
  // answer.
  ASSERT_TRUE(pump_until([this] { return list().size() == kBurst; }, 10000)) << line();
  // A receive queue of a few replies: the burst that answers the next probe overflows it.
  const int tiny = 4096;
  for (const SOCKET sock : ui_->session.receiving_sockets())
    ASSERT_EQ(::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny), 0);
  btn_exit_cb();
  ASSERT_TRUE(says("dropped by the system with the receive queue full", 10000)) << line();
  QTest::qWait(1000);  // the rest of the burst
  const std::regex dropped(
      "Replies lost: ([0-9,]+) dropped by the system with the receive queue full "
      "\\(receive buffer [0-9,]+ bytes");
  std::smatch count;
  const std::string text = line();
  ASSERT_TRUE(std::regex_search(text, count, dropped)) << text;
  const std::size_t counted = std::stoul(std::regex_replace(count[1].str(), std::regex(","), ""));
  // Each drop is counted once, with this Refresh's burst only. The system tells of drops with the next
  // datagram it delivers, so those after the last one of a burst are not counted.
  EXPECT_LT(list().size(), kBurst);
  EXPECT_LE(list().size() + counted, kBurst) << text;
  std::printf("status line: %s\n", text.c_str());
}

}  // namespace
