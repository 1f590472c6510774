// --inventory: the devices that answer held against a plan file, in every output form, the exit status
// it decides, the files it cannot read, and a --watch that ends once every planned device answered.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "bed_test.h"
#include "test_text.h"

namespace {

using testbed::lines;
using namespace std::chrono_literals;

// Three devices on one segment, S-A, S-B and S-C, and a folder for plan files.
class Inventory : public testbed::BedTest {
 protected:
  // When set_up_bed(1) returns false, no devices or plan folder are made, so folder_ stays empty
  // and TearDown removes nothing of it.
  void SetUp() override {
    if (!set_up_bed(1)) return;
    for (const char* name : {"a", "b", "c"}) {
      // The serial comes from the device name's letter: for "b", 'b' - 'a' + 'A' gives 'B', so the
      // serial is "S-B".
      const std::string serial = std::string("S-") + static_cast<char>(name[0] - 'a' + 'A');
      const std::vector<std::string> addresses =
          add_device(name, "0", {"--model", "VX", "--serial", serial, "--boot-state", "none"});
      // An ASSERT here ends SetUp at once. Only the device's first address is kept, keyed by
      // serial, for the plan files and the expected lines.
      ASSERT_FALSE(addresses.empty());
      address_[serial] = addresses[0];
    }
    // mkdtemp fills in the XXXXXX of this writable array in place and returns nullptr on failure,
    // so each test gets a folder of its own.
    char folder[] = "/tmp/vantrel-plan-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  // Removes the plan folder only when SetUp got as far as making it, then leaves the rest to the
  // base class.
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    BedTest::TearDown();
  }

  // Writes in binary so that bytes such as \r\n, a UTF-8 byte order mark or a lone 0xE9 reach the
  // tool as given. A file of the same name is overwritten, which the cases reusing plan.csv,
  // plan.txt and w.txt rely on.
  std::string plan_file(const std::string& name, const std::string& contents) const {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  // at() throws for a serial that SetUp did not add, instead of inserting an empty address as
  // operator[] would.
  std::string line_of(const std::string& serial) const {
    return testbed::device_line(address_.at(serial), "VX", serial, "none");
  }

  std::map<std::string, std::string> address_;  // serial number to the device's address
  std::string folder_;
};

// The status each case expects: 0 when every planned device answered where planned, 1 when any is
// missing, moved or unexpected, and 2 when the plan cannot be read, in which case only the plan's
// error is said.
TEST_F(Inventory, StatusAndSummaryForEachKindOfPlan) {
  const std::string& a = address_["S-A"];
  const std::string& b = address_["S-B"];
  const std::string& c = address_["S-C"];
  struct Case {
    const char* what;
    std::string file_name;
    std::string contents;
    int code;
    std::vector<std::string> err;  // standard error's lines, without "vantrel-discover: "
  };
  // In the first case S-B and S-C have empty addresses, so only S-A's address is held against
  // where it answered. In the second, S-C answers outside the plan and S-M is planned but absent,
  // hence 2 of 3 answered and status 1.
  const Case cases[] = {
      {"all planned where they are",
       "plan.csv",
       "serial_number,address,label\nS-A," + a + ",Gate A\nS-B," + b + ",\nS-C,,Boiler\n",
       0,
       {"3 of 3 planned devices answered"}},
      {"one missing, one unexpected",
       "plan.csv",
       "serial_number,label,address\nS-A,,\nS-B,,\nS-M,Gate M,10.77.0.200\n",
       1,
       {"2 of 3 planned devices answered; 1 missing; 1 unexpected",
        "missing: S-M (Gate M), planned at 10.77.0.200"}},
      {"one moved",
       "plan.csv",
       "serial_number,address\nS-A,\nS-B,10.77.0.201\nS-C,\n",
       1,
       {"3 of 3 planned devices answered; 1 moved"}},
      {"serial numbers one per line, any case, blanks around",
       "plan.txt",
       "  s-a \r\nS-b\n\ns-C\t\n",
       0,
       {"3 of 3 planned devices answered"}},
      {"a spreadsheet's CSV",
       "plan.csv",
       "\xEF\xBB\xBF\"Name\";\"Serial_Number\";\"Address\"\r\n\"Gate; A\";\"S-A\";\"" + a +
           "\"\r\n\"B\";\"S-B\";\"\"\r\n\"C\";\"S-C\";\"" + c + "\"\r\n",
       0,
       {"3 of 3 planned devices answered"}},
      {"a serial number planned twice",
       "plan.txt",
       "S-A\nS-B\nS-C\ns-a\n",
       0,
       {"PLAN: line 4: s-a is planned again (first on line 1); line 4 is left out",
        "3 of 3 planned devices answered"}},
      {"a CSV without the header",
       "plan.csv",
       "S-A,10.77.0.2\nS-B,10.77.0.3\n",
       2,
       {"PLAN: line 1: the header names no serial_number column"}},
      {"not UTF-8",
       "plan.txt",
       "S-A\nS-\xE9\n",
       2,
       {"PLAN: line 2: not UTF-8 text (byte 0xE9): save the file as UTF-8"}},
      {"a row without a serial number",
       "plan.csv",
       "serial_number,label\nS-A,x\n,y\n",
       2,
       {"PLAN: line 3: no serial number"}},
  };
  // Each case runs the tool for one second against a freshly written plan; SCOPED_TRACE names the
  // case in any failure.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = plan_file(k.file_name, k.contents);
    const testbed::ToolRun run = discover({"--timeout", "1", "--inventory", path});
    EXPECT_EQ(run.code, k.code) << run.err;
    std::vector<std::string> err;
    for (std::string line : lines(run.err)) {
      line = line.substr(std::string("vantrel-discover: ").size());
      if (line.starts_with(path)) line = "PLAN" + line.substr(path.size());
      err.push_back(line);
    }
    EXPECT_EQ(err, k.err);
    // Device lines as without a plan: nothing added to them; none when the plan could not be read.
    const std::vector<std::string> out = lines(run.out);
    // Compared as sets, since the devices may answer in any order.
    EXPECT_EQ(std::set<std::string>(out.begin(), out.end()),
              k.code == 2 ? std::set<std::string>{}
                          : (std::set<std::string>{line_of("S-A"), line_of("S-B"), line_of("S-C")}));
  }
  // A plan path that does not exist gives status 2, the system's error text with its number, and
  // no device lines.
  const testbed::ToolRun unreadable = discover({"--timeout", "1", "--inventory", folder_ + "/none.csv"});
  EXPECT_EQ(unreadable.code, 2);
  EXPECT_EQ(unreadable.err, "vantrel-discover: " + folder_ +
                                "/none.csv: cannot open the file: No such file or directory (error 2)\n");
  EXPECT_EQ(unreadable.out, "");
}

// The plan puts S-A at its own address (expected) and S-B at an address it does not answer from
// (moved). It leaves out S-C (unexpected) and names S-M and S-N, which never answer (missing): 2
// of 4 answered, status 1.
TEST_F(Inventory, JsonAndCsvCarryTheInventoryAndTheMissing) {
  const std::string path =
      plan_file("plan.csv", "serial_number,label,address\nS-A,Gate A," + address_["S-A"] +
                                "\nS-B,Gate B,10.77.0.201\n"
                                "S-M,Gate M,10.77.0.200\nS-N,,\n");
  const testbed::ToolRun json = discover({"--timeout", "1", "--json", "--inventory", path});
  EXPECT_EQ(json.code, 1) << json.err;
  // by_serial finds each object by its serial; order keeps the order of printing, for the check
  // that the missing come last.
  std::map<std::string, nlohmann::json> by_serial;
  std::vector<std::string> order;
  for (const std::string& line : lines(json.out)) {
    const nlohmann::json object = nlohmann::json::parse(line);
    by_serial[object["serial_number"]] = object;
    order.push_back(object["serial_number"]);
  }
  // Five objects: the three devices that answered and the two missing ones.
  ASSERT_EQ(by_serial.size(), 5u) << json.out;
  EXPECT_EQ(by_serial["S-A"]["inventory"], "expected");
  EXPECT_EQ(by_serial["S-A"]["label"], "Gate A");
  EXPECT_EQ(by_serial["S-A"]["planned_address"], address_["S-A"]);
  EXPECT_EQ(by_serial["S-B"]["inventory"], "moved");
  EXPECT_EQ(by_serial["S-B"]["planned_address"], "10.77.0.201");
  EXPECT_EQ(by_serial["S-C"]["inventory"], "unexpected");
  // A device outside the plan carries neither member, rather than empty ones.
  EXPECT_FALSE(by_serial["S-C"].contains("label"));
  EXPECT_FALSE(by_serial["S-C"].contains("planned_address"));
  // The missing come last, when the run ends.
  EXPECT_EQ(std::vector<std::string>(order.end() - 2, order.end()), (std::vector<std::string>{"S-M", "S-N"}));
  // A missing device's object holds only what the plan gives: its planned address as its address,
  // and no model or boot state.
  EXPECT_EQ(by_serial["S-M"],
            nlohmann::json::parse(
                R"({"serial_number":"S-M","address":"10.77.0.200","label":"Gate M","inventory":"missing"})"));
  // S-N was planned without an address, so its address is JSON null.
  EXPECT_EQ(by_serial["S-N"]["address"], nullptr);
  EXPECT_EQ(lines(json.err),
            (std::vector<std::string>{
                "vantrel-discover: 2 of 4 planned devices answered; 2 missing; 1 unexpected; 1 moved"}));

  const testbed::ToolRun csv = discover({"--timeout", "1", "--csv", "--inventory", path});
  EXPECT_EQ(csv.code, 1);
  const std::vector<std::string> rows = lines(csv.out);
  // The header, the three devices and the two missing. Each row keeps a trailing \r because the
  // CSV lines end in CRLF and the split leaves the \r.
  ASSERT_EQ(rows.size(), 6u) << csv.out;
  EXPECT_EQ(rows[0],
            "address,model,serial_number,boot_state,interface,problems,inventory,label,planned_address\r");
  // Rows 1 to 3 are the answering devices, in any order; the missing follow in plan order.
  const std::set<std::string> devices(rows.begin() + 1, rows.begin() + 4);
  // The interface column, then an empty problems column, with the commas on both sides.
  const std::string interface = ",eth0 (10.77.0.1),,";
  EXPECT_EQ(devices,
            (std::set<std::string>{
                address_["S-A"] + ",VX,S-A," + interface + "expected,Gate A," + address_["S-A"] + "\r",
                address_["S-B"] + ",VX,S-B," + interface + "moved,Gate B,10.77.0.201\r",
                address_["S-C"] + ",VX,S-C," + interface + "unexpected,,\r"}));
  // A missing row fills only serial, inventory, label and planned address. The planned address
  // also fills the address column.
  EXPECT_EQ(rows[4], "10.77.0.200,,S-M,,,,missing,Gate M,10.77.0.200\r");
  EXPECT_EQ(rows[5], ",,S-N,,,,missing,,\r");
}

// What one run prints, saved, is the plan of the next: the network has not changed, so all is as planned.
TEST_F(Inventory, ASavedListIsThePlanOfTheNextRun) {
  // Each form the tool prints, saved under a matching extension, must read back as a plan with
  // nothing missing, moved or unexpected.
  const struct {
    const char* file_name;
    std::vector<std::string> args;
  } forms[] = {{"list.csv", {"--csv"}}, {"list.json", {"--json"}}, {"list.txt", {}}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.file_name);
    std::vector<std::string> args = {"--timeout", "1"};
    args.insert(args.end(), form.args.begin(), form.args.end());
    const testbed::ToolRun first = discover(args);
    ASSERT_EQ(first.code, 0) << first.err;
    args.push_back("--inventory");
    // The plan file holds the first run's standard output byte for byte.
    args.push_back(plan_file(form.file_name, first.out));
    const testbed::ToolRun next = discover(args);
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(next.err, "vantrel-discover: 3 of 3 planned devices answered\n");
  }
  // A list saved with a plan keeps its missing device planned, and leaves the unexpected one out.
  const std::string plan = plan_file("plan.txt", "S-A\nS-B\nS-M\n");
  // S-C answers but is not planned, and S-M is planned but absent. The JSON of this run lists
  // both, yet read as a plan it yields only S-A, S-B and S-M again, so the next run also reports 2
  // of 3 answered.
  const testbed::ToolRun with_plan = discover({"--timeout", "1", "--json", "--inventory", plan});
  ASSERT_EQ(with_plan.code, 1);
  const testbed::ToolRun again =
      discover({"--timeout", "1", "--inventory", plan_file("again.json", with_plan.out)});
  EXPECT_EQ(again.code, 1);
  // The missing line names only the serial, since the text plan gave S-M no label or address.
  EXPECT_EQ(again.err,
            "vantrel-discover: 2 of 3 planned devices answered; 1 missing; 1 unexpected\n"
            "vantrel-discover: missing: S-M\n");
}

// Three real serials, then filler rows until the file reaches 10,000,000 bytes. Each filler label
// is quoted because it holds a comma. A row with a six-digit number is 33 bytes, so there are
// roughly 300,000 rows, all missing.
TEST_F(Inventory, TenMegabytePlanIsReadQuickly) {
  std::string csv = "serial_number,label,address\r\nS-A,,\r\nS-B,,\r\nS-C,,\r\n";
  for (int i = 0; csv.size() < 10'000'000; ++i)
    csv += "SN-" + std::to_string(i) + ",\"Cabinet " + std::to_string(i % 977) + ", row 7\",\r\n";
  const std::string path = plan_file("big.csv", csv);
  const auto began = std::chrono::steady_clock::now();
  // Started with its own 120 s wait, as the comment below gives, in place of discover().
  const std::unique_ptr<testbed::ChildProcess> tool =
      start_discover({"--timeout", "1", "--json", "--inventory", path});
  // Longer than discover()'s limit: ThreadSanitizer's build took 29 to 32 s here.
  EXPECT_EQ(tool->wait(120s), 1);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
#ifndef VANTREL_SANITIZED  // a sanitizer's build reads several times slower: the time is the plain build's
  // The run listens for its second; reading the plan, and printing every missing device, take the rest.
  EXPECT_LT(took, 3s) << took.count() << " ms";
#endif
  const std::vector<std::string> out = lines(tool->out());
  // Every filler serial is missing and printed as a JSON line, so the count is well above 200,000.
  EXPECT_GT(out.size(), 200'000u) << "after " << took.count() << " ms";
  // Only the summary appears on standard error: no filler serial repeats, so no row is said to be
  // planned twice.
  EXPECT_EQ(lines(tool->err()).size(), 1u) << tool->err().substr(0, 500);
}

// With --watch and a plan, the run ends once every planned device has answered; each case also
// bounds how long that may take.
TEST_F(Inventory, WatchEndsOnceEveryPlannedDeviceAnswered) {
  struct Case {
    const char* what;
    std::string plan;
    std::vector<std::string> args;
    int code;
    std::chrono::milliseconds within;
  };
  const Case cases[] = {
      {"all as planned", "S-A\nS-B\nS-C\n", {}, 0, 5s},
      // (Not "one outside the plan": the watch may end before that device's answer is taken.)
      {"all answered, one at another address",
       "serial_number,address\nS-A,\nS-B,10.77.0.201\nS-C,\n",
       {},
       1,
       5s},
      {"one never answers: until the timeout", "S-A\nS-M\n", {"--timeout", "2"}, 1, 6s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Probes every 0.3 s; w.txt is rewritten for each case.
    std::vector<std::string> args = {"--watch", "--interval", "0.3", "--inventory",
                                     plan_file("w.txt", c.plan)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testbed::ToolRun run = discover(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_LT(run.took, c.within);
  }
  // Interrupted: the missing are printed first, and the status says the network is not as planned.
  const std::unique_ptr<testbed::ChildProcess> tool = start_discover(
      {"--watch", "--json", "--interval", "0.3", "--inventory", plan_file("w.txt", "S-A\nS-M\n")});
  // S-A's object on standard output shows the watch has taken an answer before it is interrupted.
  ASSERT_TRUE(tool->wait_for("\"S-A\"", 10s)) << tool->err();
  tool->signal(SIGINT);
  // SIGINT still ends the run with status 1, because S-M never answered.
  EXPECT_EQ(tool->wait(5s), 1) << tool->err();
  const std::vector<std::string> out = lines(tool->out());
  ASSERT_FALSE(out.empty());
  // The missing device comes last; a plan that lists only serials gives it an empty label and a
  // null address.
  EXPECT_EQ(out.back(), R"({"serial_number":"S-M","address":null,"label":"","inventory":"missing"})");
}

}  // namespace
