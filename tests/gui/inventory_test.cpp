// An inventory in the Qt window: opened by Ctrl+O's dialog or a dropped file, in a namespace bed where
// planned devices answer, one planned device is missing, one answers from another address than planned
// and one answers outside the plan; then the saved list opened as the next scan's plan.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "bed_test.h"
#include "diag_capture.h"
#include "pump.h"
#include "shown_lines.h"
#include "window_in_bed.h"
#include "window_under_test.h"

namespace {

// Separator that the status line puts between its counts. The expected status strings below are
// built by joining phrases with it, so a change to the separator must be made here as well.
const std::string kDot = "  \xC2\xB7  ";

// Reads the whole file in binary mode, so line endings reach the comparisons unchanged.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Shown text of every row, in display order. Comparing two of these vectors checks both the rows
// and their order.
std::vector<std::string> shown_lines(const QListView* view) {
  std::vector<std::string> lines;
  for (int row = 0; row < shown_count(view); ++row) lines.push_back(shown_line(view, row));
  return lines;
}

// A file dropped on the window as a file manager drops it.
void drop_file(QWidget* window, const std::string& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  // The drop lands at the window's centre; the window is handed the same mime data first in the
  // enter event, then in the drop.
  const QPoint at = window->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  // A file manager only drops after the enter event is accepted, so a refusal stops the helper
  // before any drop is sent.
  ASSERT_TRUE(enter.isAccepted()) << "the window refused the file";
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
}

// The message box the window opened, its text, and closed; empty when none.
std::string take_message(QWidget* window) {
  // Finds a message box that is a child of the window; with none, the result is an empty string.
  auto* box = window->findChild<QMessageBox*>();
  if (box == nullptr) return {};
  const std::string text = box->text().toStdString();
  box->close();
  // Waits until the box is gone, so that a later call does not read this same box again.
  pump_until([&] { return window->findChild<QMessageBox*>() == nullptr; });
  return text;
}

// Three simulated devices in one bed. The plans name gate-a and gate-b, never stray. Files the
// tests write go under dir_, which teardown removes.
class InventoryInBed : public WindowInBed {
 protected:
  void SetUp() override {
    // When set_up_bed reports failure, no devices are added and no window is opened.
    if (!set_up_bed(1)) return;
    add_device("gate-a", "0", {"--model", "VX", "--serial", "GATE-A"});
    add_device("gate-b", "0", {"--model", "VX", "--serial", "GATE-B"});
    add_device("stray", "0", {"--model", "VX", "--serial", "STRAY"});
    // Stops before the directory and window are made if any add_device assertion failed.
    ASSERT_FALSE(HasFailure());
    std::filesystem::create_directories(dir_);
    open_window();
  }
  void TearDown() override {
    // The base teardown runs before the directory is removed.
    WindowInBed::TearDown();
    std::filesystem::remove_all(dir_);
  }

  // Writes the contents in binary mode, so CRLF plans reach the parser as written. Any file of
  // that name is overwritten. The temporary stream closes at the end of the statement, so the file
  // is complete before its path is returned.
  std::string file(const std::string& name, const std::string& contents) const {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
    return (dir_ / name).string();
  }
  // True once the model lists exactly `devices` entries; otherwise pump_until's failure result.
  bool listed(std::size_t devices) {
    return pump_until([&] { return ui_->model.list().size() == devices; });
  }

  // A fixed directory under the system temp directory, used by both tests of this fixture.
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() / "vantrel-inventory-window";
};

TEST_F(InventoryInBed, ADroppedPlanMarksTheListAndItsSaveOpensAsTheNextPlan) {
  MainWindow& window = ui_->window;
  QListView* list = window.deviceList();
  // Waits for all three devices before the plan is dropped, so the marks are set against a full
  // list.
  ASSERT_TRUE(listed(3)) << capture_->err();
  drop_file(&window, file("plan.csv",
                          "serial_number;address;label\r\n"
                          "gate-a;;Gate A\r\n"
                          "GATE-B;10.99.0.1;Gate B\r\n"
                          "GATE-C;10.99.0.3;Gate C\r\n"));
  // No message box: the plan was accepted.
  EXPECT_EQ(take_message(&window), "");
  // Still three devices: the missing row is not counted as a device.
  EXPECT_EQ(ui_->status_line().substr(0, 9), "3 devices");
  EXPECT_NE(ui_->status_line().find("2 of 3 planned" + kDot + "1 missing" + kDot + "1 unexpected" + kDot +
                                    "1 moved"),
            std::string::npos)
      << ui_->status_line();
  // Sorting by serial interleaves the missing row: GATE-A, GATE-B, GATE-C, STRAY, so lines[2] is
  // the missing one.
  window.sortBy(SortKey::serial_number);
  const std::vector<std::string> lines = shown_lines(list);
  ASSERT_EQ(lines.size(), 4u);
  // A tab separates the device line from its inventory mark. The address at the start of the line
  // comes from the bed, so only the tail is matched.
  EXPECT_NE(
      lines[0].find(", Serial Number: GATE-A, Boot State:  ON\texpected (Gate A), planned at any address"),
      std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(", Serial Number: GATE-B, Boot State:  ON\tmoved (Gate B), planned at 10.99.0.1"),
            std::string::npos)
      << lines[1];
  // A missing row carries no device line, only the plan entry with its label and address.
  EXPECT_EQ(lines[2], "missing: GATE-C (Gate C), planned at 10.99.0.3");
  EXPECT_NE(lines[3].find(", Serial Number: STRAY, Boot State:  ON\tunexpected"), std::string::npos)
      << lines[3];
  const QModelIndex missing = list->model()->index(2, 0);
  EXPECT_EQ(missing.data(DeviceModel::kMarksRole).toInt(), row_mark::missing);
  // Only checks that some foreground colour is set for the missing row.
  EXPECT_TRUE(missing.data(Qt::ForegroundRole).isValid()) << "greyed";
  EXPECT_EQ(list->model()->index(1, 0).data(Qt::ToolTipRole).toString().toStdString(),
            "Moved: planned at 10.99.0.1");
  EXPECT_EQ(list->model()->index(3, 0).data(DeviceModel::kMarksRole).toInt(), row_mark::unexpected);
  // grab() runs a paint pass, so the painting of the marks is exercised. Only checks that a
  // picture is produced.
  const QPixmap picture = window.grab();  // the words painted after the lines
  EXPECT_FALSE(picture.isNull());

  // Lowercase "gate b" matches only the label "Gate B": case is ignored and the marks text is
  // searched.
  window.openFind(QStringLiteral("gate b"));
  ASSERT_EQ(shown_count(list), 1);
  EXPECT_EQ(shown_line(list, 0), lines[1]);
  // Closing find brings back every row before selectAll; otherwise only the filtered row would be
  // selected.
  window.closeFind();
  window.deviceList()->selectAll();
  // Selected text joins the lines with newlines and has no trailing newline, while the .txt save
  // below ends every line with one.
  EXPECT_EQ(window.selectedText().toStdString(),
            lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3]);
  // saveTo returns nullopt on success. The .txt save holds the shown lines, and the .json save
  // records each row's inventory mark.
  ASSERT_EQ(window.saveTo(QString::fromStdString((dir_ / "marked.txt").string())), std::nullopt);
  EXPECT_EQ(slurp(dir_ / "marked.txt"),
            lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n");
  ASSERT_EQ(window.saveTo(QString::fromStdString((dir_ / "marked.json").string())), std::nullopt);
  EXPECT_NE(slurp(dir_ / "marked.json").find("\"inventory\":\"missing\""), std::string::npos);

  // The marked save is the same plan: opened, the same lines show.
  window.openInventory(QString::fromStdString((dir_ / "marked.txt").string()));
  // A saved marked list opens as a plan without complaint and yields the same four lines.
  EXPECT_EQ(take_message(&window), "");
  EXPECT_EQ(shown_lines(list), lines);
  // Refresh: every planned device missing, then each answering one takes its device line's place.
  window.btn_exit_cb();
  EXPECT_EQ(shown_count(list), 3) << "the three planned, missing";
  ASSERT_TRUE(listed(3)) << capture_->err();
  // Each answer replaces its missing row and STRAY comes back, until the four original lines
  // return.
  EXPECT_TRUE(pump_until([&] { return shown_lines(list) == lines; })) << window.allText().toStdString();

  // The plain list of this scan as the plan of the next: every device answers again where it did.
  window.closeInventory();
  // Closing the plan drops the missing row and all marks, leaving the three device lines.
  EXPECT_EQ(shown_count(list), 3);
  EXPECT_EQ(ui_->status_line().find("planned"), std::string::npos) << ui_->status_line();
  // With no plan open, scan.txt holds the plain device lines only.
  ASSERT_EQ(window.saveTo(QString::fromStdString((dir_ / "scan.txt").string())), std::nullopt);
  // Refresh and wait for all three, so the new plan is set against a full list.
  window.btn_exit_cb();
  ASSERT_TRUE(listed(3)) << capture_->err();
  window.openInventory(QString::fromStdString((dir_ / "scan.txt").string()));
  EXPECT_EQ(take_message(&window), "") << slurp(dir_ / "scan.txt");
  // Each saved device line plans its own device, which answers again: 3 of 3, with nothing
  // missing.
  EXPECT_NE(ui_->status_line().find("3 of 3 planned"), std::string::npos) << ui_->status_line();
  EXPECT_EQ(ui_->status_line().find("missing"), std::string::npos) << ui_->status_line();
  EXPECT_EQ(shown_count(list), 3);
}

TEST_F(InventoryInBed, CtrlOOpensThePlanTheDialogChoosesAndAnUnreadableOneChangesNothing) {
  MainWindow& window = ui_->window;
  ASSERT_TRUE(listed(3)) << capture_->err();
  // A plain text plan, one serial per line with no header: GATE-A answers and GATE-C does not.
  const std::string plan = file("plan.txt", "GATE-A\nGATE-C\n");
  // Ctrl+O is sent to the list, a child widget, so the shortcut has to reach the window from
  // there.
  QTest::keyClick(window.deviceList(), Qt::Key_O, Qt::ControlModifier);
  auto* dialog = window.findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr) << "Ctrl+O opened no dialog";
  // keyClick has returned while the dialog is still open, so the dialog does not block. The wait
  // lets it become visible.
  ASSERT_TRUE(pump_until([&] { return dialog->isVisible(); }));
  // With the dialog in dir_, a bare file name typed below is enough.
  dialog->setDirectory(QString::fromStdString(dir_.string()));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr) << "not Qt's own dialog";
  name->setFocus();
  QTest::keyClicks(name, QStringLiteral("plan.txt"));
  QTest::keyClick(name, Qt::Key_Return);
  // The plan pointer turns non-null once accepting the dialog has opened the file.
  ASSERT_TRUE(pump_until([&] { return ui_->model.plan() != nullptr; })) << "the plan was not opened";
  // A is planned and answers, C is planned and missing, and B and STRAY answer unplanned: 1 of 2,
  // 1 missing, 2 unexpected.
  EXPECT_NE(ui_->status_line().find("1 of 2 planned" + kDot + "1 missing" + kDot + "2 unexpected"),
            std::string::npos)
      << ui_->status_line();
  // With no sort chosen, the missing row follows the three device rows. The plan gave no label, so
  // only the serial shows.
  EXPECT_EQ(shown_line(window.deviceList(), 3), "missing: GATE-C");

  // Plans it cannot read: refused naming the line; the window, the plan open and the list stay.
  const std::vector<std::string> marked = shown_lines(window.deviceList());
  // Each case is a file name, its bytes, and the reason the message must give. Line numbers count
  // the file's own lines, header included. The JSON cases cover a multi-line array and one object
  // per line, and a number beyond double range is refused in both.
  const struct {
    const char* name;
    const char* bytes;
    const char* said;
  } refused[] = {
      {"bad.csv", "serial_number,address\nGATE-A,10.1.2.300\n",
       "line 2: the address '10.1.2.300' is not an IPv4 address"},
      {"overflow.json", "[\n{\"serial_number\": \"GATE-A\"},\n{\"serial_number\": \"A\", \"x\": 1e400}\n]\n",
       "line 3: not valid JSON: number overflow parsing '1e400'"},
      {"overflow-lines.json", "{\"serial_number\": \"GATE-A\"}\n{\"serial_number\": \"A\", \"x\": -1e400}\n",
       "line 2: not valid JSON: number overflow parsing '-1e400'"},
  };
  for (const auto& unreadable : refused) {
    window.openInventory(QString::fromStdString(file(unreadable.name, unreadable.bytes)));
    // The message is a fixed prefix followed by the reason naming the line.
    EXPECT_EQ(take_message(&window), std::string("The inventory was not opened: ") + unreadable.said);
    // A refused file leaves the open plan in place, as the count of missing rows and the shown
    // lines check.
    EXPECT_EQ(ui_->model.missing_rows(), 2u) << unreadable.name << ": the plan open stays";
    EXPECT_EQ(shown_lines(window.deviceList()), marked) << unreadable.name;
  }

  window.openInventory(QString::fromStdString(file("twice.txt", "GATE-A\nGATE-B\ngate-a\n")));
  EXPECT_NE(take_message(&window).find("line 3"), std::string::npos);
  EXPECT_EQ(ui_->model.missing_rows(), 2u) << "the first kept";
  EXPECT_EQ(shown_count(window.deviceList()), 3);
}

// Keep watching with a plan open, in a bed of its own: "flaky" answers three probes, misses three. Gone,
// it stays a gone device line, never a missing one; the plan's third device is missing all along. Both
// sets of counts show. The user guide's picture, when asked for (VANTREL_INVENTORY_SCREENSHOT).
class InventoryWatchInBed : public WindowInBed {
 protected:
  void SetUp() override {
    // Set with overwrite before the window opens, and unset at teardown so later tests in the
    // process do not inherit it.
    setenv("VANTREL_WATCH_PERIOD_MS", "500", 1);
    if (!set_up_bed(1)) return;
    add_device("steady", "0", {"--model", "VX-100", "--serial", "STEADY"});
    add_device("flaky", "0",
               {"--model", "VX-220", "--serial", "FLAKY", "--count", "1", "--come-and-go", "3"});
    ASSERT_FALSE(HasFailure());
    open_window();
  }
  void TearDown() override {
    WindowInBed::TearDown();
    unsetenv("VANTREL_WATCH_PERIOD_MS");
  }
};

TEST_F(InventoryWatchInBed, AGonePlannedDeviceStaysGoneBesideAMissingOne) {
  MainWindow& window = ui_->window;
  const DeviceTable& list = ui_->model.list();
  // Both devices are listed before the plan opens.
  ASSERT_TRUE(pump_until([&] { return list.size() == 2; })) << capture_->err();
  const std::filesystem::path plan = std::filesystem::temp_directory_path() / "vantrel-inventory-watch.csv";
  // A comma-separated plan with labels and no addresses. The file is removed right after opening,
  // so the open plan does not depend on it staying on disk.
  std::ofstream(plan) << "serial_number,label\nSTEADY,Gate A\nFLAKY,Gate B\nGATE-C,Gate C\n";
  window.openInventory(QString::fromStdString(plan.string()));
  std::filesystem::remove(plan);
  window.setWatching(true);
  // List order is not fixed, so flaky's row is located by its serial.
  const std::size_t flaky = list[0].serial_number() == "FLAKY" ? 0 : 1;
  // Allows up to 8000 ms for flaky's misses, at a 500 ms period, to mark its row gone.
  ASSERT_TRUE(pump_until([&] { return (ui_->model.row_marks(flaky) & row_mark::gone) != 0; }, 8000))
      << capture_->err();
  // STEADY answers and FLAKY is gone, yet both still count as planned and present; only GATE-C is
  // missing.
  EXPECT_NE(
      ui_->status_line().find("1 answering" + kDot + "1 gone" + kDot + "2 of 3 planned" + kDot + "1 missing"),
      std::string::npos)
      << ui_->status_line();
  const std::vector<std::string> lines = shown_lines(window.deviceList());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "missing: GATE-C (Gate C)");
  EXPECT_FALSE(ui_->model.shows(WindowModel::kMissingRow + 1)) << "the gone device is not missing";
  // A fixed size, so the picture has set dimensions.
  window.resize(760, 240);
  const QPixmap picture = window.grab();
  EXPECT_FALSE(picture.isNull());
  // The picture is saved only when the variable names a path.
  if (const char* path = std::getenv("VANTREL_INVENTORY_SCREENSHOT")) picture.save(QString::fromUtf8(path));
}

}  // namespace
