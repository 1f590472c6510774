// Discovering through an SSH host from the window, with the test's own sshd: the tool's namespace has a
// leg on link 0 only, "gw" on links 0 and 1, and the far device sits on link 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cstdlib>

#include "device_model.h"
#include "pump.h"
#include "shown_lines.h"
#include "ssh_host.h"
#include "test_text.h"
#include "window_in_bed.h"

namespace {

class ViaInBed : public WindowInBed {
 protected:
  void SetUp() override {
    if (!set_up_bed(2)) return;
    gw_ = add_host_beyond_reach("gw");
    ASSERT_FALSE(gw_.empty());
    far_ = add_device("far", "1", {"--model", "VX", "--serial", "F1", "--boot-state", "none"});
    ASSERT_FALSE(far_.empty());
    host_ = std::make_unique<testbed::SshHost>(*bed_, "gw", gw_[0]);
    ASSERT_TRUE(host_->ok()) << host_->error();
    const std::string env = host_->env();
    setenv("VANTREL_SSH", env.substr(env.find('=') + 1).c_str(), 1);
    open_window();
  }
  void TearDown() override {
    ui_.reset();  // its links end before the host goes
    host_.reset();
    unsetenv("VANTREL_SSH");
    WindowInBed::TearDown();
  }

  // The row the view shows for the far device; -1 while it shows none.
  int far_row() const {
    const QListView* view = ui_->window.deviceList();
    for (int row = 0; row < shown_count(view); ++row) {
      if (shown_line(view, row).find(", Serial Number: F1") != std::string::npos) return row;
    }
    return -1;
  }

  std::vector<std::string> gw_;
  std::vector<std::string> far_;
  std::unique_ptr<testbed::SshHost> host_;
};

TEST_F(ViaInBed, AFarDeviceShowsViaItsHostAndCopiesAsItsBareLine) {
  MainWindow& window = ui_->window;
  HostsDialog* dialog = window.showHostsDialog();
  ASSERT_NE(dialog, nullptr);
  // A destination ssh would take for an option is said and not added.
  QTest::keyClicks(dialog->hostField(), "-oProxyCommand=x");
  QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->refusal()->isVisible());
  EXPECT_NE(dialog->refusal()->text().toStdString().find("would pass for an option of ssh"),
            std::string::npos);
  EXPECT_EQ(dialog->hostList()->count(), 0);
  EXPECT_TRUE(ui_->model.hosts().empty());

  dialog->hostField()->clear();
  QTest::keyClicks(dialog->hostField(), "gw");
  QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->refusal()->isVisible());
  ASSERT_EQ(dialog->hostList()->count(), 1);
  EXPECT_EQ(dialog->hostList()->item(0)->text(), "gw");

  ASSERT_TRUE(pump_until([&] { return far_row() >= 0; }, 30000)) << capture_->err() << ui_->status_line();
  QListView* view = window.deviceList();
  const int row = far_row();
  const std::string line = testbed::device_line(far_[0], "VX", "F1", "none");
  const QModelIndex at = view->model()->index(row, 0);
  EXPECT_EQ(at.data().toString().toStdString(), line);
  EXPECT_EQ(at.data(DeviceModel::kViaRole).toString(), "via gw");
  EXPECT_EQ(at.data(Qt::ToolTipRole).toString().toStdString(), "Answered on eth1 (" + gw_[1] + ") of gw");
  EXPECT_NE(ui_->status_line().find("(1 via gw)"), std::string::npos) << ui_->status_line();
  EXPECT_NE(capture_->out().find("read via gw from " + far_[0] + ", Model: VX"), std::string::npos)
      << capture_->out();

  // Closed, the dialog leaves the hosts with the window, and the list has the keys again.
  dialog->close();
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
  view->clearSelection();
  select_row(view, row);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), line);

  // The find takes the host's name; Refresh empties the list and probes through the host again.
  window.openFind("via gw");
  EXPECT_EQ(shown_count(view), 1);
  window.closeFind();
  window.btn_exit_cb();
  EXPECT_EQ(far_row(), -1);
  EXPECT_TRUE(pump_until([&] { return far_row() >= 0; }, 30000)) << capture_->err() << ui_->status_line();

  // Removed: nothing more comes through it, and the dialog lists no host.
  dialog = window.showHostsDialog();
  ASSERT_EQ(dialog->hostList()->count(), 1);
  dialog->hostList()->item(0)->setSelected(true);
  QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
  EXPECT_EQ(dialog->hostList()->count(), 0);
  EXPECT_TRUE(ui_->model.hosts().empty());
  window.btn_exit_cb();
  pump_for(3000);
  EXPECT_EQ(far_row(), -1);
}

}  // namespace
