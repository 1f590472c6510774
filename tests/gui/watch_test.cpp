// Keep watching in the Qt window: Ctrl+K, the marks drawn and said beside lines that stay byte for byte,
// then for real in a namespace bed, a device that stops answering shown gone and then back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "bed_test.h"
#include "diag_capture.h"
#include "pump.h"
#include "shown_lines.h"
#include "sightings.h"
#include "window_in_bed.h"
#include "window_under_test.h"

namespace {

using testbed::sighting;

// Probe rounds a tenth of the usual period: the tests wait for rounds to pass.
constexpr char kPeriodMs[] = "500";

class WatchWindow : public testing::Test {
 protected:
  void SetUp() override {
    setenv("VANTREL_WATCH_PERIOD_MS", kPeriodMs, 1);
    ui_ = std::make_unique<WindowUnderTest>();
  }
  void TearDown() override { unsetenv("VANTREL_WATCH_PERIOD_MS"); }

  DiagCapture quiet_;
  std::unique_ptr<WindowUnderTest> ui_;
};

TEST_F(WatchWindow, CtrlKTurnsTheWatchOnAndOffWithItsTimer) {
  MainWindow& window = ui_->window;
  ui_->show({sighting("10.0.0.1", "A")});
  QTest::keyClick(window.deviceList(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(ui_->model.watching());
  EXPECT_TRUE(window.watchTimer()->isActive());
  EXPECT_EQ(window.watchTimer()->interval(), 500);
  EXPECT_NE(ui_->status_line().find("1 answering"), std::string::npos) << ui_->status_line();
  QTest::keyClick(window.deviceList(), Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(ui_->model.watching());
  EXPECT_FALSE(window.watchTimer()->isActive());
  EXPECT_EQ(ui_->status_line().find("answering"), std::string::npos) << ui_->status_line();
}

// The window's Refresh in a bed: "steady" answers every probe, "flaky" answers three, misses three, and so
// on. The flaky line is greyed, tagged and explained once it missed two rounds, and normal again when it
// answers; its text never changes.
class WatchInBed : public WindowInBed {
 protected:
  void SetUp() override {
    setenv("VANTREL_WATCH_PERIOD_MS", kPeriodMs, 1);
    if (!set_up_bed(1)) return;
    add_device("steady", "0", {"--model", "VX", "--serial", "STEADY"});
    std::vector<std::string> flaky = {"--model", "VX", "--serial",      "FLAKY",
                                      "--count", "1",  "--come-and-go", "3"};
    if (come_back_new_) flaky.push_back("--come-back-new");
    add_device("flaky", "0", flaky);
    ASSERT_FALSE(HasFailure());
    open_window();
  }
  void TearDown() override {
    WindowInBed::TearDown();
    unsetenv("VANTREL_WATCH_PERIOD_MS");
  }

  bool come_back_new_ = false;  // "flaky" comes back under a serial number of its own
};

TEST_F(WatchInBed, ADeviceThatStopsAnsweringIsShownGoneThenBack) {
  MainWindow& window = ui_->window;
  const DeviceTable& list = ui_->model.list();
  ASSERT_TRUE(pump_until([&] { return list.size() == 2; })) << capture_->out() << capture_->err();
  std::size_t flaky = list[0].serial_number() == "FLAKY" ? 0 : 1;
  ASSERT_EQ(list[flaky].serial_number(), "FLAKY");
  const std::string line = list[flaky].line();
  window.setWatching(true);

  const QModelIndex at = window.deviceModel()->index(static_cast<int>(flaky));
  ASSERT_TRUE(pump_until([&] { return (ui_->model.row_marks(flaky) & row_mark::gone) != 0; }, 8000))
      << capture_->err();
  EXPECT_EQ(at.data(DeviceModel::kTagsRole).toString().toStdString(), "gone");
  EXPECT_TRUE(at.data(Qt::ForegroundRole).isValid()) << "greyed";
  EXPECT_EQ(at.data(Qt::ToolTipRole).toString().toStdString().rfind("Not answering since ", 0), 0u);
  EXPECT_NE(ui_->status_line().find("1 answering  \xC2\xB7  1 gone"), std::string::npos)
      << ui_->status_line();
  EXPECT_EQ(list[flaky].line(), line);
  EXPECT_EQ(at.data().toString().toStdString(), line) << "the mark is drawn, not part of the line";
  EXPECT_EQ(shown_count(window.deviceList()), 2);
  // The tag is painted after the line (a grab draws every row); the user guide's picture, when asked for.
  window.resize(700, 220);
  const QPixmap picture = window.grab();
  EXPECT_FALSE(picture.isNull());
  if (const char* path = std::getenv("VANTREL_WATCH_SCREENSHOT")) picture.save(QString::fromUtf8(path));
  window.deviceList()->selectAll();
  EXPECT_NE(window.selectedText().toStdString().find(line), std::string::npos)
      << "a gone line copies as its line";

  ASSERT_TRUE(pump_until([&] { return ui_->model.row_marks(flaky) == 0; }, 8000)) << capture_->err();
  EXPECT_FALSE(at.data(Qt::ForegroundRole).isValid());
  EXPECT_NE(ui_->status_line().find("2 answering"), std::string::npos) << ui_->status_line();
  EXPECT_EQ(list.size(), 2u) << "back on its own line";
}

class WatchNewInBed : public WatchInBed {
 protected:
  void SetUp() override {
    come_back_new_ = true;
    WatchInBed::SetUp();
  }
};

// A device that comes back under a serial number the watch has not seen is a new line, marked new, beside
// its gone one.
TEST_F(WatchNewInBed, ADeviceBackUnderANewSerialNumberIsNew) {
  const DeviceTable& list = ui_->model.list();
  ASSERT_TRUE(pump_until([&] { return list.size() == 2; })) << capture_->out() << capture_->err();
  ui_->window.setWatching(true);
  ASSERT_TRUE(pump_until([&] { return list.size() == 3; }, 8000)) << capture_->err();
  EXPECT_EQ(ui_->model.row_marks(2), row_mark::fresh);
  EXPECT_EQ(list[2].serial_number().substr(0, 6), "FLAKY.");
  const QModelIndex at = ui_->window.deviceModel()->index(2);
  EXPECT_EQ(at.data(DeviceModel::kTagsRole).toString().toStdString(), "new");
  // Once its old line is gone, the two are no address conflict (before, both may seem to answer).
  const std::size_t old_row = list[0].serial_number() == "FLAKY" ? 0 : 1;
  ASSERT_EQ(list[old_row].serial_number(), "FLAKY");
  ASSERT_TRUE(pump_until([&] { return ui_->model.row_marks(old_row) == row_mark::gone; }, 4000));
  EXPECT_EQ(at.data(Qt::ToolTipRole).toString().toStdString(), "New: not seen since the watch began");
  EXPECT_NE(ui_->status_line().find("2 answering  \xC2\xB7  1 gone  \xC2\xB7  1 new"), std::string::npos)
      << ui_->status_line();
}

}  // namespace
