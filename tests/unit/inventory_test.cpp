// A plan held against the answering devices: verdicts, the tally that decides vantrel-discover's status
// and the windows' counts, the text forms, and the saved lists that read back as the plan they were
// saved with.
#include "vantrel/inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "vantrel/inventory_text.h"
#include "vantrel/ipv4_text.h"
#include "vantrel/list_format.h"
#include "vantrel/plan_read.h"
#include "vantrel/plan_tally.h"

namespace {

std::uint32_t ip(const char* text) {
  return *parse_ipv4(text);
}

// S-1 "Gate A" at 10.0.0.1; S-2 "Gate (B)" at 10.0.0.2; S-3 anywhere; "S\4" with a tab in its label at
// 10.0.0.4; S-5 anywhere, no label.
Plan sample_plan() {
  const PlanRead read = read_plan(
      "serial_number,label,address\n"
      "S-1,Gate A,10.0.0.1\n"
      "S-2,Gate (B),10.0.0.2\n"
      "S-3,Boiler,\n"
      "\"S\\4\",\"tab\there\",10.0.0.4\n"
      "S-5,,\n");
  EXPECT_FALSE(read.error);
  return read.plan;
}

TEST(Judge, ByNormalizedSerialAndPlannedAddress) {
  const Plan plan = sample_plan();
  struct Case {
    const char* serial;
    const char* address;
    InventoryState state;
    std::optional<std::size_t> planned;
  };
  const Case cases[] = {
      {"S-1", "10.0.0.1", InventoryState::expected, 0},
      {" s-1\t", "10.0.0.1", InventoryState::expected, 0},
      {"S-1", "10.0.0.9", InventoryState::moved, 0},
      {"S-3", "192.168.1.1", InventoryState::expected, 2},
      {"S-9", "10.0.0.1", InventoryState::unexpected, {}},
      {"S-1x", "10.0.0.1", InventoryState::unexpected, {}},
  };
  for (const Case& c : cases) {
    const Verdict verdict = judge(plan, c.serial, ip(c.address));
    EXPECT_EQ(verdict.state, c.state) << c.serial << " at " << c.address;
    EXPECT_EQ(verdict.planned, c.planned) << c.serial << " at " << c.address;
  }
}

DeviceRecord device(const char* host, const std::string& serial, bool boot = true) {
  return DeviceRecord(protocol::DeviceLine(host, {"VX", serial, boot}), ip(host));
}

// The rows listed, each told to the tally as the listing tells it: a line listed already is no new row.
struct Listed {
  DeviceTable table;
  void add(PlanTally& tally, const char* host, const std::string& serial, bool boot = true) {
    if (table.add(device(host, serial, boot), 0).result == DeviceTable::AddResult::added)
      tally.listed(table[table.size() - 1]);
  }
};

TEST(Tally, DecidesWhetherTheNetworkIsAsPlanned) {
  const Plan plan = sample_plan();
  Listed listed;
  PlanTally tally(plan, listed.table);
  EXPECT_EQ(tally.counts().missing, 5u);
  EXPECT_EQ(tally.missing_indices(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  listed.add(tally, "10.0.0.1", "S-1");
  listed.add(tally, "10.0.0.1", "S-1");         // answering again changes nothing
  listed.add(tally, "10.0.0.1", "S-1", false);  // nor does its second line
  listed.add(tally, "10.9.9.9", "S-3");
  listed.add(tally, "10.0.0.4", "S\\4");
  listed.add(tally, "10.0.0.5", "s-5");
  EXPECT_EQ(tally.counts(), (InventoryCounts{5, 4, 1, 0, 0}));
  EXPECT_EQ(tally.missing_indices(), (std::vector<std::size_t>{1}));
  listed.add(tally, "10.0.0.2", "S-2");
  EXPECT_TRUE(tally.counts().as_planned());
  // A device outside the plan counts once however many lines it has; a planned one elsewhere once
  // however many addresses.
  listed.add(tally, "10.0.0.8", "X-1");
  listed.add(tally, "10.0.0.8", "x-1 ");
  listed.add(tally, "10.0.0.7", "S-2");
  listed.add(tally, "10.0.0.6", "S-2");
  EXPECT_EQ(tally.counts(), (InventoryCounts{5, 5, 0, 1, 1}));
  EXPECT_FALSE(tally.counts().as_planned());
  EXPECT_EQ(tally.verdict(listed.table.size() - 1).state, InventoryState::moved);
}

// Rows let go for room, or a list emptied: the tally counts the rows listed now.
TEST(Tally, CountsTheRowsListedNow) {
  const Plan plan = sample_plan();
  Listed listed;
  PlanTally tally(plan, listed.table);
  listed.add(tally, "10.0.0.1", "S-1");
  listed.add(tally, "10.0.0.8", "X-1");
  listed.add(tally, "10.0.0.2", "S-2");
  listed.table.keep_only({2});
  tally.recount(listed.table);
  EXPECT_EQ(tally.counts(), (InventoryCounts{5, 1, 4, 0, 0}));
  EXPECT_EQ(tally.verdict(0).planned, 1u);
  listed.table.clear();
  tally.recount(listed.table);
  EXPECT_EQ(tally.counts(), (InventoryCounts{5, 0, 5, 0, 0}));
}

TEST(TextForms, MissingLinesAndInventoryWords) {
  const Plan plan = sample_plan();
  EXPECT_EQ(missing_line(plan[0]), "missing: S-1 (Gate A), planned at 10.0.0.1");
  EXPECT_EQ(missing_line(plan[3]), "missing: S\\\\4 (tab\\x09here), planned at 10.0.0.4");
  EXPECT_EQ(missing_line(plan[4]), "missing: S-5");
  // A serial number's " (" could pass for the label's start: it is shown " \x28".
  EXPECT_EQ(missing_line({"S (1) (2)", "Gate", std::nullopt, 1}), "missing: S \\x281) \\x282) (Gate)");
  const std::tuple<Verdict, std::string> cases[] = {
      {{InventoryState::expected, 0}, "expected (Gate A)"},
      {{InventoryState::moved, 1}, "moved (Gate (B)), planned at 10.0.0.2"},
      {{InventoryState::expected, 2}, "expected (Boiler), planned at any address"},
      {{InventoryState::expected, 4}, "expected, planned at any address"},
      {{InventoryState::unexpected, std::nullopt}, "unexpected"},
  };
  for (const auto& [verdict, words] : cases) EXPECT_EQ(inventory_words(plan, verdict), words);
  // The device line stays first, as shown; the tab cannot come from the line itself.
  EXPECT_EQ(marked_line("10.0.0.1, Model: M\t, Serial Number: S-1", plan, {InventoryState::expected, 0}),
            "10.0.0.1, Model: M\\x09, Serial Number: S-1\texpected (Gate A)");
}

// The plan's devices as comparable tuples, in serial number order: a save lists answering devices first.
std::vector<std::tuple<std::string, std::string, std::optional<std::uint32_t>>> sorted(const Plan& plan) {
  std::vector<std::tuple<std::string, std::string, std::optional<std::uint32_t>>> devices;
  for (const PlannedDevice& d : plan.devices()) devices.emplace_back(d.serial_number, d.label, d.address);
  std::sort(devices.begin(), devices.end());
  return devices;
}

TEST(SavedWithAPlan, ReadsBackAsTheSamePlanInEveryFormat) {
  const Plan plan = sample_plan();
  DeviceTable table;
  table.add(device("10.0.0.1", "S-1"), 0);      // expected
  table.add(device("10.0.0.7", "S-2"), 0);      // moved
  table.add(device("10.0.0.3", "s-3"), 0);      // expected anywhere
  table.add(device("10.0.0.9", "X,\"1\""), 0);  // unexpected
  const PlanTally tally(plan, table);
  std::vector<std::size_t> rows{0, 1, 2, 3};
  for (const std::size_t index : tally.missing_indices()) rows.push_back(kMissingRow + index);
  for (const ExportFormat format : {ExportFormat::text, ExportFormat::csv, ExportFormat::json}) {
    const std::string saved = export_rows(table, rows, format, &plan);
    const PlanRead read = read_plan(saved);
    ASSERT_FALSE(read.error) << read.error->text() << "\n" << saved;
    // The answering S-3 was saved with its serial number as it answered.
    auto wanted = sorted(plan);
    for (auto& device : wanted) {
      if (std::get<0>(device) == "S-3") std::get<0>(device) = "s-3";
    }
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(sorted(read.plan), wanted) << saved;
    EXPECT_TRUE(read.plan.notes().empty()) << saved;
  }
}

// Each kind of text that a file's framing could take for its own reads back as it was written, in every
// format: parentheses in a serial number (a .txt's missing line), apostrophes and formula characters (a
// CSV cell's guard).
TEST(SavedWithAPlan, ReadsBackTextsThatLookLikeTheirFraming) {
  const PlannedDevice cases[] = {
      {"S (1)", "Gate", ip("10.0.0.1"), 1},      {"S (1)", "", std::nullopt, 1},
      {"S (1) (2)", "A) (B", ip("10.0.0.2"), 1}, {"(S) (", "(", std::nullopt, 1},
      {"=S", "-Gate", std::nullopt, 1},          {"'=S", "'+Gate", std::nullopt, 1},
      {"''-1", "'@x", ip("10.0.0.3"), 1},        {"'x", "'", std::nullopt, 1},
  };
  const DeviceTable none;
  for (const PlannedDevice& device : cases) {
    Plan plan;
    plan.add(device);
    for (const ExportFormat format : {ExportFormat::text, ExportFormat::csv, ExportFormat::json}) {
      const std::string saved = export_rows(none, {kMissingRow}, format, &plan);
      const PlanRead read = read_plan(saved);
      ASSERT_FALSE(read.error) << read.error->text() << "\n" << saved;
      ASSERT_EQ(read.plan.size(), 1u) << saved;
      EXPECT_EQ(read.plan[0].serial_number, device.serial_number) << saved;
      EXPECT_EQ(read.plan[0].label, device.label) << saved;
      EXPECT_EQ(read.plan[0].address, device.address) << saved;
    }
  }
}

TEST(Ipv4Text, StrictDottedDecimal) {
  for (const char* good : {"0.0.0.0", "10.200.1.13", "255.255.255.255"}) {
    ASSERT_TRUE(parse_ipv4(good)) << good;
    EXPECT_EQ(ipv4_text(*parse_ipv4(good)), good);
  }
  for (const char* bad :
       {"", "10.0.0", "10.0.0.256", "10.0.0.1.", " 10.0.0.1", "10.0.0.0001", "10..0.1", "a.b.c.d"})
    EXPECT_FALSE(parse_ipv4(bad)) << bad;
}

}  // namespace
