// The device table's pure parts: subnets, the problems flagged as devices arrive, the views' filter and
// order.
#include <gtest/gtest.h>

#include <algorithm>

#include "sightings.h"
#include "vantrel/device_export.h"
#include "vantrel/device_view.h"

namespace {

using AddResult = DeviceTable::AddResult;
using Added = DeviceTable::Added;

std::uint32_t ip(const char* text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(text, "%u.%u.%u.%u", &a, &b, &c, &d);
  return (a << 24) | (b << 16) | (c << 8) | d;
}

platform::Adapter adapter(unsigned index, const char* name,
                          std::vector<std::pair<const char*, unsigned>> addrs) {
  platform::Adapter made{name, addrs.empty() ? "0.0.0.0" : addrs.front().first, index, name, {}};
  for (const auto& [address, length] : addrs) made.addresses.push_back({ip(address), length});
  return made;
}

DeviceRecord device(const std::string& host, const std::string& serial, const std::string& model = "VX",
                    std::optional<bool> boot = std::nullopt) {
  return DeviceRecord(protocol::DeviceLine(host, {model, serial, boot}), ip(host.c_str()));
}

// One row per distinct line, in arrival order, bounded until a clear: the boot state makes another
// line, a full table still knows its lines, and a clear lets lines come back.
TEST(Rows, DistinctLinesInOrderBoundedUntilCleared) {
  // A budget that holds these three rows and leaves its free share, and no more.
  std::size_t three = 0;
  for (const DeviceRecord& row :
       {device("10.0.0.1", "1"), device("10.0.0.1", "1", "VX", true), device("10.0.0.2", "1")}) {
    three += row.bytes_held();
  }
  DeviceTable table(three * DeviceTable::kBudgetShareKeptFree / (DeviceTable::kBudgetShareKeptFree - 1) + 16);
  EXPECT_EQ(table.add(device("10.0.0.1", "1"), 0), (Added{AddResult::added, 0}));
  EXPECT_EQ(table.add(device("10.0.0.1", "1", "VX", true), 0), (Added{AddResult::added, 1}));
  EXPECT_EQ(table.add(device("10.0.0.1", "1"), 0), (Added{AddResult::duplicate, 0}));
  EXPECT_EQ(table.add(device("10.0.0.2", "1"), 0), (Added{AddResult::added, 2}));
  EXPECT_EQ(table.lines(), (std::vector<std::string>{"10.0.0.1, Model: VX, Serial Number: 1",
                                                     "10.0.0.1, Model: VX, Serial Number: 1, Boot State:  ON",
                                                     "10.0.0.2, Model: VX, Serial Number: 1"}));
  EXPECT_EQ(table.add(device("10.0.0.3", "3"), 0).result, AddResult::full);
  EXPECT_EQ(table.add(device("10.0.0.2", "1"), 0), (Added{AddResult::duplicate, 2}));
  EXPECT_EQ(table.size(), 3u);
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.add(device("10.0.0.3", "3"), 0), (Added{AddResult::added, 0}));
}

// The rows' bytes come from a budget shared with the replies waiting for the list: taken as rows come,
// given back on a clear and when the table goes, and an eighth of it is always left to the others.
TEST(Rows, TakeTheirBytesFromASharedBudgetAndGiveThemBack) {
  MemoryBudget budget(64 * 1024);
  {
    DeviceTable table(budget);
    for (int i = 0; table.add(device("10.0.0." + std::to_string(i % 250 + 1), std::to_string(i)), 0).result !=
                    AddResult::full;
         ++i) {
    }
    EXPECT_EQ(budget.used(), table.bytes_held());
    EXPECT_GE(budget.limit() - budget.used(), budget.limit() / DeviceTable::kBudgetShareKeptFree);
    EXPECT_GT(table.size(), 50u);
    EXPECT_TRUE(budget.take(budget.limit() / DeviceTable::kBudgetShareKeptFree))
        << "the waiting replies' share";
    budget.give_back(budget.limit() / DeviceTable::kBudgetShareKeptFree);
    table.clear();
    EXPECT_EQ(budget.used(), 0u);
    table.add(device("10.0.0.1", "1"), 0);
    EXPECT_GT(budget.used(), 0u);
  }
  EXPECT_EQ(budget.used(), 0u);
}

// A watch keeps only the devices still listed: the others' bytes go back, their lines are unknown again,
// the kept rows are renumbered in the order given, and problems are judged again among them alone.
TEST(Rows, KeepOnlyForgetsTheRestAndJudgesTheKeptAgain) {
  MemoryBudget budget(1024 * 1024);
  DeviceTable table(budget);
  table.add(device("10.0.0.1", "A"), 0);
  table.add(device("10.0.0.1", "B"), 0);  // an address conflict with A
  table.add(device("10.0.0.2", "C"), 0);
  table.add(device("10.0.0.3", "D"), 0);
  ASSERT_EQ(table.flagged(), 2u);
  const std::size_t before = budget.used();

  EXPECT_EQ(table.keep_only({3, 0}), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(table.lines(), (std::vector<std::string>{"10.0.0.3, Model: VX, Serial Number: D",
                                                     "10.0.0.1, Model: VX, Serial Number: A"}));
  EXPECT_EQ(table.flagged(), 0u) << "B, whose address A shared, is forgotten";
  EXPECT_EQ(table[1].problems(), 0);
  EXPECT_LT(budget.used(), before);
  EXPECT_EQ(budget.used(), table.bytes_held());
  EXPECT_FALSE(table.contains("10.0.0.2, Model: VX, Serial Number: C"));
  EXPECT_EQ(table.add(device("10.0.0.1", "A"), 0), (Added{AddResult::duplicate, 1}));
  EXPECT_EQ(table.add(device("10.0.0.1", "B"), 0), (Added{AddResult::added, 2}));
  EXPECT_EQ(table.flagged(), 2u) << "B back: the conflict is judged again";

  EXPECT_TRUE(table.keep_only({}).empty());
  EXPECT_EQ(budget.used(), 0u);
}

// Rows left out share no problem with the others, and keep_only keeps them out under their new numbers.
TEST(Rows, RowsLeftOutShareNoProblemUntilTakenBack) {
  DeviceTable table;
  table.add(device("10.0.0.1", "A"), 0);
  table.add(device("10.0.0.2", "C"), 0);
  std::vector<std::size_t> reflagged;
  table.leave_out({true}, &reflagged);  // A, as a watch's gone device
  EXPECT_TRUE(reflagged.empty()) << "nothing was flagged";
  table.add(device("10.0.0.1", "B"), 0);  // a device in A's place
  EXPECT_EQ(table.flagged(), 0u) << "no conflict with a device left out";

  EXPECT_EQ(table.keep_only({0, 2}), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(table.flagged(), 0u) << "A stays out under its new number";
  table.leave_out({}, &reflagged);  // A answers again
  EXPECT_EQ(table.flagged(), 2u);
  EXPECT_EQ(reflagged, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(table[1].problems(), problem::address_conflict);
}

TEST(Subnets, MembershipOfEveryAddressOfEveryInterface) {
  const HostInterfaces host({adapter(2, "eth0", {{"10.77.0.1", 24}, {"172.16.5.1", 16}}),
                             adapter(3, "p2p", {{"192.0.2.8", 31}}),
                             adapter(4, "tun", {{"198.51.100.7", 32}})});
  struct Case {
    const char* address;
    bool reached;
  };
  const Case cases[] = {
      {"10.77.0.99", true},   {"10.77.1.1", false},    {"172.16.200.3", true},  // the second address's /16
      {"192.0.2.9", true},    {"192.0.2.10", false},                            // a /31 holds two
      {"198.51.100.7", true}, {"198.51.100.8", false},                          // a /32 holds one
      {"10.77.0.1", true},                                                      // the host's own address
      {"0.0.0.0", false},     {"192.168.1.50", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(host.reaches(ip(c.address)), c.reached);
  }
  EXPECT_TRUE(in_subnet(ip("8.8.8.8"), {ip("0.0.0.0"), 0}));
  ASSERT_NE(host.find(3), nullptr);
  EXPECT_EQ(host.find(3)->label, "p2p");
  EXPECT_EQ(host.find(9), nullptr);
  EXPECT_EQ(host.find(0), nullptr);
}

TEST(Problems, FlaggedAsDevicesArriveOnEveryDeviceConcerned) {
  struct Arrival {
    DeviceRecord record;
    unsigned interface;
  };
  DeviceTable table;
  table.set_interfaces(HostInterfaces({adapter(2, "eth0", {{"10.77.0.1", 24}})}));
  const Arrival arrivals[] = {
      {device("10.77.0.10", "A"), 2},
      {device("10.77.0.11", "B"), 2},
      {device("10.77.0.10", "C"), 2},              // a second device on A's address
      {device("10.77.0.12", "B"), 2},              // B on a second address
      {device("192.168.1.50", "D"), 2},            // left at an address outside the subnet
      {device("10.77.0.13", "E", "VX", true), 2},  // E answers twice, with two boot states: one device
      {device("10.77.0.13", "E", "VX", false), 2},
  };
  std::vector<std::size_t> reflagged;
  for (const Arrival& arrival : arrivals) table.add(arrival.record, arrival.interface, &reflagged);
  const std::uint8_t wanted[] = {problem::address_conflict,
                                 problem::serial_at_several_addresses,
                                 problem::address_conflict,
                                 problem::serial_at_several_addresses,
                                 problem::outside_subnets,
                                 0,
                                 0};
  ASSERT_EQ(table.size(), std::size(wanted));
  for (std::size_t row = 0; row < table.size(); ++row) {
    SCOPED_TRACE(table[row].line());
    EXPECT_EQ(table[row].problems(), wanted[row]);
  }
  EXPECT_EQ(reflagged, (std::vector<std::size_t>{0, 1}));  // the earlier one of each pair, when it began
  EXPECT_EQ(table.flagged(), 5u);
  EXPECT_EQ(table[4].interface_label(), "eth0");
  EXPECT_EQ(
      problem_words(table[4].problems(), interface_text(table[4])),
      "Outside this computer's subnets: it answered on eth0 (10.77.0.1) but can be reached only after it is "
      "re-addressed.");
  EXPECT_EQ(table.add(device("10.77.0.10", "A"), 2), (Added{AddResult::duplicate, 0}))
      << "the row listing it";
  table.clear();
  EXPECT_EQ(table.flagged(), 0u);
  EXPECT_EQ(table.add(device("10.77.0.10", "C"), 2), (Added{AddResult::added, 0}));
  EXPECT_EQ(table[0].problems(), 0) << "Refresh starts the judging over";
}

// A row names the interface it answered on as it was then: a later snapshot that gives the index to
// another interface, or takes it away, changes only the rows that come after it, and a clear none.
TEST(Rows, KeepTheInterfaceTheyAnsweredOnAcrossSnapshots) {
  DeviceTable table;
  table.set_interfaces(HostInterfaces({adapter(2, "eth0", {{"10.77.0.1", 24}}), adapter(3, "wlan0", {})}));
  table.add(device("10.77.0.10", "A"), 2);
  table.add(device("10.77.0.11", "B"), 2);
  table.set_interfaces(HostInterfaces({adapter(2, "vpn0", {{"10.8.0.2", 24}})}));
  table.add(device("10.8.0.10", "C"), 2);
  table.add(device("10.8.0.11", "D"), 3);  // gone since
  table.set_interfaces(HostInterfaces({adapter(5, "eth0", {{"10.77.0.1", 24}})}));
  table.add(device("10.77.0.12", "E"), 5);
  const std::vector<std::string> wanted = {"eth0 (10.77.0.1)", "eth0 (10.77.0.1)", "vpn0 (10.8.0.2)", "",
                                           "eth0 (10.77.0.1)"};
  ASSERT_EQ(table.size(), wanted.size());
  for (std::size_t row = 0; row < table.size(); ++row)
    EXPECT_EQ(interface_text(table[row]), wanted[row]) << row;
  EXPECT_EQ(table[0].interface_address(), "10.77.0.1");
  table.clear();
  table.add(device("10.77.0.13", "F"), 5);
  EXPECT_EQ(interface_text(table[0]), "eth0 (10.77.0.1)");
}

// A device listed under several lines (two boot states) shares its address and serial number with itself:
// no problem, until another device makes it one, and then every line of it gains the problem at once.
TEST(Problems, EveryLineOfADeviceGainsTheProblemTogether) {
  DeviceTable table;
  std::vector<std::size_t> reflagged;
  table.add(device("10.77.0.13", "E", "VX", true), 0, &reflagged);
  table.add(device("10.77.0.13", "E", "VX", false), 0, &reflagged);
  table.add(device("10.77.0.13", "E", "VX", std::nullopt), 0, &reflagged);
  EXPECT_EQ(table.flagged(), 0u);
  table.add(device("10.77.0.13", "F"), 0, &reflagged);
  table.add(device("10.77.0.14", "E", "VX", true), 0, &reflagged);
  EXPECT_EQ(reflagged, (std::vector<std::size_t>{0, 1, 2, 0, 1, 2}));
  const std::uint8_t both = problem::address_conflict | problem::serial_at_several_addresses;
  const std::uint8_t wanted[] = {both, both, both, problem::address_conflict,
                                 problem::serial_at_several_addresses};
  for (std::size_t row = 0; row < table.size(); ++row) EXPECT_EQ(table[row].problems(), wanted[row]) << row;
}

// What the rows hold, for a table that stops at a budget: each line's own storage (none for a line short
// enough to live inside its string) and a fixed share per row, summed as rows come, none after a clear.
TEST(Rows, BytesHeldCountEachLinesStorage) {
  DeviceTable table;
  const DeviceRecord typical = device("10.77.0.10", "A");
  const DeviceRecord long_model = device("10.77.0.11", "B", std::string(1900, 'M'));
  const std::size_t fixed = sizeof(DeviceRecord) + DeviceRecord::kViewBytesPerRow;
  EXPECT_GE(long_model.bytes_held(), fixed + long_model.line().size() + 1);
  EXPECT_LT(long_model.bytes_held(), typical.bytes_held() + 1900 + 64);
  EXPECT_EQ(DeviceRecord(protocol::DeviceLine(std::string("short"))).bytes_held(), fixed);
  table.add(typical, 0);
  table.add(long_model, 0);
  table.add(typical, 0);  // a duplicate holds nothing more
  EXPECT_EQ(table.bytes_held(), typical.bytes_held() + long_model.bytes_held());
  table.clear();
  EXPECT_EQ(table.bytes_held(), 0u);
}

// The maps take their full size at kFullSizeAt rows: rows from before and after are still found once, and
// a conflict spanning the moment is flagged on both devices.
TEST(Problems, RowsBeforeAndAfterTheMapsGrowStillFoundAndJudged) {
  DeviceTable table;
  const auto host = [](std::size_t n) {
    return "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
  };
  const std::size_t last = DeviceTable::kFullSizeAt + 10;
  table.add(device("10.200.0.1", "TWIN-A"), 0);
  for (std::size_t n = 1; n < last; ++n) table.add(device(host(n), "S" + std::to_string(n)), 0);
  EXPECT_EQ(table.add(device("10.200.0.1", "TWIN-B"), 0), (Added{AddResult::added, last}));
  EXPECT_EQ(table.size(), last + 1);
  EXPECT_EQ(table.add(device(host(1), "S1"), 0), (Added{AddResult::duplicate, 1}));
  EXPECT_EQ(table.add(device(host(last - 1), "S" + std::to_string(last - 1)), 0),
            (Added{AddResult::duplicate, last - 1}));
  ASSERT_NE(
      table.find(
          device(host(DeviceTable::kFullSizeAt), "S" + std::to_string(DeviceTable::kFullSizeAt)).line()),
      nullptr);
  EXPECT_EQ(table[0].problems(), problem::address_conflict);
  EXPECT_EQ(table[last].problems(), problem::address_conflict);
  EXPECT_EQ(table.flagged(), 2u);
}

TEST(Views, FilterIgnoresAsciiCaseAndSortsKeepArrivalForTies) {
  DeviceTable table;
  for (const DeviceRecord& record :
       {device("10.0.0.10", "s-2", "beta"), device("10.0.0.9", "S-10", "Alpha"),
        device("10.0.0.100", "s-1", "alpha"), device("9.255.255.255", "x", "Gamma")}) {
    table.add(record, 0);
  }
  struct Case {
    const char* needle;
    SortKey key;
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {
      {"", SortKey::arrival, {0, 1, 2, 3}},
      {"", SortKey::address, {3, 1, 0, 2}},  // numeric: 10.0.0.9 before 10.0.0.10
      {"", SortKey::model, {1, 2, 0, 3}},    // Alpha and alpha tie: arrival order
      {"", SortKey::serial_number, {2, 1, 0, 3}},
      {"ALPHA", SortKey::arrival, {1, 2}},
      {"serial number: s-", SortKey::address, {1, 0, 2}},
      {"nothing", SortKey::arrival, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.needle) + " / " + std::to_string(static_cast<int>(c.key)));
    EXPECT_EQ(DeviceView(table).rows(c.needle, c.key), c.rows);
  }
  // A sorted view and a row placed into it (goes_before) agree, bytes beyond ASCII included.
  for (const DeviceRecord& record :
       {device("10.0.0.8", "\xC3\xA9", "\xC3\x89t"), device("10.0.0.8", "z", "Zeta")})
    table.add(record, 0);
  for (const SortKey key : {SortKey::address, SortKey::model, SortKey::serial_number}) {
    const DeviceView view(table);
    const std::vector<std::size_t> rows = view.rows("", key);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [&view, key](std::size_t a, std::size_t b) {
      return view.goes_before(a, b, key);
    })) << static_cast<int>(key);
  }
}

TEST(Views, TheFindMatchesAnywhereIgnoringTheCaseOfAsciiLetters) {
  struct Case {
    const char* line;
    const char* needle;
    bool matches;
  };
  const Case cases[] = {
      {"Caf\xC3\xA9", "caf\xC3\xA9", true},
      {"Caf\xC3\xA9", "CAF\xC3\x89", false},  // beyond ASCII, bytes match exactly
      {"abc", "", true},
      {"abc", "ABC", true},     // the whole line
      {"xyzABC", "abc", true},  // at the very end
      {"aaab", "aab", true},    // a start that fails, then one that holds
      {"ab-ab-ac", "AC", true},
      {"abc", "abcd", false},      // longer than the line
      {"10.0.0.1", ".0.1", true},  // a first byte that is no letter
      {"B-0424", "b-0425", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line_matches(c.line, c.needle), c.matches) << c.line << " / " << c.needle;
}

// The find looks at a line as shown: a control byte is found by its \xHH, also once a line holding one
// took a row's place.
TEST(Views, TheFindLooksAtTheLineAsShown) {
  DeviceTable table;
  table.add(device("10.0.0.1", "S-1"), 0);
  table.add(device("10.0.0.2", "S-2", "V\x1BX"), 0);
  EXPECT_EQ(DeviceView(table).rows("v\\x1bx", SortKey::arrival), std::vector<std::size_t>{1});
  ASSERT_TRUE(table.replace(0, device("10.0.0.1", "S-1", "W\x1BY"), 0));
  EXPECT_EQ(DeviceView(table).rows("\\x1B", SortKey::arrival), (std::vector<std::size_t>{0, 1}));
  ASSERT_TRUE(table.replace(1, device("10.0.0.2", "S-2", "plain"), 0));
  EXPECT_EQ(DeviceView(table).rows("\\x1B", SortKey::arrival), std::vector<std::size_t>{0});
}

// A plan over the table as its holder keeps it: words per device row, and which planned devices are missing.
class Overlay final : public PlanOverlay {
 public:
  Overlay(Plan plan, std::vector<std::string> words, std::vector<bool> missing)
      : plan_(std::move(plan)), words_(std::move(words)), missing_(std::move(missing)) {}
  const Plan& plan() const override { return plan_; }
  const std::string& words(std::size_t row) const override { return words_[row]; }
  bool missing(std::size_t index) const override { return missing_[index]; }

 private:
  Plan plan_;
  std::vector<std::string> words_;
  std::vector<bool> missing_;
};

// Device rows and missing rows go through the one filter and the one sort key: a missing row while its
// device is missing, found by its line, placed by its serial number, planned address (any address last),
// label after the devices (Model) or plan order after them (Arrival).
TEST(Views, MissingRowsAreFoundAndSortedAmongTheDevices) {
  DeviceTable table;
  table.add(device("10.0.0.20", "S-5", "Beta"), 0);
  table.add(device("10.0.0.1", "S-1", "alpha"), 0);
  Plan plan;
  plan.add({"S-1", "", ip("10.0.0.1"), 2});
  plan.add({"S-4", "zz", std::nullopt, 3});
  plan.add({"S-3", "Gate C", ip("10.0.0.13"), 4});
  plan.add({"S-0", "aa", ip("10.0.0.99"), 5});
  const Overlay overlay(std::move(plan), {"unexpected", "expected"}, {false, true, true, true});
  const DeviceView view(table, &overlay);
  const std::size_t m4 = kMissingRow + 1, m3 = kMissingRow + 2, m0 = kMissingRow + 3;
  struct Case {
    const char* needle;
    SortKey key;
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {
      {"", SortKey::arrival, {0, 1, m4, m3, m0}}, {"", SortKey::address, {1, m3, 0, m0, m4}},
      {"", SortKey::model, {1, 0, m0, m3, m4}},   {"", SortKey::serial_number, {m0, 1, m3, m4, 0}},
      {"GATE", SortKey::arrival, {m3}},        // a missing line's label
      {"unexpected", SortKey::arrival, {0}},   // a device's words
      {"S-5\tunexp", SortKey::arrival, {0}},   // across the tab
      {"missing: S-1", SortKey::arrival, {}},  // its device answers: no missing row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.needle) + " / " + std::to_string(static_cast<int>(c.key)));
    const std::vector<std::size_t> rows = view.rows(c.needle, c.key);
    EXPECT_EQ(rows, c.rows);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      EXPECT_TRUE(view.goes_before(rows[i], rows[i + 1], c.key)) << i;
      EXPECT_FALSE(view.goes_before(rows[i + 1], rows[i], c.key)) << i;
    }
  }
  EXPECT_EQ(view.text(0), "10.0.0.20, Model: Beta, Serial Number: S-5\tunexpected");
  EXPECT_EQ(view.text(m3), "missing: S-3 (Gate C), planned at 10.0.0.13");
  EXPECT_FALSE(view.shows(kMissingRow + 0, ""));
  EXPECT_FALSE(DeviceView(table).shows(m3, "")) << "no plan, no missing rows";
}

}  // namespace

// A device whose line changed keeps its row: the line, the index, the budget and the problems follow.
TEST(DeviceTableReplace, TheRowTakesTheNewLineInPlace) {
  MemoryBudget budget(64 * 1024);
  DeviceTable table(budget);
  table.add(testbed::sighting("10.0.0.1", "A"));
  table.add(testbed::sighting("10.0.0.2", "B"));
  table.add(testbed::sighting("10.0.0.2", "C"));  // an address conflict with B
  ASSERT_EQ(table.flagged(), 2u);
  const std::string old_line = table[0].line();

  Sighting longer = testbed::sighting("10.0.0.1", "A", std::string(100, 'M'));
  const std::string new_line = longer.line.text();
  std::vector<std::size_t> reflagged;
  ASSERT_TRUE(table.replace(0, DeviceRecord(std::move(longer.line), longer.address), 0, &reflagged));
  EXPECT_EQ(table[0].line(), new_line);
  EXPECT_FALSE(table.contains(old_line));
  EXPECT_EQ(table.find(new_line), &table[0]);
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.bytes_held(), budget.used());
  EXPECT_TRUE(reflagged.empty()) << "nobody's problems changed";
  EXPECT_EQ(table.flagged(), 2u) << "judged again: B and C still conflict";

  // A line another row lists, or one the budget has no room for, changes nothing.
  Sighting listed = testbed::sighting("10.0.0.2", "B");
  EXPECT_FALSE(table.replace(0, DeviceRecord(std::move(listed.line), listed.address), 0));
  MemoryBudget tight(3 * 1024);
  DeviceTable small(tight);
  small.add(testbed::sighting("10.0.0.1", "A"));
  Sighting huge = testbed::sighting("10.0.0.1", "A", std::string(4000, 'M'));
  EXPECT_FALSE(small.replace(0, DeviceRecord(std::move(huge.line), huge.address), 0));
  EXPECT_EQ(small[0].model(), "VX");
}
