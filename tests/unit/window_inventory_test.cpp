// The window model with an inventory open, without a window and without a network: plans read from files
// the test writes, replies fed as news.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "diag_capture.h"
#include "sightings.h"
#include "vantrel/plan_read.h"
#include "window_model.h"

namespace {

using testbed::sighting;
using namespace std::chrono_literals;

constexpr std::size_t kMissing = WindowModel::kMissingRow;
const std::string kDot = "  \xC2\xB7  ";

// Gate A and B planned at an address each, Gate C at one nobody answers from, D anywhere.
constexpr char kPlanCsv[] =
    "serial_number,address,label\n"
    "S-1,10.0.0.1,Gate A\n"
    "S-2,10.0.0.2,Gate B\n"
    "S-3,10.0.0.13,Gate C\n"
    "S-4,,\n";

class Inventory : public testing::Test {
 protected:
  // Each test starts from an empty directory of its own, so file() can write plans into it without
  // clashing with other tests.
  void SetUp() override { std::filesystem::create_directories(dir_); }
  // Removes the directory and every plan written into it, including files named in failing cases.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes in binary mode so the bytes reach the plan reader exactly as given, such as the lone
  // \xff byte in the unreadable-file case; returns the full path for open_inventory().
  std::string file(const std::string& name, const std::string& contents) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  // The name lets a test write a second plan or a bad file next to the first.
  InventoryOpened open(const std::string& contents, const std::string& name = "plan.csv") {
    return model_.open_inventory(file(name, contents));
  }
  // Wraps the sightings as session news, so the model takes them as it would from a running
  // session.
  ModelChanges answer(SightingBatch batch) { return model_.apply(testbed::news_of(std::move(batch))); }
  // Texts of the rows in view order; with a plan open, row_text adds a tab and the inventory
  // words, and missing lines appear among them.
  std::vector<std::string> shown() const {
    std::vector<std::string> texts;
    for (const std::size_t row : model_.shown_rows()) texts.push_back(model_.row_text(row));
    return texts;
  }
  std::string status() const { return model_.status_text().line; }
  // S-1 where planned, S-2 elsewhere, S-4 anywhere, U-9 outside the plan.
  void answer_four() {
    // "s-2 " is lower case with a trailing space yet still matches S-2 in the plan: the first test
    // shows it as moved (Gate B).
    answer({sighting("10.0.0.1", "S-1"), sighting("10.0.0.9", "s-2 "), sighting("10.0.0.4", "S-4"),
            sighting("10.0.0.5", "U-9")});
  }

  // Declared first, so it is constructed before and destroyed after the session and model below.
  DiagCapture capture_;
  // The random seed and the test's name keep the directory apart from other runs and other tests.
  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() /
      ("vantrel-inventory-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Must stay above model_, which is built from it: members are constructed in declaration order.
  DiscoverySession session_;
  WindowModel model_{session_};
};

TEST_F(Inventory, MarksEachDeviceAndShowsTheMissingAfterThem) {
  // Devices are listed before any plan exists; opening the plan then marks the rows already
  // listed.
  answer_four();
  const InventoryOpened opened = open(kPlanCsv);
  EXPECT_TRUE(opened.error.empty()) << opened.error;
  EXPECT_TRUE(opened.changes.inventory);
  EXPECT_TRUE(opened.changes.view);
  EXPECT_EQ(shown(), (std::vector<std::string>{
                         "10.0.0.1, Model: VX, Serial Number: S-1\texpected (Gate A)",
                         "10.0.0.9, Model: VX, Serial Number: s-2 \tmoved (Gate B), planned at 10.0.0.2",
                         "10.0.0.4, Model: VX, Serial Number: S-4\texpected, planned at any address",
                         "10.0.0.5, Model: VX, Serial Number: U-9\tunexpected",
                         "missing: S-3 (Gate C), planned at 10.0.0.13",
                     }));
  // An expected device at its planned address carries no mark bits.
  EXPECT_EQ(model_.row_marks(0), 0);
  EXPECT_EQ(model_.row_marks(1), row_mark::moved);
  EXPECT_EQ(model_.row_marks(3), row_mark::unexpected);
  // A missing line is addressed as kMissing plus its position in the plan: kMissing + 2 is the
  // third planned device, S-3.
  EXPECT_EQ(model_.row_marks(kMissing + 2), row_mark::missing);
  EXPECT_EQ(model_.mark_words(1), "Moved: planned at 10.0.0.2");
  EXPECT_EQ(model_.mark_words(3), "Unexpected: not in the inventory");
  EXPECT_FALSE(model_.mark_words(kMissing + 2).empty());
  // The inventory words live only in row_text; the list entry keeps the reply's line unchanged.
  EXPECT_EQ(model_.list()[1].line(), "10.0.0.9, Model: VX, Serial Number: s-2 ") << "the line stays as it is";
  // Worked counts: S-1, S-2 and S-4 answered, so 3 of 4 planned; S-3 is missing; U-9 is
  // unexpected; S-2 is moved.
  EXPECT_EQ(status(), "4 devices" + kDot + "3 of 4 planned" + kDot + "1 missing" + kDot + "1 unexpected" +
                          kDot + "1 moved");
  // The second argument is whether a row is selected; Close inventory is offered while a plan is
  // open.
  EXPECT_TRUE(menu_state(model_, false).close_inventory);
}

TEST_F(Inventory, AMissingDeviceThatAnswersLeavesItsMissingLine) {
  open(kPlanCsv);
  // With nothing listed, each of the four planned devices has a missing line.
  EXPECT_EQ(shown().size(), 4u) << "all four missing";
  EXPECT_TRUE(menu_state(model_, false).copy_all) << "missing lines can be copied";
  // S-3 answers at its planned address, so its missing line gives way to a device row.
  const ModelChanges changes = answer({sighting("10.0.0.13", "S-3")});
  EXPECT_EQ(changes.missing_changed, std::vector<std::size_t>{kMissing + 2});
  EXPECT_EQ(changes.new_rows, 1u);
  EXPECT_FALSE(model_.shows(kMissing + 2));
  EXPECT_TRUE(model_.shows(kMissing + 0));
  EXPECT_EQ(shown().front(), "10.0.0.13, Model: VX, Serial Number: S-3\texpected (Gate C)");
  // Only one device is listed, hence the singular "1 device".
  EXPECT_EQ(status(), "1 device" + kDot + "1 of 4 planned" + kDot + "3 missing");
  // A repeat of a line already listed adds no row and changes no missing line.
  EXPECT_TRUE(answer({sighting("10.0.0.13", "S-3")}).missing_changed.empty()) << "listed already";

  // Refresh empties the list but keeps the plan, so all four planned devices are missing again.
  const ModelChanges refreshed = model_.refresh();
  EXPECT_TRUE(refreshed.cleared);
  EXPECT_TRUE(refreshed.view) << "the missing lines come back";
  EXPECT_TRUE(model_.shows(kMissing + 2));
  EXPECT_NE(status().find("0 of 4 planned" + kDot + "4 missing"), std::string::npos) << status();
}

TEST_F(Inventory, TheFindLooksAtLabelsAndMissingLines) {
  answer_four();
  open(kPlanCsv);
  const std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> cases = {
      {"gate a", {"10.0.0.1, Model: VX, Serial Number: S-1\texpected (Gate A)"}, "1 of 4 devices"},
      {"GATE C", {"missing: S-3 (Gate C), planned at 10.0.0.13"}, "0 of 4 devices"},
      {"unexpected", {"10.0.0.5, Model: VX, Serial Number: U-9\tunexpected"}, "1 of 4 devices"},
      {"10.0.0.1",
       {"10.0.0.1, Model: VX, Serial Number: S-1\texpected (Gate A)",
        "missing: S-3 (Gate C), planned at 10.0.0.13"},
       "1 of 4 devices"},
  };
  for (const auto& [needle, lines, count] : cases) {
    model_.set_find(needle);
    EXPECT_EQ(shown(), lines) << needle;
    EXPECT_EQ(status().substr(0, count.size()), count) << needle;
  }
  // Typing on narrows what is shown (a front end need only take lines away: the model gives the rows it
  // showed and those it keeps); anything else shows afresh.
  model_.set_find(std::nullopt);
  const ModelChanges opened = model_.set_find("gate");
  ASSERT_TRUE(opened.narrowed);
  EXPECT_EQ(opened.narrowed->shown, model_.shown_rows("")) << "everything, before the first character";
  EXPECT_EQ(opened.narrowed->kept, model_.shown_rows("gate"));
  // "GATE A" extends "gate" when case is ignored, so it narrows: shown holds the three Gate rows
  // kept before.
  const ModelChanges narrowed = model_.set_find("GATE A");
  ASSERT_TRUE(narrowed.narrowed);
  EXPECT_EQ(narrowed.narrowed->shown.size(), 3u) << "what it showed before: Gate A, B and C";
  EXPECT_EQ(narrowed.narrowed->kept, model_.shown_rows());
  EXPECT_EQ(status().substr(0, 14), "1 of 4 devices") << "counted by the narrowing";
  // A shorter text widens the view, so the model reports no narrowing.
  EXPECT_FALSE(model_.set_find("gate").narrowed);
  model_.set_find("gate b");
  // "gate a" does not extend "gate b", so it is not a narrowing.
  EXPECT_FALSE(model_.set_find("gate a").narrowed) << "not holding the one before";
  model_.set_find("gate a");
  // With the plan closed, no line carries a label, so the open find "gate a" matches nothing.
  EXPECT_TRUE(model_.close_inventory().view);
  EXPECT_TRUE(shown().empty()) << "without the plan no line holds a label";
  EXPECT_EQ(status().substr(0, 14), "0 of 4 devices");
}

// Missing lines sort by their serial number, their planned address (after every address when planned at
// none), their label after the devices for Model, and after the devices in plan order for Arrival.
TEST_F(Inventory, MissingLinesSortAmongTheDevices) {
  answer({sighting("10.0.0.20", "S-5", "Beta"), sighting("10.0.0.1", "S-1", "alpha")});
  // S-1 is planned with no label, S-4 with no address, and S-0 at an address nobody answers from.
  open("serial_number,address,label\nS-1,10.0.0.1,\nS-4,,zz\nS-3,10.0.0.13,Gate C\nS-0,10.0.0.99,aa\n");
  const std::string s5 = "10.0.0.20, Model: Beta, Serial Number: S-5\tunexpected";
  const std::string s1 = "10.0.0.1, Model: alpha, Serial Number: S-1\texpected";
  const std::string m4 = "missing: S-4 (zz)";
  const std::string m3 = "missing: S-3 (Gate C), planned at 10.0.0.13";
  const std::string m0 = "missing: S-0 (aa), planned at 10.0.0.99";
  const std::vector<std::pair<SortKey, std::vector<std::string>>> cases = {
      {SortKey::arrival, {s5, s1, m4, m3, m0}},
      {SortKey::address, {s1, m3, s5, m0, m4}},
      {SortKey::model, {s1, s5, m0, m3, m4}},
      {SortKey::serial_number, {m0, s1, m3, m4, s5}},
  };
  for (const auto& [key, lines] : cases) {
    model_.set_sort(key);
    EXPECT_EQ(shown(), lines) << static_cast<int>(key);
    const std::vector<std::size_t> rows = model_.shown_rows();
    // goes_before must agree with the order shown, one way only, for every neighbouring pair.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      EXPECT_TRUE(model_.goes_before(rows[i], rows[i + 1])) << static_cast<int>(key) << " at " << i;
      EXPECT_FALSE(model_.goes_before(rows[i + 1], rows[i])) << static_cast<int>(key) << " at " << i;
    }
  }
}

TEST_F(Inventory, AnotherPlanReplacesItAndClosingReturnsToThePlainList) {
  answer_four();
  open(kPlanCsv);
  // The one-serial-per-line plan replaces the first: U-9 becomes expected at any address, S-7 is
  // missing, and S-1, S-2 and S-4 become unexpected.
  const InventoryOpened second = open("U-9\nS-7\n", "plan.txt");
  EXPECT_TRUE(second.error.empty()) << second.error;
  // missing_rows is 2 here, the plan's size, though only S-7 is missing; the four-line plan gives
  // 4 further down.
  EXPECT_EQ(model_.missing_rows(), 2u);
  EXPECT_EQ(model_.row_text(3), "10.0.0.5, Model: VX, Serial Number: U-9\texpected, planned at any address");
  EXPECT_EQ(status(), "4 devices" + kDot + "1 of 2 planned" + kDot + "1 missing" + kDot + "3 unexpected");

  // Closing drops every mark, and each row's text returns to its plain line.
  const ModelChanges closed = model_.close_inventory();
  EXPECT_TRUE(closed.inventory);
  EXPECT_EQ(model_.plan(), nullptr);
  EXPECT_EQ(model_.row_marks(3), 0);
  EXPECT_EQ(model_.row_text(3), "10.0.0.5, Model: VX, Serial Number: U-9");
  EXPECT_EQ(shown().size(), 4u);
  EXPECT_EQ(status(), "4 devices");
  EXPECT_FALSE(menu_state(model_, false).close_inventory);
  // A second close finds no plan and so reports no inventory change.
  EXPECT_FALSE(model_.close_inventory().inventory) << "none open";
}

TEST_F(Inventory, AFileThatCannotBeReadNamesTheLineAndKeepsThePlanOpen) {
  answer_four();
  open(kPlanCsv);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"serial_number,address\nS-1,10.0.0.1\nS-2,10.0.0.300\n",
       "The inventory was not opened: line 3: the address '10.0.0.300' is not an IPv4 address"},
      {"S-1\nGate \xff\n", "The inventory was not opened: line 2: not UTF-8 text"},
  };
  for (const auto& [contents, error] : cases) {
    const InventoryOpened opened = open(contents, "bad.csv");
    // Only the start of the error is compared.
    EXPECT_EQ(opened.error.substr(0, error.size()), error);
    EXPECT_FALSE(opened.changes.inventory);
    // A failed read leaves the earlier four-device plan in place.
    EXPECT_EQ(model_.missing_rows(), 4u) << "the plan open stays";
    EXPECT_NE(status().find("3 of 4 planned"), std::string::npos);
  }
  const InventoryOpened none = model_.open_inventory((dir_ / "no-such-file.txt").string());
  EXPECT_NE(none.error.find("cannot"), std::string::npos) << none.error;
}

TEST_F(Inventory, SerialNumbersPlannedTwiceAreNamedAndTheFirstIsKept) {
  const InventoryOpened opened = open("S-1\nS-2\n s-1\n", "plan.txt");
  EXPECT_TRUE(opened.error.empty());
  EXPECT_NE(opened.notes.find("planned more than once"), std::string::npos) << opened.notes;
  EXPECT_NE(opened.notes.find("line 3"), std::string::npos) << opened.notes;
  EXPECT_EQ(model_.missing_rows(), 2u);
  // A plan with no repeats opens with no notes.
  EXPECT_TRUE(open("S-1\n", "plan.txt").notes.empty());
}

// A planned device the watch saw leave is gone, not missing: its line stays.
TEST(InventoryWatch, AGonePlannedDeviceIsGoneAndNotMissing) {
  DiagCapture capture;
  // The clock stays at a fixed second and moves only when the loop adds to now, which options.now
  // reads by reference.
  Watch::Clock::time_point now = Watch::Clock::from_time_t(1'700'000'000);
  WatchOptions options;
  options.period = 50ms;
  options.now = [&] { return now; };
  options.probe = [] {
    ProbeWalk walk;
    walk.interfaces = walk.probed = 1;
    return std::optional(walk);
  };
  DiscoverySession session;
  // The two empty arguments leave the dropped-lines source and the firewall look at their
  // defaults; only the watch options are set.
  WindowModel model(session, {}, {}, options);
  Plan plan;
  plan.add({"S-1", "Gate A", std::nullopt, 1});
  plan.add({"S-2", "Gate B", std::nullopt, 2});
  // The plan is handed over directly, with no file to read.
  model.open_plan(std::move(plan));
  model.set_watching(true);
  model.apply(testbed::news_of({sighting("10.0.0.1", "S-1"), sighting("10.0.0.2", "S-2")}));
  // Each round only S-1 answers and 5 s pass, so S-2 stays silent for 15 s over the three rounds.
  for (int round = 0; round < 3; ++round) {
    model.apply(testbed::news_of({sighting("10.0.0.1", "S-1")}));
    now += 5s;
    model.watch_elapsed();
  }
  EXPECT_EQ(model.row_marks(1), row_mark::gone);
  // S-2's row stays, marked gone, and its missing line kMissing + 1 is not shown.
  EXPECT_FALSE(model.shows(kMissing + 1));
  const std::string line = model.status_text().line;
  EXPECT_NE(line.find("1 answering" + kDot + "1 gone" + kDot + "2 of 2 planned"), std::string::npos) << line;
  EXPECT_EQ(line.find("missing"), std::string::npos) << line;
}

// What a save holds: the rows shown, missing lines where they stand; a .txt save read back is the plan.
TEST_F(Inventory, ASaveHoldsTheMissingLinesAndReadsBackAsThePlan) {
  answer_four();
  open(kPlanCsv);
  // By serial number the missing S-3 line falls between the rows for s-2 and S-4, which the text
  // check below relies on.
  model_.set_sort(SortKey::serial_number);
  const std::vector<std::size_t> rows = model_.shown_rows();
  const std::string text = model_.export_rows(rows, ExportFormat::text);
  EXPECT_NE(text.find("\nmissing: S-3 (Gate C), planned at 10.0.0.13\n10.0.0.4, "), std::string::npos)
      << text;
  const std::string csv = model_.export_rows(rows, ExportFormat::csv);
  // The header is the first record, taken up to its \r.
  EXPECT_EQ(csv.substr(0, csv.find('\r')),
            "address,model,serial_number,boot_state,interface,problems,inventory,label,"
            "planned_address");
  // A missing line fills the inventory, label and planned_address columns at the end of its
  // record.
  EXPECT_NE(csv.find(",missing,Gate C,10.0.0.13"), std::string::npos) << csv;
  const std::string json = model_.export_rows(rows, ExportFormat::json);
  EXPECT_NE(json.find("\"inventory\":\"missing\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"inventory\":\"moved\""), std::string::npos) << json;

  // A set of normalized serial, label and address, so order and the spelling of a serial do not
  // affect the comparison.
  const auto planned = [](const Plan& plan) {
    std::set<std::tuple<std::string, std::string, std::optional<std::uint32_t>>> devices;
    for (const PlannedDevice& device : plan.devices())
      devices.emplace(normalized_serial(device.serial_number), device.label, device.address);
    return devices;
  };
  // The text save is read as a .txt plan, and its planned devices must equal those of the plan
  // open in the model.
  const PlanRead again = read_plan(text, "list.txt");
  ASSERT_FALSE(again.error) << again.error->text();
  EXPECT_EQ(planned(again.plan), planned(*model_.plan()));
}

}  // namespace
