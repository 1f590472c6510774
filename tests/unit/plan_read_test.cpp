// Reading plans: every kind of file a technician may bring, and the errors that name their line.
#include "vantrel/plan_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "vantrel/ipv4_text.h"

namespace {

// A planned device as a test writes it: its address as text, "" for none.
struct Planned {
  std::string serial;
  std::string label;
  std::string address;
  // Defaulted equality compares all three strings, so EXPECT_EQ can compare whole vectors of them.
  bool operator==(const Planned&) const = default;
  // Lets gtest print a mismatched device in a readable form.
  friend std::ostream& operator<<(std::ostream& out, const Planned& p) {
    return out << "{" << p.serial << " | " << p.label << " | " << p.address << "}";
  }
};

// Copies the read plan in its own order. An address is turned into text only when one is set,
// which keeps "" for none.
std::vector<Planned> planned(const Plan& plan) {
  std::vector<Planned> devices;
  for (const PlannedDevice& device : plan.devices())
    devices.push_back({device.serial_number, device.label, device.address ? ipv4_text(*device.address) : ""});
  return devices;
}

// One file to read and what reading it must give. The file name steers the format: in
// JsonExtensionNotJson, a .json name makes a plain serial line fail as JSON.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::string file_name;
  std::vector<Planned> devices;
  std::string error;  // PlanError::text(), or "" when the file reads
  // Warnings that leave the plan readable, compared by their text.
  std::vector<std::string> notes;
};

// Named like the result type, which is why the test names that type ::PlanRead.
class PlanRead : public testing::TestWithParam<ReadCase> {};

// When an error is expected, no devices are expected either. In CsvRowWithoutSerial, the good S-1
// row before the bad row is not kept.
TEST_P(PlanRead, GivesThePlanOrNamesTheLine) {
  const ReadCase& c = GetParam();
  const ::PlanRead read = read_plan(c.bytes, c.file_name);
  // Mapping "no error" to "" lets one comparison check both outcomes. As an ASSERT, a wrong
  // outcome stops the test before the device and note checks.
  ASSERT_EQ(read.error ? read.error->text() : "", c.error);
  EXPECT_EQ(planned(read.plan), c.devices);
  std::vector<std::string> notes;
  // Notes are checked by their text only, in the order the plan holds them.
  for (const PlanNote& note : read.plan.notes()) notes.push_back(note.text);
  EXPECT_EQ(notes, c.notes);
}

const ReadCase kReadCases[] = {
    {"SerialPerLine",
     "S-1\nS-2\r\n\n  s-3  \n",
     "plan.txt",
     {{"S-1", "", ""}, {"S-2", "", ""}, {"s-3", "", ""}},
     "",
     {}},
    {"Empty", "", "plan.csv", {}, "", {}},
    {"CsvHeader",
     "serial_number,address,label\nS-1,10.0.0.1,Gate A\nS-2,,\n\n",
     "",
     {{"S-1", "Gate A", "10.0.0.1"}, {"S-2", "", ""}},
     "",
     {}},
    {"CsvNameForLabelAnyColumnOrder",
     "Name,Serial_Number\r\nBoiler,S-1\r\n",
     "",
     {{"S-1", "Boiler", ""}},
     "",
     {}},
    {"SpreadsheetCsv",
     "\xEF\xBB\xBFSerial_Number;Name;Address\r\n\"S-1\";\"Gate; A\";10.0.0.1\r\nS-2;\"Gate \"\"B\"\"\";\r\n",
     "",
     {{"S-1", "Gate; A", "10.0.0.1"}, {"S-2", "Gate \"B\"", ""}},
     "",
     {}},
    {"CsvFormulaGuardDropped", "serial_number,label\n'-42,'=Gate\n", "", {{"-42", "=Gate", ""}}, "", {}},
    // A text of its own behind an apostrophe was saved behind one more: only the one added goes.
    {"CsvOneGuardDroppedOfSeveral",
     "serial_number,label\n''-42,'''=Gate\n'x,'\n",
     "",
     {{"'-42", "''=Gate", ""}, {"'x", "'", ""}},
     "",
     {}},
    {"CsvRowWithoutSerial", "serial_number,label\nS-1,a\n,b\n", "", {}, "line 3: no serial number", {}},
    {"CsvQuotedLineEndCountsLines",
     "serial_number,label\nS-1,\"two\nlines\"\n ,x\n",
     "",
     {},
     "line 4: no serial number",
     {}},
    {"CsvWithoutSerialColumn",
     "foo,bar\n1,2\n",
     "plan.csv",
     {},
     "line 1: the header names no serial_number column",
     {}},
    {"BadAddress",
     "serial_number,address\nS-1,10.0.0.300\n",
     "",
     {},
     "line 2: the address '10.0.0.300' is not an IPv4 address",
     {}},
    {"PlannedTwiceKeepsTheFirst",
     "S-1\ns-1 \nS-2\n",
     "",
     {{"S-1", "", ""}, {"S-2", "", ""}},
     "",
     {"line 2: s-1 is planned again (first on line 1); line 2 is left out"}},
    {"NotUtf8",
     "S-1\nS-\xE9t\xE9\n",
     "",
     {},
     "line 2: not UTF-8 text (byte 0xE9): save the file as UTF-8",
     {}},
    {"OverlongUtf8",
     "S-\xC0\xAF\n",
     "",
     {},
     "line 1: not UTF-8 text (byte 0xC0): save the file as UTF-8",
     {}},
    {"Utf8Accepted",
     "serial_number,label\nS-1,Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x94\xA5\n",
     "",
     {{"S-1", "Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x94\xA5", ""}},
     "",
     {}},
    {"JsonArray",
     "[\n  {\"serial_number\": \"S-1\", \"address\": \"10.0.0.1\"},\n"
     "  {\"serial_number\": \"S-2\", \"address\": \"10.0.0.9\", \"planned_address\": null, \"label\": "
     "\"L\"},\n"
     "  {\"serial_number\": \"S-3\", \"address\": \"10.0.0.3\", \"inventory\": \"unexpected\"},\n"
     "  {\"serial_number\": \"S-4\", \"address\": \"10.0.0.4\", \"label\": \"M\", \"inventory\": "
     "\"missing\"}\n]\n",
     "",
     {{"S-1", "", "10.0.0.1"}, {"S-2", "L", ""}, {"S-4", "M", "10.0.0.4"}},
     "",
     {}},
    {"JsonLinesGoneRepeatsNothing",
     "{\"serial_number\":\"S-1\",\"name\":\"N\"}\n\n{\"serial_number\":\"S-1\",\"gone\":true}\n",
     "",
     {{"S-1", "N", ""}},
     "",
     {}},
    {"JsonObjectWithoutSerial",
     "[\n {\"serial_number\": \"S-1\"},\n {\"address\": \"1.2.3.4\"}\n]",
     "",
     {},
     "line 3: no serial number",
     {}},
    {"JsonWrongType", "{\"serial_number\": 7}\n", "", {}, "line 1: the serial_number is not a string", {}},
    {"JsonNotObjects", "[\"S-1\"]", "", {}, "line 1: not a JSON object", {}},
    {"JsonLineBroken",
     "{\"serial_number\":\"S-1\"}\n{\"serial_number\":\n",
     "",
     {},
     "line 2: not valid JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', "
     "or a "
     "literal",
     {}},
    // A number beyond a double's range, in a member the plan does not read: refused with its line.
    {"JsonArrayNumberOverflow",
     "[\n {\"serial_number\": \"S-1\"},\n {\"serial_number\": \"S-2\",\n  \"x\": 1e400}\n]",
     "",
     {},
     "line 4: not valid JSON: number overflow parsing '1e400'",
     {}},
    {"JsonLinesNumberOverflow",
     "{\"serial_number\":\"S-1\"}\n{\"serial_number\":\"S-2\",\"x\":[-1e400]}\n",
     "plan.json",
     {},
     "line 2: not valid JSON: number overflow parsing '-1e400'",
     {}},
    {"JsonLargeNumbersThatFit",
     "{\"serial_number\":\"S-1\",\"x\":1e300,\"y\":18446744073709551616,\"z\":-9223372036854775809}\n",
     "",
     {{"S-1", "", ""}},
     "",
     {}},
    {"JsonExtensionNotJson",
     "S-1\n",
     "plan.json",
     {},
     "line 1: not JSON: it starts with neither [ nor {",
     {}},
    {"SavedList",
     "10.0.0.1, Model: M, Serial Number: S-1, Boot State:  ON\tmoved (Gate A), planned at 10.0.0.2\n"
     "10.0.0.3, Model: M, Serial Number: X-9\tunexpected\n"
     "10.0.0.4, Model: M, Serial Number: S-4, Boot State:  OFF\texpected, planned at any address\n"
     "missing: S-3 (Gate (C)), planned at 10.200.1.13\n"
     "missing: S-6\n"
     "10.0.0.5, Model: A, Model: B, Serial Number: S\\\\5\\x0A\n",
     "plan.txt",
     {{"S-1", "Gate A", "10.0.0.2"},
      {"S-4", "", ""},
      {"S-3", "Gate (C)", "10.200.1.13"},
      {"S-6", "", ""},
      {"S\\5\n", "", "10.0.0.5"}},
     "",
     {}},
    // A serial number's " (" is saved " \x28"; a line saved before that reads as it did.
    {"SavedListSerialWithParentheses",
     "missing: S \\x281) (Gate (A)), planned at 10.0.0.1\n"
     "missing: S \\x282)\n"
     "missing: S-3 (Gate C)\n",
     "plan.txt",
     {{"S (1)", "Gate (A)", "10.0.0.1"}, {"S (2)", "", ""}, {"S-3", "Gate C", ""}},
     "",
     {}},
    {"SavedListThenSomethingElse",
     "10.0.0.1, Model: M, Serial Number: S-1\nS-2\n",
     "",
     {},
     "line 2: not a device line or a missing line, as the first line of the list is",
     {}},
};

// The fourth argument names each instance after its case, so case names must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PlanRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

// Semicolons, CRLF line ends and quoted labels that hold commas keep the large file on the
// spreadsheet CSV path. Each address comes from i; for i = 70000: 70000 / 65536 = 1, 70000 / 256 %
// 256 = 17 and 70000 % 256 = 112, giving 10.1.17.112.
TEST(PlanSize, TenMegabytesReadFastAndMoreThanTheLimitIsRefused) {
  std::string csv = "serial_number;label;address\r\n";
  for (int i = 0; csv.size() < 10'000'000; ++i) {
    csv += "SN-" + std::to_string(i) + ";\"Cabinet " + std::to_string(i % 977) + ", row " +
           std::to_string(i % 31) + "\";10." + std::to_string(i / 65536 % 256) + "." +
           std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + "\r\n";
  }
  // Only read_plan is timed; building the text above is not.
  const auto begin = std::chrono::steady_clock::now();
  const ::PlanRead read = read_plan(csv, "big.csv");
  const auto took = std::chrono::steady_clock::now() - begin;
  // If the read fails, the error's text is printed.
  ASSERT_FALSE(read.error) << read.error->text();
  // Over 200,000 rows guards against a file that reads fast only because it reads little.
  EXPECT_GT(read.plan.size(), 200'000u);
#ifndef VANTREL_SANITIZED  // a sanitizer's build reads several times slower: the time is the plain build's
  EXPECT_LT(took, std::chrono::seconds(1));
#else
  (void)took;
#endif

  // One byte over kMaxPlanBytes is refused on size, whatever the bytes are. No file name is passed
  // here.
  const ::PlanRead refused = read_plan(std::string(kMaxPlanBytes + 1, 'S'));
  ASSERT_TRUE(refused.error);
  // The message names the limit as 64 MiB, so it must match kMaxPlanBytes if that limit changes.
  EXPECT_EQ(refused.error->text(), "the file is larger than 64 MiB");
}

TEST(PlanFile, AFileThatCannotBeOpenedSaysSo) {
  // A path under a directory that does not exist, so opening it fails.
  const ::PlanRead read = read_plan_file("/nonexistent/plan.csv");
  ASSERT_TRUE(read.error);
  // A failure to open is tied to no line, so its line number is 0.
  EXPECT_EQ(read.error->line, 0u);
  // Only this phrase is looked for, not the whole text of the message.
  EXPECT_NE(read.error->text().find("cannot open the file"), std::string::npos) << read.error->text();
}

}  // namespace
