// The saved and streamed formats: a CSV cell's framing, each format's whole file (with and without a plan,
// the missing rows where they stand), the stream's framing, and the format a file name asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sightings.h"
#include "vantrel/device_export.h"
#include "vantrel/ipv4_text.h"
#include "vantrel/list_format.h"
#include "vantrel/plan_read.h"

namespace {

// Builds an adapter with one IPv4 address and prefix length; the parse result is dereferenced
// unchecked, so address must be valid dotted text.
platform::Adapter adapter(unsigned index, const char* name, const char* address, unsigned length) {
  platform::Adapter made{name, address, index, name, {}};
  made.addresses.push_back({*parse_ipv4(address), length});
  return made;
}

// By default boot is true; std::nullopt gives no boot state, which the cases below show as a
// missing "Boot State" in text, an empty cell in CSV and null in JSON.
DeviceRecord device(const std::string& host, const std::string& serial, const std::string& model = "VX",
                    std::optional<bool> boot = true) {
  return DeviceRecord(protocol::DeviceLine(host, {model, serial, boot}), *parse_ipv4(host));
}

// S-1 "Gate A" at 10.0.0.1; S-2 "Gate (B)" at 10.0.0.2; S-5 anywhere, no label.
Plan sample_plan() {
  // S-5 has an empty label and address, so its missing row later shows "label":"" and
  // "address":null.
  const PlanRead read =
      read_plan("serial_number,label,address\nS-1,Gate A,10.0.0.1\nS-2,Gate (B),10.0.0.2\nS-5,,\n");
  // EXPECT rather than ASSERT, because an ASSERT cannot stop a function that returns a value.
  EXPECT_FALSE(read.error);
  return read.plan;
}

// Traced from the cases: a comma, quote, CR or LF makes the cell quoted, with inner quotes
// doubled. A leading =, +, -, @, tab or CR gets an apostrophe, and so does a leading run of
// apostrophes that comes before one of those. A lone apostrophe, or one before plain text, stays
// as it is. UTF-8 and a bell byte pass through unchanged. "\rx" needs both the apostrophe and the
// quotes: "'\rx".
TEST(Export, CsvCellsQuotedAndDefusedAsRfc4180AndOwaspSay) {
  struct Case {
    std::string text;
    std::string cell;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
      {"bell\x07", "bell\x07"},
      {"=SUM(A1)", "'=SUM(A1)"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@cmd", "'@cmd"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=a,b", "\"'=a,b\""},
      {"'=1", "''=1"},  // its own apostrophe is kept by another
      {"''+x", "'''+x"},
      {"'-a,b", "\"''-a,b\""},
      {"'plain", "'plain"},
      {"'", "'"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csv_cell(c.text), c.cell);
  }
}

// Every format's whole file from the rows given, in their order; with a plan, missing rows (kMissingRow +
// plan index) where they stand. An empty list is still a file of its format.
TEST(Export, EachFormatWholeFromTheRowsGiven) {
  DeviceTable plain;
  plain.set_interfaces(HostInterfaces({adapter(2, "eth0", "10.77.0.1", 24)}));
  plain.add(device("10.77.0.10", "A,1", "VX \"1\"", true), 2);
  plain.add(device("192.168.1.50", "=B", "VX", std::nullopt), 7);  // an interface gone since
  const Plan plan = sample_plan();
  DeviceTable judged;
  judged.add(device("10.0.0.7", "S-2"), 0);  // moved
  judged.add(device("10.0.0.9", "X-1"), 0);  // unexpected
  judged.add(device("10.0.0.1", "s-1"), 0);  // expected
  // A missing row is given as kMissingRow plus the plan's own index: S-1 is plan entry 0 and S-5
  // is entry 2.
  const std::size_t s1 = kMissingRow + 0;
  const std::size_t s5 = kMissingRow + 2;
  const std::string header = "address,model,serial_number,boot_state,interface,problems";
  // A plan adds three columns to CSV, and the header row ends in CRLF like every row.
  const std::string inventory_header = header + ",inventory,label,planned_address\r\n";
  struct Case {
    const char* name;
    ExportFormat format;
    bool with_plan;
    std::vector<std::size_t> rows;
    std::string file;
  };
  // Row order follows the given indices, not the table. Text puts two spaces before ON, and with a
  // plan adds a tab, the verdict, the label in parentheses and ", planned at" where a planned
  // address is shown. With no rows, text is empty, CSV is its header alone and JSON is "[]\n".
  const Case cases[] = {
      {"text",
       ExportFormat::text,
       false,
       {1, 0},
       "192.168.1.50, Model: VX, Serial Number: =B\n"
       "10.77.0.10, Model: VX \"1\", Serial Number: A,1, Boot State:  ON\n"},
      {"csv",
       ExportFormat::csv,
       false,
       {0, 1},
       header + "\r\n10.77.0.10,\"VX \"\"1\"\"\",\"A,1\",true,eth0 (10.77.0.1),\r\n"
                "192.168.1.50,VX,'=B,,,outside_subnets\r\n"},
      {"json",
       ExportFormat::json,
       false,
       {0, 1},
       "[\n"
       R"(  {"address":"10.77.0.10","model":"VX \"1\"","serial_number":"A,1","boot_state":true,)"
       R"("interface":{"name":"eth0","address":"10.77.0.1"},"problems":[]},)"
       "\n"
       R"(  {"address":"192.168.1.50","model":"VX","serial_number":"=B","boot_state":null,)"
       R"("interface":null,"problems":["outside_subnets"]})"
       "\n]\n"},
      {"empty text", ExportFormat::text, false, {}, ""},
      {"empty csv", ExportFormat::csv, false, {}, header + "\r\n"},
      {"empty json", ExportFormat::json, false, {}, "[]\n"},
      {"text, plan",
       ExportFormat::text,
       true,
       {0, s5, 1, 2, s1},
       "10.0.0.7, Model: VX, Serial Number: S-2, Boot State:  ON\tmoved (Gate (B)), planned at 10.0.0.2\n"
       "missing: S-5\n"
       "10.0.0.9, Model: VX, Serial Number: X-1, Boot State:  ON\tunexpected\n"
       "10.0.0.1, Model: VX, Serial Number: s-1, Boot State:  ON\texpected (Gate A)\n"
       "missing: S-1 (Gate A), planned at 10.0.0.1\n"},
      {"csv, plan",
       ExportFormat::csv,
       true,
       {0, 1, s5, s1},
       inventory_header + "10.0.0.7,VX,S-2,true,,,moved,Gate (B),10.0.0.2\r\n"
                          "10.0.0.9,VX,X-1,true,,,unexpected,,\r\n"
                          ",,S-5,,,,missing,,\r\n"
                          "10.0.0.1,,S-1,,,,missing,Gate A,10.0.0.1\r\n"},
      {"json, plan",
       ExportFormat::json,
       true,
       {s1, 0, 1},
       "[\n"
       R"(  {"serial_number":"S-1","address":"10.0.0.1","label":"Gate A","inventory":"missing"},)"
       "\n"
       R"(  {"address":"10.0.0.7","model":"VX","serial_number":"S-2","boot_state":true,"interface":null,)"
       R"j("problems":[],"inventory":"moved","label":"Gate (B)","planned_address":"10.0.0.2"},)j"
       "\n"
       R"(  {"address":"10.0.0.9","model":"VX","serial_number":"X-1","boot_state":true,"interface":null,)"
       R"("problems":[],"inventory":"unexpected"})"
       "\n]\n"},
      {"json, plan, missing only",
       ExportFormat::json,
       true,
       {s5},
       "[\n"
       R"(  {"serial_number":"S-5","address":null,"label":"","inventory":"missing"})"
       "\n]\n"},
      {"empty csv, plan", ExportFormat::csv, true, {}, inventory_header},
      {"empty json, plan", ExportFormat::json, true, {}, "[]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The judged table and the plan go together, and the plain table goes with no plan.
    EXPECT_EQ(export_rows(c.with_plan ? judged : plain, c.rows, c.format, c.with_plan ? &plan : nullptr),
              c.file);
  }
  // A serial holding the invalid UTF-8 byte 0xFF must not put that byte raw into the JSON.
  EXPECT_EQ(json_object(device("10.0.0.1", "bad \xFF")).find("\xFF"), std::string::npos);
}

// The stream: a CSV header before the records, one JSON object per line, a leaving device only in JSON,
// and text lines that stay plain device lines with a plan, naming no missing device.
TEST(Export, TheStreamFramesEachRecordOnItsOwn) {
  // The verdict is worked out once here and handed to every device and gone call below; S-2 comes
  // out moved, with label Gate (B) and planned address 10.0.0.2.
  const Plan plan = sample_plan();
  const DeviceRecord moved = device("10.0.0.7", "S-2");
  const Verdict verdict = judge(plan, moved.serial_number(), moved.address());
  const std::string line = "10.0.0.7, Model: VX, Serial Number: S-2, Boot State:  ON";
  const std::string object =
      R"({"address":"10.0.0.7","model":"VX","serial_number":"S-2","boot_state":true,"interface":null,)"
      R"("problems":[])";
  const std::string judged = R"j(,"inventory":"moved","label":"Gate (B)","planned_address":"10.0.0.2")j";
  struct Case {
    ExportFormat format;
    bool with_plan;
    std::string header, device, gone, missing;
  };
  // In the stream, text and JSON have no header, and CSV has its header with or without the plan
  // columns. Only JSON writes a leaving device, marked "gone":true. Only CSV and JSON write a
  // missing plan entry, and text stays a plain device line even with a plan.
  const Case cases[] = {
      {ExportFormat::text, false, "", line + "\n", "", ""},
      {ExportFormat::text, true, "", line + "\n", "", ""},
      {ExportFormat::csv, false, "address,model,serial_number,boot_state,interface,problems\r\n",
       "10.0.0.7,VX,S-2,true,,\r\n", "", ""},
      {ExportFormat::csv, true,
       "address,model,serial_number,boot_state,interface,problems,inventory,label,planned_address\r\n",
       "10.0.0.7,VX,S-2,true,,,moved,Gate (B),10.0.0.2\r\n", "", ",,S-5,,,,missing,,\r\n"},
      {ExportFormat::json, false, "", object + "}\n",
       object + R"(,"gone":true})"
                "\n",
       ""},
      {ExportFormat::json, true, "", object + judged + "}\n",
       object + judged +
           R"(,"gone":true})"
           "\n",
       R"({"serial_number":"S-5","address":null,"label":"","inventory":"missing"})"
       "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + (c.with_plan ? " with a plan" : ""));
    // With Framing::stream, every record must stand on its own line, and the footer is always
    // empty.
    const auto stream = list_format(c.format, Framing::stream, c.with_plan ? &plan : nullptr);
    EXPECT_EQ(stream->header(), c.header);
    EXPECT_EQ(stream->device(moved, &verdict), c.device);
    EXPECT_EQ(stream->gone(moved, &verdict), c.gone);
    if (c.with_plan) {
      EXPECT_EQ(stream->missing(plan[2]), c.missing);
    }
    EXPECT_EQ(stream->footer(), "");
  }
  // A saved file holds what is shown: a device that left is a device line there, never "gone".
  EXPECT_EQ(list_format(ExportFormat::json, Framing::file)->gone(moved), "");
}

TEST(Export, TheFileNameSaysTheFormat) {
  struct Name {
    const char* file;
    ExportFormat format;
  };
  // Case does not matter in the extension ("LIST.JSON"), and both ".txt" and no extension give
  // text.
  for (const Name& name : {Name{"list.csv", ExportFormat::csv}, Name{"LIST.JSON", ExportFormat::json},
                           Name{"list.txt", ExportFormat::text}, Name{"list", ExportFormat::text}}) {
    EXPECT_EQ(format_for(name.file), name.format) << name.file;
  }
}

}  // namespace
