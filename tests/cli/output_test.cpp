// What reaches standard output for a device: the line as the window shows it, one JSON object, or one
// CSV record.
#include "output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vantrel/device_export.h"

namespace {

using discover::text_record;
using namespace std::string_literals;

protocol::DeviceInfo device(std::string model, std::string serial, std::optional<bool> boot) {
  return {std::move(model), std::move(serial), boot};
}

// vantrel-discover's JSON record of a device at `address`, on no known interface and without problems.
std::string json_record(const std::string& address, const protocol::DeviceInfo& info, bool gone) {
  // Builds the record from a line with no interface and no problems, which is why every expected
  // object below has "interface":null and "problems":[]; the flag adds a trailing "gone":true
  // member.
  return json_object(DeviceRecord(protocol::DeviceLine(address, info)), gone);
}

TEST(Output, JsonMembersInOrderWithBootState) {
  struct Case {
    std::optional<bool> boot;
    bool gone;
    std::string json;
  };
  const Case cases[] = {
      {true, false,
       R"({"address":"10.77.0.10","model":"VX","serial_number":"S1","boot_state":true,"interface":null,)"
       R"("problems":[]})"},
      {false, false,
       R"({"address":"10.77.0.10","model":"VX","serial_number":"S1","boot_state":false,"interface":null,)"
       R"("problems":[]})"},
      {std::nullopt, false,
       R"({"address":"10.77.0.10","model":"VX","serial_number":"S1","boot_state":null,"interface":null,)"
       R"("problems":[]})"},
      {true, true,
       R"({"address":"10.77.0.10","model":"VX","serial_number":"S1","boot_state":true,"interface":null,)"
       R"("problems":[],"gone":true})"},
  };
  // The member order never changes. An empty boot state is written as null, and "gone" appears
  // only in the last case, where it is true.
  for (const Case& c : cases)
    EXPECT_EQ(json_record("10.77.0.10", device("VX", "S1", c.boot), c.gone), c.json);
}

TEST(Output, JsonKeepsTextExactlyAndStaysOneLine) {
  const std::string model = "Tab\there \"quoted\" \\ \xC3\xA9\n\x1b[31m";
  const std::string record = json_record("10.0.0.1", device(model, "S", std::nullopt), false);
  // The model holds a real line feed, which must be escaped, or one record would span two lines.
  EXPECT_EQ(record.find('\n'), std::string::npos);
  EXPECT_EQ(record.find('\x1b'), std::string::npos) << "control bytes must be escaped";
  // Parsing the record back gives the model byte for byte: tab, quotes, backslash, the two-byte
  // UTF-8 letter and the control bytes.
  EXPECT_EQ(nlohmann::json::parse(record)["model"], model);
}

TEST(Output, JsonReplacesInvalidUtf8InsteadOfFailing) {
  const std::string record = json_record("10.0.0.1", device("bad\xFF\xFEmodel", "S\xC3", true), false);
  const nlohmann::json parsed = nlohmann::json::parse(record);
  // Each invalid byte becomes one three-byte replacement sequence. Here that gives two for
  // \xFF\xFE, and one for the lone trailing \xC3 of the serial number.
  EXPECT_EQ(parsed["model"], "bad\xEF\xBF\xBD\xEF\xBF\xBDmodel");
  EXPECT_EQ(parsed["serial_number"], "S\xEF\xBF\xBD");
}

TEST(Output, TextEscapesControlBytesOnlyForATerminal) {
  const std::string line = "10.0.0.1, Model: \x1b]0;owned\x07, Serial Number: S";
  // Off a terminal the line passes through unchanged, control bytes included.
  EXPECT_EQ(text_record(line, false), line);
  // On a terminal, ESC and BEL become the text \x1B and \x07, in uppercase hex.
  EXPECT_EQ(text_record(line, true), "10.0.0.1, Model: \\x1B]0;owned\\x07, Serial Number: S");
}

// A device line is written as the window shows it whether or not the output is a terminal: a model with a
// line feed and a forged device line stays one line through a pipe. CSV keeps its exact text, and its
// control bytes are escaped on a terminal only.
TEST(Output, PrinterWritesADeviceLineAsShownTerminalOrNot) {
  const protocol::DeviceInfo info = device("X\n10.0.0.99, Model: Fake\\x0A", "S", std::nullopt);
  struct Case {
    discover::Format format;
    bool terminal;
    std::string written;
  };
  // In the shown line the real line feed becomes the text \x0A. The model's literal backslash is
  // doubled, so the forged "\x0A" reads as \\x0A and cannot pass for an escaped line feed.
  const std::string shown = "10.0.0.1, Model: X\\x0A10.0.0.99, Model: Fake\\\\x0A, Serial Number: S\n";
  const std::string header = "address,model,serial_number,boot_state,interface,problems\r\n";
  const Case cases[] = {
      {discover::Format::text, false, shown},
      {discover::Format::text, true, shown},
      {discover::Format::csv, false, header + "10.0.0.1,\"X\n10.0.0.99, Model: Fake\\x0A\",S,,,\r\n"},
      {discover::Format::csv, true, header + "10.0.0.1,\"X\\x0A10.0.0.99, Model: Fake\\x0A\",S,,,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + (c.terminal ? " terminal" : " pipe"));
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    discover::Printer printer(out, c.format, c.terminal);
    printer.appeared(DeviceRecord(protocol::DeviceLine("10.0.0.1", info)));
    printer.finish();
    std::rewind(out);
    // Reads at most 4096 bytes, then shrinks the string to the count fread returned.
    std::string written(4096, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_EQ(written, c.written);
  }
}

TEST(Output, PrinterWritesOneLinePerRecordGoneOnlyInJsonAndACsvHeaderOnce) {
  const protocol::DeviceInfo info = device("VX", "S1", false);
  struct Case {
    discover::Format format;
    int devices;
    std::string written;
  };
  const std::string line = "10.0.0.1, Model: VX, Serial Number: S1, Boot State:  OFF";
  const Case cases[] = {
      {discover::Format::text, 1, line + "\n"},
      {discover::Format::json, 1,
       json_record("10.0.0.1", info, false) + "\n" + json_record("10.0.0.1", info, true) + "\n"},
      {discover::Format::csv, 2,
       "address,model,serial_number,boot_state,interface,problems\r\n10.0.0.1,VX,S1,false,,\r\n"
       "10.0.0.1,VX,S1,false,,\r\n"},
      {discover::Format::csv, 0, "address,model,serial_number,boot_state,interface,problems\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    discover::Printer printer(out, c.format, false);
    const DeviceRecord record(protocol::DeviceLine("10.0.0.1", info));
    // Pins the exact text line, so the text case compares against the same string the record
    // renders.
    ASSERT_EQ(record.line(), line);
    for (int i = 0; i < c.devices; ++i) printer.appeared(record);
    // gone is called in every case. Only JSON writes a line for it, and CSV still writes its
    // header when no device appeared.
    printer.gone(record);
    printer.finish();
    std::rewind(out);
    std::string written(4096, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_EQ(written, c.written);
  }
}

}  // namespace
