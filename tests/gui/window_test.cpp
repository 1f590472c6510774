// The window without any network: layout, Refresh before set-up, copying, F5.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "diag_capture.h"
#include "shown_lines.h"
#include "sightings.h"
#include "vantrel/product.h"
#include "window_under_test.h"

namespace {

// Fixture with no bed or network: each test gets a fresh window, placed on screen, and counts
// every click the Refresh button reports in refreshes_.
class Window : public testing::Test {
 protected:
  void SetUp() override {
    ui_ = std::make_unique<WindowUnderTest>();
    window_ = &ui_->window;
    window_->placeOnScreen();
    // Pending events are handled here so that each test reads geometry after placement and layout
    // have taken effect.
    QApplication::processEvents();
    QObject::connect(window_->refreshButton(), &QPushButton::clicked, [this] { ++refreshes_; });
  }

  // Turns each line into a sighting and shows them all as one batch, with the diagnostics that
  // showing writes swallowed by a capture that lasts only for this call.
  void showLines(const std::vector<std::string>& lines) {
    SightingBatch batch;
    for (const std::string& line : lines) batch.push_back(testbed::sighting_of_line(line));
    DiagCapture quiet;
    ui_->show(std::move(batch));
  }
  const DeviceTable& list() const { return ui_->model.list(); }

  std::unique_ptr<WindowUnderTest> ui_;
  // Points into ui_, so it is valid only while ui_ holds the window.
  MainWindow* window_ = nullptr;
  int refreshes_ = 0;
};

TEST_F(Window, TitleButtonOnTopCentredListBelowAndEmpty) {
  EXPECT_EQ(window_->windowTitle(), VANTREL_WINDOW_TITLE);
  EXPECT_FALSE(window_->windowIcon().isNull());
  QPushButton* button = window_->refreshButton();
  QListView* devices = window_->deviceList();
  EXPECT_EQ(button->text(), "Refresh");
  // Margins are 10 px: with the button's top at 10 and height 40, bottom() is 49, so the list's
  // top must be 49 + 1 + 10 = 60.
  EXPECT_EQ(button->geometry().top(), 10);
  EXPECT_NEAR(button->geometry().center().x(), window_->width() / 2, 1);
  // The button is 20 px larger in each dimension than its size hint.
  EXPECT_EQ(button->size(), button->sizeHint() + QSize(20, 20));
  EXPECT_EQ(devices->geometry().top(), button->geometry().bottom() + 1 + 10);
  EXPECT_EQ(devices->geometry().left(), 10);
  // right() is the last pixel column, so the right margin is width - right - 1; at width 480 and
  // right 469 that is 10.
  EXPECT_EQ(window_->width() - devices->geometry().right() - 1, 10);
  // The status line spans the window's foot; the list ends 10 px above it.
  const QRect status = window_->statusBar()->geometry();
  EXPECT_EQ(status.top(), devices->geometry().bottom() + 1 + 10);
  EXPECT_EQ(status.bottom(), window_->height() - 1);
  EXPECT_EQ(status.left(), 0);
  EXPECT_EQ(status.width(), window_->width());
  EXPECT_GT(status.height(), 0);
  EXPECT_EQ(shown_count(devices), 0);
}

TEST_F(Window, StartsAtAQuarterOfTheScreenCentred) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The window is a quarter of the screen in each dimension: a 1920 x 1080 screen gives 480 x 270.
  EXPECT_EQ(window_->size(), QSize(screen.width() / 4, screen.height() / 4));
  EXPECT_NEAR(window_->geometry().center().x(), screen.center().x(), 1);
  EXPECT_NEAR(window_->geometry().center().y(), screen.center().y(), 1);
}

TEST_F(Window, ListGrowsWithTheWindowButtonKeepsItsSizeAndPlace) {
  const QSize button = window_->refreshButton()->size();
  const QSize before = window_->deviceList()->size();
  window_->resize(window_->width() + 200, window_->height() + 150);
  QApplication::processEvents();
  // The list takes all of the added space, 200 x 150, while the button's size and its place at the
  // top centre stay the same.
  EXPECT_EQ(window_->deviceList()->size(), before + QSize(200, 150));
  EXPECT_EQ(window_->refreshButton()->size(), button);
  EXPECT_EQ(window_->refreshButton()->geometry().top(), 10);
  EXPECT_NEAR(window_->refreshButton()->geometry().center().x(), window_->width() / 2, 1);
}

TEST_F(Window, RefreshBeforeSetUpEmptiesListSaysSoAndKeepsTheWindowOpen) {
  showLines({"10.0.0.1, Model: A, Serial Number: 1"});
  ASSERT_EQ(shown_count(window_->deviceList()), 1);
  DiagCapture capture;
  QTest::mouseClick(window_->refreshButton(), Qt::LeftButton);
  EXPECT_EQ(refreshes_, 1);
  EXPECT_EQ(shown_count(window_->deviceList()), 0);
  EXPECT_TRUE(list().empty());
  EXPECT_TRUE(window_->isVisible());
  // Without a socket nothing may be sent, so standard output stays empty and the only output is
  // the one line on standard error.
  EXPECT_EQ(capture.out(), "") << "nothing may be sent without a socket";
  EXPECT_EQ(capture.err(), "Refresh: discovery socket or group address not set up; no probe sent\n");
}

TEST_F(Window, ShutdownWithoutASocketLeavesStandardInputOpen) {
  // Discovery never started: there is no socket, and "no socket" is not descriptor 0.
  EXPECT_EQ(ui_->session.socket(), INVALID_SOCKET);
  ui_.reset();
  EXPECT_NE(fcntl(0, F_GETFD), -1) << "standard input was closed";
}

TEST_F(Window, F5RefreshesToo) {
  showLines({"10.0.0.1, Model: A, Serial Number: 1"});
  DiagCapture capture;
  QTest::keyClick(window_, Qt::Key_F5);
  EXPECT_EQ(shown_count(window_->deviceList()), 0);
  EXPECT_EQ(capture.err(), "Refresh: discovery socket or group address not set up; no probe sent\n");
}

TEST_F(Window, ListAndControlMatchAndRepeatsAreDropped) {
  // Repeats are dropped and first appearances keep their order: a, b, a, c, b becomes a, b, c.
  showLines({"a", "b", "a", "c", "b"});
  ASSERT_EQ(list().lines(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(shown_count(window_->deviceList()), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(shown_line(window_->deviceList(), row), list()[static_cast<size_t>(row)].line());
  }
}

TEST_F(Window, LinesShownAsUtf8WithReplacementForInvalidBytes) {
  // \xFF is not valid UTF-8, so it is shown as U+FFFD, which is EF BF BD in UTF-8.
  showLines({"10.0.0.1, Model: caf\xC3\xA9, Serial Number: \xE6\x97\xA5", "bad \xFF byte"});
  EXPECT_EQ(QString::fromStdString(shown_line(window_->deviceList(), 0)),
            QString::fromUtf8("10.0.0.1, Model: café, Serial Number: 日"));
  EXPECT_EQ(QString::fromStdString(shown_line(window_->deviceList(), 1)),
            QString::fromUtf8("bad \xEF\xBF\xBD byte"));
}

TEST_F(Window, CopyGivesSelectedLinesInListOrderAndCopyAllEverything) {
  showLines({"first", "second", "third"});
  QListView* devices = window_->deviceList();
  // Rows are selected as 2 and then 0, but Ctrl+C copies them in list order, joined by newlines.
  select_row(devices, 2);
  select_row(devices, 0);
  devices->setFocus();
  QTest::keyClick(devices, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "first\nthird");
  EXPECT_EQ(window_->allText(), "first\nsecond\nthird");
}

}  // namespace
