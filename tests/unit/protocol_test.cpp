// Reply decoding: which datagrams become which device lines.
#include "vantrel/protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

// The sender text handed to every decode call; every expected line in kCases begins with it,
// followed by ", Model: ".
constexpr const char* kHost = "192.168.1.20";

// One datagram and what decode_reply must give for it: the exact line, or nullopt when the
// datagram gives no line at all.
struct DecodeCase {
  const char* name;
  std::string datagram;
  std::optional<std::string> line;  // nullopt: no line
};

// Found by argument lookup, this overload makes gtest show only the case name in failure messages,
// so binary datagram bytes are never printed.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

// Puts the 0x01 reply marker before the JSON text. Datagrams led by any other byte, such as the
// 0x00 probe or 0x02, or by no marker at all, are expected to give no line.
std::string reply(const std::string& json) {
  return "\x01"s + json;
}

// Builds a 2048-byte reply with no zero byte in it, so the JSON text can only end where the buffer
// ends.
std::string long_reply_without_zero() {
  // 2048 bytes: marker, then a JSON object padded with blanks up to the end, no zero byte.
  std::string json = R"({"model":"X","serial_number":"LONG"})";
  // Pads with blanks so the JSON text is exactly 2047 bytes. The 36-byte object gets 2011 blanks,
  // and with the marker the datagram is 2048 bytes, which
  // JsonTextOfLongReplyIsEverythingAfterMarker checks.
  json.append(2047 - json.size(), ' ');
  return reply(json);
}

// Literals that hold a zero byte use the s suffix so the zero and what follows it stay in the
// std::string. Taken together, the cases require model and serial_number to be non-empty top-level
// strings and boot_state to be absent or a bool. The last duplicate key wins, the text ends at the
// first zero byte, and trailing garbage, comments or invalid UTF-8 mean no line. Boot State
// appears in the line only when boot_state is present, with two blanks before ON or OFF.
const DecodeCase kCases[] = {
    {"BootStateTrue", reply(R"({"model":"X-100","serial_number":"A1B2C3","boot_state":true})"),
     "192.168.1.20, Model: X-100, Serial Number: A1B2C3, Boot State:  ON"},
    {"BootStateFalse", reply(R"({"model":"X-100","serial_number":"A1B2C3","boot_state":false})"),
     "192.168.1.20, Model: X-100, Serial Number: A1B2C3, Boot State:  OFF"},
    {"BootStateAbsent", reply(R"({"model":"X-100","serial_number":"A1B2C3"})"),
     "192.168.1.20, Model: X-100, Serial Number: A1B2C3"},
    {"Probe", "\x00"s, std::nullopt},
    {"EmptyDatagram", ""s, std::nullopt},
    {"OtherFirstByte", "\x02"s + R"({"model":"X","serial_number":"S"})", std::nullopt},
    {"JsonWithoutMarker", R"({"model":"X","serial_number":"S"})", std::nullopt},
    {"MarkerOnly", "\x01"s, std::nullopt},
    {"ModelMissing", reply(R"({"serial_number":"S"})"), std::nullopt},
    {"ModelEmpty", reply(R"({"model":"","serial_number":"S"})"), std::nullopt},
    {"SerialMissing", reply(R"({"model":"X"})"), std::nullopt},
    {"SerialEmpty", reply(R"({"model":"X","serial_number":""})"), std::nullopt},
    {"BlanksOnlyModelKept", reply(R"({"model":"   ","serial_number":"S"})"),
     "192.168.1.20, Model:    , Serial Number: S"},
    {"KeysAreCaseSensitive", reply(R"({"Model":"X","MODEL":"Y","serial_number":"S"})"), std::nullopt},
    {"LastDuplicateKeyWins", reply(R"({"model":"first","serial_number":"S","model":"second"})"),
     "192.168.1.20, Model: second, Serial Number: S"},
    {"ExtraMembersAnyOrder",
     reply(R"({"x":[1,{"y":null}],"serial_number":"S","z":{"a":1},"model":"X","n":3.5})"),
     "192.168.1.20, Model: X, Serial Number: S"},
    {"LastDuplicateKeyWinsOverWrongType", reply(R"({"model":5,"serial_number":"S","model":"X"})"),
     "192.168.1.20, Model: X, Serial Number: S"},
    {"LaterWrongTypeDuplicateRejected", reply(R"({"model":"X","serial_number":"S","model":["X"]})"),
     std::nullopt},
    {"NestedMembersNotTaken",
     reply(R"({"x":{"model":"Y","serial_number":"T"},"model":"X","serial_number":"S"})"),
     "192.168.1.20, Model: X, Serial Number: S"},
    {"ModelObjectRejected", reply(R"({"model":{"name":"X"},"serial_number":"S"})"), std::nullopt},
    {"BootStateNullRejected", reply(R"({"model":"X","serial_number":"S","boot_state":null})"), std::nullopt},
    {"EscapesResolvedUtf8Kept", reply(R"({"model":"A\"B\u00e9","serial_number":"\u65e5"})"),
     "192.168.1.20, Model: A\"B\xC3\xA9, Serial Number: \xE6\x97\xA5"},
    {"ZeroByteEndsText", reply(R"({"model":"X","serial_number":"S"})"s + "\x00garbage{"s),
     "192.168.1.20, Model: X, Serial Number: S"},
    {"ZeroByteInsideCutsJson", reply(R"({"model":"X",)"s + "\x00"s + R"("serial_number":"S"})"),
     std::nullopt},
    {"LongReplyWithoutZeroByte", long_reply_without_zero(), "192.168.1.20, Model: X, Serial Number: LONG"},
    {"MalformedJson", reply(R"({"model":"X","serial_number":)"), std::nullopt},
    {"TrailingGarbage", reply(R"({"model":"X","serial_number":"S"} x)"), std::nullopt},
    {"TrailingWhitespaceAccepted",
     reply(R"({"model":"X","serial_number":"S"}  )"
           "\n"),
     "192.168.1.20, Model: X, Serial Number: S"},
    {"CommentsRejected", reply(R"({"model":"X",/*c*/"serial_number":"S"})"), std::nullopt},
    {"TopLevelArray", reply(R"([{"model":"X","serial_number":"S"}])"), std::nullopt},
    {"TopLevelString", reply(R"("model")"), std::nullopt},
    {"ModelNotString", reply(R"({"model":5,"serial_number":"S"})"), std::nullopt},
    {"SerialNotString", reply(R"({"model":"X","serial_number":null})"), std::nullopt},
    {"BootStateNotBool", reply(R"({"model":"X","serial_number":"S","boot_state":"true"})"), std::nullopt},
    {"BootStateNumber", reply(R"({"model":"X","serial_number":"S","boot_state":1})"), std::nullopt},
    {"InvalidUtf8Rejected", reply("{\"model\":\"\xFF\",\"serial_number\":\"S\"}"), std::nullopt},
};

// Parameterised over kCases, so each case runs and fails as its own test.
class DecodeReply : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeReply, GivesExpectedLine) {
  const DecodeCase& c = GetParam();
  // Compares optional strings directly: a nullopt result matches only a nullopt expectation, so
  // no-line and line cases share this one check.
  EXPECT_EQ(protocol::decode_reply(c.datagram.data(), c.datagram.size(), kHost), c.line);
}

// Names each generated test after DecodeCase::name, so the names must be unique and use only
// letters, digits and underscores, as they do.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeReply, testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DecodeReplyBounds, ReadsOnlyTheBytesGiven) {
  // A short reply decoded from the front of a buffer that still holds a longer, earlier reply.
  std::string buffer = reply(R"({"model":"LONGER-MODEL","serial_number":"OLD","boot_state":true})");
  const std::string fresh = reply(R"({"model":"M","serial_number":"S"})");
  // Overwrites only the front of the longer reply, so the bytes past fresh.size() still hold the
  // tail of the old reply, including its closing brace. A decoder that read past the length it was
  // given would see them.
  buffer.replace(0, fresh.size(), fresh);
  // Only fresh.size() bytes are given, so the older reply's model and boot state must not appear
  // in the line.
  EXPECT_EQ(protocol::decode_reply(buffer.data(), fresh.size(), kHost),
            "192.168.1.20, Model: M, Serial Number: S");
  // A datagram cut just before its closing brace must not borrow the brace that follows in memory.
  EXPECT_EQ(protocol::decode_reply(fresh.data(), fresh.size() - 1, kHost), std::nullopt);
}

// reply_json_text returns what follows the marker. With no zero byte, that is the rest of the
// datagram: 2048 - 1 = 2047 bytes.
TEST(DecodeReplyBounds, JsonTextOfLongReplyIsEverythingAfterMarker) {
  const std::string datagram = long_reply_without_zero();
  // ASSERT stops the test if the helper's size ever changes, so the 2047 below keeps its meaning.
  ASSERT_EQ(datagram.size(), 2048u);
  EXPECT_EQ(protocol::reply_json_text(datagram.data(), datagram.size()).size(), 2047u);
}

// An empty host still leaves the ", Model: " lead in place, and false gives "Boot State:" with two
// blanks before OFF.
TEST(DeviceLine, BuiltFromPiecesWithEmptyHost) {
  const protocol::DeviceInfo device{"M", "S", false};
  EXPECT_EQ(protocol::device_line("", device), ", Model: M, Serial Number: S, Boot State:  OFF");
}

// The parts are found by their sizes, never by searching the line: a model may hold the very words that
// lead the serial number.
TEST(DeviceLine, PartsAreTheTextsGivenWhateverTheyHold) {
  struct Case {
    std::string host;
    protocol::DeviceInfo device;
  };
  // The fifth case's model and serial hold the very separators of the line, so a split by search
  // would misplace the parts. The sixth has a UTF-8 model of over 1900 bytes.
  const Case cases[] = {
      {"10.0.0.1", {"VX", "S1", true}},
      {"10.0.0.1", {"VX", "S1", false}},
      {"10.0.0.1", {"VX", "S1", std::nullopt}},
      {"", {"M", "S", false}},
      {"192.168.100.200", {"VX, Serial Number: FAKE", "REAL, Boot State:  ON", std::nullopt}},
      {"10.0.0.2", {"Capteur caf\xC3\xA9 " + std::string(1900, 'x'), "\xE6\x97\xA5-7", true}},
  };
  for (const Case& c : cases) {
    // Traces by the first 40 bytes of the model, enough to tell the cases apart without printing
    // the long one.
    SCOPED_TRACE(c.device.model.substr(0, 40));
    // A DeviceLine built from parts must give the same text as device_line and return each part
    // exactly as given.
    const protocol::DeviceLine line(c.host, c.device);
    EXPECT_EQ(line.text(), protocol::device_line(c.host, c.device));
    EXPECT_EQ(line.host(), c.host);
    EXPECT_EQ(line.model(), c.device.model);
    EXPECT_EQ(line.serial_number(), c.device.serial_number);
    EXPECT_EQ(line.boot_state(), c.device.boot_state);
    // Text longer than 15 bytes must report at least its length plus one heap bytes. For shorter
    // text the bound is 0, so any count passes.
    EXPECT_GE(line.heap_bytes(), line.text().size() > 15 ? line.text().size() + 1 : 0);
  }
  // Built from a finished line alone, DeviceLine keeps the text but has no parts: host, model and
  // serial are empty and boot_state is nullopt.
  const protocol::DeviceLine whole(std::string("10.0.0.1, Model: VX, Serial Number: S1"));
  EXPECT_EQ(whole.text(), "10.0.0.1, Model: VX, Serial Number: S1");
  EXPECT_EQ(whole.host(), "");
  EXPECT_EQ(whole.model(), "");
  EXPECT_EQ(whole.serial_number(), "");
  EXPECT_EQ(whole.boot_state(), std::nullopt);
}

}  // namespace
