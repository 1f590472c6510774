// The window for commissioning many devices: find, sort, save, and the problems flagged. First on lines
// given to the window directly, then end to end in a namespace bed with a stray device and an address
// conflict.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bed_test.h"
#include "diag_capture.h"
#include "pump.h"
#include "shown_lines.h"
#include "sightings.h"
#include "test_text.h"
#include "window_in_bed.h"
#include "window_under_test.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testbed::sighting;

// Collects the rows the view shows, top to bottom. The tests compare this visible order, which
// follows the find and the sort, and not the model's arrival order.
std::vector<std::string> shown(const QListView* view) {
  std::vector<std::string> lines;
  for (int row = 0; row < shown_count(view); ++row) lines.push_back(shown_line(view, row));
  return lines;
}

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string,
// because the stream yields no characters.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The window with no network: replies are handed to its model directly.
class Commissioning : public testing::Test {
 protected:
  // Each test gets a fresh window and its own save folder in the temporary directory. The folder
  // is named with the process id, so test processes running side by side do not share files.
  void SetUp() override {
    ui_ = std::make_unique<WindowUnderTest>();
    window_ = &ui_->window;
    dir_ = std::filesystem::temp_directory_path() / ("vantrel-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  // Removes the save folder and everything in it, including folders a test made to block a save.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Hands a batch of sightings to the window's model while diagnostics are captured. It then
  // processes pending events, so the view and the status line reflect the batch before the test
  // reads them.
  void add(std::vector<Sighting> batch) {
    DiagCapture quiet;
    ui_->show(std::move(batch));
    QApplication::processEvents();
  }
  // Refresh without a network: the list empties and nothing is sent.
  void refresh() {
    DiagCapture quiet;
    window_->btn_exit_cb();
  }
  std::string status_line() const { return ui_->status_line(); }
  QListView* view() const { return window_->deviceList(); }
  // The model's table in arrival order, untouched by any sort or find the view applies.
  const DeviceTable& list() const { return ui_->model.list(); }

  std::unique_ptr<WindowUnderTest> ui_;
  MainWindow* window_ = nullptr;
  std::filesystem::path dir_;
};

// kA is the Beta line, kB the Alpha line and kC the Gamma line. The letters follow the order in
// which three_devices() adds them, which is the order list().lines() is checked against.
const std::string& kA = testbed::kBetaLine;
const std::string& kB = testbed::kAlphaLine;
const std::string& kC = testbed::kGammaLine;

TEST_F(Commissioning, FindShowsMatchingLinesCountsThemAndEscBringsAllBack) {
  add(testbed::three_devices());
  EXPECT_FALSE(window_->findField()->isVisible());
  // Ctrl+F on the window both shows the find field and moves the focus into it.
  QTest::keyClick(window_, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(window_->findField()->isVisible());
  EXPECT_TRUE(window_->findField()->hasFocus());
  QTest::keyClicks(window_->findField(), "s-");
  EXPECT_EQ(shown(view()), (std::vector<std::string>{kA, kB})) << "case does not matter";
  // rfind at position 0 checks only that the status starts with the count, so later parts of the
  // status line stay free.
  EXPECT_EQ(status_line().rfind("2 of 3 devices", 0), 0u) << status_line();

  // Copy and Copy all act on what is shown.
  window_->deviceList()->selectAll();
  // Both texts join lines with a newline between them and no trailing newline.
  EXPECT_EQ(window_->selectedText().toStdString(), kA + "\n" + kB);
  EXPECT_EQ(window_->allText().toStdString(), kA + "\n" + kB);

  // Refresh keeps the find: the lines that come back are found again.
  refresh();
  // After refresh has emptied the list, two lines arrive. Only the Beta one matches the find that
  // was kept, so one line of two is shown.
  add({sighting("10.0.0.100", "X-1", "Gamma"), sighting("10.0.0.10", "S-2", "Beta")});
  EXPECT_EQ(window_->findField()->text(), "s-");
  EXPECT_EQ(shown(view()), std::vector<std::string>{kA});
  EXPECT_EQ(status_line().rfind("1 of 2 devices", 0), 0u) << status_line();

  // Escape in the find field hides the field, clears its text and shows every line again in the
  // view's order, here Gamma before Beta.
  QTest::keyClick(window_->findField(), Qt::Key_Escape);
  EXPECT_FALSE(window_->findField()->isVisible());
  EXPECT_EQ(window_->findField()->text(), "");
  EXPECT_EQ(shown(view()), (std::vector<std::string>{kC, kA}));
  EXPECT_EQ(status_line().rfind("2 devices", 0), 0u) << status_line();

  // Typing while the list has the focus starts a find with what was typed.
  view()->setFocus();
  // Keys typed into the list are passed to the find field, which opens with them as its text.
  QTest::keyClicks(view(), "gam");
  EXPECT_TRUE(window_->findField()->isVisible());
  EXPECT_EQ(window_->findField()->text(), "gam");
  EXPECT_EQ(shown(view()), std::vector<std::string>{kC});
}

TEST_F(Commissioning, SortIsAViewAndListKeepsArrivalOrder) {
  add(testbed::three_devices());
  // Each case names one sort key and the lines the view must then show. The trace prints the key's
  // numeric value, so a failing case can be told apart.
  for (const testbed::SortCase& c : testbed::three_devices_sorted()) {
    SCOPED_TRACE(static_cast<int>(c.key));
    window_->sortBy(c.key);
    EXPECT_EQ(shown(view()), c.lines);
    // Sorting never reorders the table itself; only the view changes.
    EXPECT_EQ(list().lines(), (std::vector<std::string>{kA, kB, kC}));
  }
  // A line that arrives goes to its place in the order shown.
  window_->sortBy(SortKey::address);
  // The new line is placed by its address rather than appended, so it lands at row 2 among the
  // three earlier lines. The sighting's default model is VX.
  add({sighting("10.0.0.50", "M")});
  EXPECT_EQ(shown_line(view(), 2), "10.0.0.50, Model: VX, Serial Number: M");
}

TEST_F(Commissioning, SaveWritesWhatIsShownInTheFormatTheNameAsksFor) {
  // The serial =cmd and the comma in al,pha test CSV output. In CSV the serial comes back with an
  // apostrophe in front, while Text and JSON keep it as it was.
  add({sighting("10.0.0.10", "S-2", "Beta"), sighting("10.0.0.9", "=cmd", "al,pha")});
  window_->sortBy(SortKey::address);
  // saveTo returns nullopt on success and an error message otherwise. The file's extension chooses
  // the format.
  ASSERT_EQ(window_->saveTo(QString::fromStdString((dir_ / "list.txt").string())), std::nullopt);
  EXPECT_EQ(slurp(dir_ / "list.txt"),
            "10.0.0.9, Model: al,pha, Serial Number: =cmd\n10.0.0.10, Model: Beta, Serial Number: S-2\n");

  ASSERT_EQ(window_->saveTo(QString::fromStdString((dir_ / "list.csv").string())), std::nullopt);
  // Python's csv module reads the file back as an independent parser, so quoting is checked by
  // parsing and not by comparing strings.
  const std::string rows = testbed::shell_output(
      "python3 -c 'import csv, json, sys\n"
      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))))' " +
      (dir_ / "list.csv").string());
  // The header names six columns. The empty boot_state, interface and problems cells mean these
  // sightings carried none of them.
  EXPECT_EQ(json::parse(rows, nullptr, false),
            json::parse(R"([["address","model","serial_number","boot_state","interface","problems"],
                            ["10.0.0.9","al,pha","'=cmd","","",""],["10.0.0.10","Beta","S-2","","",""]])"))
      << rows;

  ASSERT_EQ(window_->saveTo(QString::fromStdString((dir_ / "list.json").string())), std::nullopt);
  // jq reads the JSON independently; there the serial =cmd keeps no apostrophe.
  EXPECT_EQ(testbed::shell_output("jq -c '[.[].serial_number]' " + (dir_ / "list.json").string()),
            "[\"=cmd\",\"S-2\"]\n");

  // A find narrows what is saved too.
  window_->openFind("beta");
  // With the find open, only the matching Beta line is written.
  ASSERT_EQ(window_->saveTo(QString::fromStdString((dir_ / "found.txt").string())), std::nullopt);
  EXPECT_EQ(slurp(dir_ / "found.txt"), "10.0.0.10, Model: Beta, Serial Number: S-2\n");
}

TEST_F(Commissioning, ASaveThatFailsSaysWhyAndLeavesNoPartOfAFile) {
  add({sighting("10.0.0.10", "S-2")});
  // A folder where the file should go: refused; nothing half-written stays beside it.
  std::filesystem::create_directories(dir_ / "taken.txt" / "inside");
  const std::optional<QString> failed =
      window_->saveTo(QString::fromStdString((dir_ / "taken.txt").string()));
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->isEmpty());
  // The failed save must leave no .part file beside the target, and the directory it refused must
  // still be there.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "taken.txt.part"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "taken.txt" / "inside"));

  const std::optional<QString> nowhere =
      window_->saveTo(QString::fromStdString((dir_ / "no" / "such.csv").string()));
  ASSERT_TRUE(nowhere.has_value());
  // A missing parent folder gives the system's message and the errno value, here 2, ENOENT.
  EXPECT_EQ(nowhere->toStdString(),
            "cannot create the new file beside it: No such file or directory (error 2)");
}

// Answers the next question box with `answer` once it opens, while it lives; asked() is what the box
// asked, empty while none has opened.
class Answerer {
 public:
  // The timer polls every 10 ms for an active modal QMessageBox. It records the first one it
  // finds, clicks the chosen button and stops, so each Answerer answers at most one box.
  explicit Answerer(QMessageBox::StandardButton answer) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Any other modal widget, such as the file dialog itself, gives nullptr from qobject_cast,
      // and polling goes on.
      if (box == nullptr) return;
      asked_ = box->text();
      poll_.stop();
      box->button(answer)->click();
    });
    poll_.start(10);
  }
  const QString& asked() const { return asked_; }

 private:
  // The Answerer owns the timer, so the polling ends when the Answerer goes out of scope.
  QTimer poll_;
  QString asked_;
};

// Ctrl+S, CSV chosen, "devices" typed while devices.csv is there: the dialog asks about devices.csv.
TEST_F(Commissioning, TheSaveDialogAsksBeforeReplacingTheFileTheChosenTypeNames) {
  add({sighting("10.0.0.10", "S-2")});
  std::ofstream(dir_ / "devices.csv") << "old";
  QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier);
  // The dialog is looked up as a child of the window, so it must be a widget dialog parented to
  // it.
  auto* dialog = window_->findChild<QFileDialog*>();
  ASSERT_NE(dialog, nullptr) << "Ctrl+S opened no save dialog";
  // pump_until processes events until the dialog is visible and returns false if it never becomes
  // visible.
  ASSERT_TRUE(pump_until([&] { return dialog->isVisible(); }));
  dialog->setDirectory(QString::fromStdString(dir_.string()));
  // These object names belong to Qt's widget-based file dialog; the test cannot drive a dialog
  // without them.
  auto* type = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(type != nullptr && name != nullptr) << "not Qt's own dialog";
  type->setFocus();
  QTest::keyClick(type, Qt::Key_Down);  // Text, then CSV
  ASSERT_EQ(dialog->selectedNameFilter(), "CSV (*.csv)");
  name->setFocus();
  QTest::keyClicks(name, QStringLiteral("devices"));

  // First No, then Yes. No must leave the dialog open and the file untouched, after which Return
  // is pressed again and Yes lets the save go ahead.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::No ? "no" : "yes");
    const Answerer answerer(answer);
    QTest::keyClick(name, Qt::Key_Return);
    // An empty asked() after the wait means that no question about replacing the file appeared.
    ASSERT_TRUE(pump_until([&] { return !answerer.asked().isEmpty(); })) << "nothing was asked";
    EXPECT_TRUE(answerer.asked().contains(QStringLiteral("devices.csv"))) << answerer.asked().toStdString();
    if (answer == QMessageBox::No) {
      EXPECT_TRUE(dialog->isVisible()) << "No goes back to the dialog";
      EXPECT_EQ(slurp(dir_ / "devices.csv"), "old");
    }
  }
  // After Yes the dialog closes and is destroyed, so the window has no QFileDialog child left.
  EXPECT_TRUE(pump_until([&] { return window_->findChild<QFileDialog*>() == nullptr; }));
  // The old contents were replaced by a CSV header, which shows the chosen filter decided the
  // format.
  EXPECT_EQ(slurp(dir_ / "devices.csv").rfind("address,model,serial_number,", 0), 0u) << "saved as CSV";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "devices")) << "nothing saved under the name as typed";
}

// A platform's own dialog may give back the name as typed: the window adds the extension and asks.
TEST_F(Commissioning, ANameGivenBackWithoutAnExtensionIsAskedAboutByTheWindow) {
  add({sighting("10.0.0.10", "S-2")});
  const QString typed = QString::fromStdString((dir_ / "devices").string());
  std::ofstream(dir_ / "devices.json") << "old";
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::No ? "no" : "yes");
    const Answerer answerer(answer);
    // saveChosen is called directly with a bare name and a filter, as a platform dialog would hand
    // them back.
    window_->saveChosen(typed, QStringLiteral("JSON (*.json)"));
    EXPECT_EQ(answerer.asked(), "devices.json already exists.\nDo you want to replace it?");
    // No leaves the old content, which starts with o; Yes replaces it with a JSON array, which
    // starts with [.
    EXPECT_EQ(slurp(dir_ / "devices.json").substr(0, 1), answer == QMessageBox::No ? "o" : "[");
  }
  // Nothing there: nothing to ask.
  const Answerer answerer(QMessageBox::No);
  // devices.txt does not exist, so the save goes ahead without a question and asked() stays empty.
  window_->saveChosen(typed, QStringLiteral("Text (*.txt)"));
  EXPECT_EQ(answerer.asked(), "");
  EXPECT_EQ(slurp(dir_ / "devices.txt"), "10.0.0.10, Model: VX, Serial Number: S-2\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "devices"));
}

TEST_F(Commissioning, ProblemsAreFlaggedOnBothLinesWithATooltipAndCounted) {
  add({sighting("10.0.0.10", "A"), sighting("10.0.0.11", "B")});
  // The problems role gives the flags as an integer, and 0 means none.
  EXPECT_EQ(view()->model()->index(0, 0).data(DeviceModel::kProblemsRole).toInt(), 0);
  add({sighting("10.0.0.10", "C")});  // a second device on A's address
  for (const int row : {0, 2}) {
    SCOPED_TRACE(row);
    const QModelIndex at = view()->model()->index(row, 0);
    EXPECT_EQ(at.data(DeviceModel::kProblemsRole).toInt(), problem::address_conflict);
    EXPECT_FALSE(qvariant_cast<QIcon>(at.data(Qt::DecorationRole)).isNull()) << "flagged with an icon";
    EXPECT_EQ(at.data(Qt::ToolTipRole).toString().toStdString(),
              "Address conflict: devices with different serial numbers answer from this address.");
  }
  EXPECT_EQ(view()->model()->index(1, 0).data(DeviceModel::kProblemsRole).toInt(), 0);
  // A line with no problem has no tooltip at all: an invalid QVariant, not an empty string.
  EXPECT_FALSE(view()->model()->index(1, 0).data(Qt::ToolTipRole).isValid());
  // The count is of flagged lines, here two of three. The separator is written as UTF-8 bytes.
  EXPECT_EQ(status_line().rfind("3 devices  \xC2\xB7  2 problems", 0), 0u) << status_line();
  EXPECT_EQ(shown_line(view(), 0), "10.0.0.10, Model: VX, Serial Number: A")
      << "the line itself is unchanged";
}

TEST_F(Commissioning, KeysAndNamesForKeyboardAndScreenReaderUsers) {
  EXPECT_EQ(view()->accessibleName(), "Devices");
  EXPECT_EQ(window_->findField()->accessibleName(), "Find");
  EXPECT_EQ(window_->statusLine()->accessibleName(), "Status");
  EXPECT_EQ(window_->refreshButton()->text(), "Refresh");
  // Tab: button, list, find field.
  window_->openFind();
  window_->refreshButton()->setFocus();
  EXPECT_EQ(window_->refreshButton()->nextInFocusChain(), view());
  // Widgets that cannot take the focus are skipped along the chain, as Tab skips them. The first
  // widget that can take it after the list must be the find field.
  QWidget* after_list = view()->nextInFocusChain();
  while (after_list != nullptr && after_list->focusPolicy() == Qt::NoFocus)
    after_list = after_list->nextInFocusChain();
  EXPECT_EQ(after_list, window_->findField());
}

// End to end: the window in the tool namespace of a bed whose default route leaves by eth1; on eth0's
// segment a device left at 192.168.1.50, two devices on 10.77.0.50, and one in order.
class CommissioningInBed : public WindowInBed {
 protected:
  void SetUp() override {
    // When the bed cannot be set up, SetUp returns early without adding devices or opening the
    // window.
    if (!set_up_bed(2)) return;
    // Returns the address of the device in order. Any failure while adding the devices is caught
    // by HasFailure before the window opens.
    good_ = add_problem_devices();
    ASSERT_FALSE(HasFailure());
    open_window();
  }

  std::string good_;  // the address of the device in order
};

TEST_F(CommissioningInBed, AStrayDeviceAndAnAddressConflictAreFlaggedShownAndSaved) {
  const DeviceTable& list = ui_->model.list();
  MainWindow* window = &ui_->window;
  // The four devices are the stray one, the two twins and the good one. On a timeout, the captured
  // output and error streams are printed.
  ASSERT_TRUE(pump_until([&] { return list.size() == 4; })) << capture_->out() << capture_->err();
  std::map<std::string, const DeviceRecord*> by_serial;
  // Rows are keyed by serial number, because the order in which devices answer over the network is
  // not fixed.
  for (std::size_t row = 0; row < list.size(); ++row)
    by_serial[std::string(list[row].serial_number())] = &list[row];
  EXPECT_EQ(by_serial["STRAY"]->problems(), problem::outside_subnets);
  EXPECT_EQ(by_serial["TWIN-A"]->problems(), problem::address_conflict);
  EXPECT_EQ(by_serial["TWIN-B"]->problems(), problem::address_conflict);
  EXPECT_EQ(by_serial["GOOD"]->problems(), 0);
  for (std::size_t row = 0; row < list.size(); ++row) {
    if (list[row].serial_number() != "STRAY") continue;
    EXPECT_EQ(
        window->deviceModel()->index(static_cast<int>(row)).data(Qt::ToolTipRole).toString().toStdString(),
        "Outside this computer's subnets: it answered on eth0 (10.77.0.1) but can be reached only after it "
        "is re-addressed.");
  }
  // find, rather than a check at the start, lets the full status text have anything before the
  // count.
  EXPECT_NE(window->statusLine()->fullText().toStdString().find("4 devices  \xC2\xB7  3 problems"),
            std::string::npos)
      << window->statusLine()->fullText().toStdString();

  // The user guide's picture of a find and a flagged line, when asked for.
  if (const char* picture = std::getenv("VANTREL_FIND_SCREENSHOT")) {
    window->resize(900, 300);
    window->openFind("10.77");
    QApplication::processEvents();
    window->grab().save(QString::fromUtf8(picture));
    window->closeFind();
  }

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantrel-bed-" + bed_->prefix());
  std::filesystem::create_directories(dir);
  ASSERT_EQ(window->saveTo(QString::fromStdString((dir / "site.csv").string())), std::nullopt);
  ASSERT_EQ(window->saveTo(QString::fromStdString((dir / "site.json").string())), std::nullopt);
  // DictReader reads each row by column name; the rows are sorted by serial, so the answer order
  // does not matter.
  const std::string csv = testbed::shell_output(
      "python3 -c 'import csv, sys\n"
      "for r in sorted(csv.DictReader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")), "
      "key=lambda r: r[\"serial_number\"]):\n"
      "    print(r[\"serial_number\"], r[\"address\"], r[\"interface\"], r[\"problems\"])' " +
      (dir / "site.csv").string());
  // GOOD's problems cell is empty, which leaves a trailing space after its interface.
  EXPECT_EQ(csv, "GOOD " + good_ +
                     " eth0 (10.77.0.1) \n"
                     "STRAY 192.168.1.50 eth0 (10.77.0.1) outside_subnets\n"
                     "TWIN-A 10.77.0.50 eth0 (10.77.0.1) address_conflict\n"
                     "TWIN-B 10.77.0.50 eth0 (10.77.0.1) address_conflict\n");
  // In JSON the interface is an object whose name is read, and problems is an array, empty for
  // GOOD.
  EXPECT_EQ(
      testbed::shell_output(
          "jq -c 'sort_by(.serial_number) | map([.serial_number, .interface.name, .problems])' " +
          (dir / "site.json").string()),
      "[[\"GOOD\",\"eth0\",[]],[\"STRAY\",\"eth0\",[\"outside_subnets\"]],[\"TWIN-A\",\"eth0\",[\"address_"
      "conflict\"]],[\"TWIN-B\",\"eth0\",[\"address_conflict\"]]]\n");
  std::filesystem::remove_all(dir);
}

// A device whose model holds a line feed and a forged device line, beside a normal one, for real: the list
// shows it escaped, and Copy, Copy all and a saved .txt give two lines; the find finds it by its escape.
class ForgedLineInBed : public WindowInBed {
 protected:
  void SetUp() override {
    if (!set_up_bed(1)) return;
    forged_ = add_device("forged", "0",
                         {"--model", testbed::kForgedModel, "--serial", "F-1", "--boot-state", "none"});
    normal_ = add_device("normal", "0", {"--model", "VX", "--serial", "N-1"});
    ASSERT_FALSE(HasFailure());
    open_window();
  }

  std::vector<std::string> forged_;
  std::vector<std::string> normal_;
};

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(ForgedLineInBed, OneDeviceIsOneLineInTheListCopyAndASavedTxt) {
  MainWindow* window = &ui_->window;
  QListView* view = window->deviceList();
  ASSERT_TRUE(pump_until([&] { return shown_count(view) == 2; })) << capture_->out() << capture_->err();
  // The expected line uses the model as the list shows it, escaped, not the raw model.
  const std::string forged = testbed::device_line(forged_[0], testbed::kForgedModelShown, "F-1", "none");
  // Both sides are sorted, because the two devices may answer in either order.
  const std::vector<std::string> wanted = sorted({forged, testbed::device_line(normal_[0], "VX", "N-1")});
  EXPECT_EQ(sorted(shown(view)), wanted);

  view->selectAll();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  // testbed::lines splits at line breaks, so getting exactly the two wanted lines shows the
  // model's line feed was escaped in the copy.
  EXPECT_EQ(sorted(testbed::lines(QGuiApplication::clipboard()->text().toStdString())), wanted);
  EXPECT_EQ(sorted(testbed::lines(window->allText().toStdString())), wanted);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantrel-bed-" + bed_->prefix());
  std::filesystem::create_directories(dir);
  ASSERT_EQ(window->saveTo(QString::fromStdString((dir / "site.txt").string())), std::nullopt);
  // The saved text file must split into the same two lines, so its line feed is escaped too.
  EXPECT_EQ(sorted(testbed::lines(slurp(dir / "site.txt"))), wanted);
  ASSERT_EQ(window->saveTo(QString::fromStdString((dir / "site.json").string())), std::nullopt);
  std::vector<std::string> models;
  for (const json& device : json::parse(slurp(dir / "site.json")))
    models.push_back(device["model"].get<std::string>());
  EXPECT_EQ(sorted(models), sorted({testbed::kForgedModel, "VX"})) << "JSON keeps the exact model";
  std::filesystem::remove_all(dir);

  // The find text holds a backslash, x0a and an address, the escape as the list shows it, so the
  // find searches the escaped text.
  window->openFind("\\x0a10.77.0.99");
  EXPECT_EQ(shown(view), std::vector<std::string>{forged});
}

}  // namespace
