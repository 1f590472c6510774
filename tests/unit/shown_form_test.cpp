// A device line as shown: one line, read in its own order, and a literal backslash never taken for an
// escape.
#include "vantrel/shown_form.h"

#include <gtest/gtest.h>

#include <string>

#include "vantrel/log_line.h"

namespace {

using namespace std::string_literals;

// Each control, separator and bidi byte sequence becomes \xNN per byte, and a backslash is
// doubled. Other valid UTF-8, invalid bytes and cut sequences are kept. The "around" and "beside"
// cases check that neighbours just outside each escaped range are left alone.
TEST(ShownForm, EscapesControlsBidiAndBackslashOnly) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"clean line", "10.0.0.1, Model: VX-100, Serial Number: S1, Boot State:  ON",
       "10.0.0.1, Model: VX-100, Serial Number: S1, Boot State:  ON"},
      {"empty", "", ""},
      {"line feed", "a\nb", "a\\x0Ab"},
      {"carriage return", "a\rb", "a\\x0Db"},
      {"escape sequence", "\x1b[31mred", "\\x1B[31mred"},
      {"NUL and unit separator", "\x00\x1f"s, "\\x00\\x1F"},
      {"DEL", "del\x7f", "del\\x7F"},
      {"C1 first and last", "\xC2\x80|\xC2\x9F", "\\xC2\\x80|\\xC2\\x9F"},
      {"NEL",
       "a\xC2\x85"
       "b",
       "a\\xC2\\x85b"},
      {"no-break space is not C1",
       "a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},
      {"backslash", "a\\b", "a\\\\b"},
      {"literal escape text", "\\x0A", "\\\\x0A"},
      {"LRM and RLM", "\xE2\x80\x8E\xE2\x80\x8F", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F"},
      {"around the marks", "\xE2\x80\x8D\xE2\x80\x90", "\xE2\x80\x8D\xE2\x80\x90"},
      {"Arabic letter mark", "\xD8\x9C", "\\xD8\\x9C"},
      {"beside the Arabic letter mark", "\xD8\x9B\xD8\xA7", "\xD8\x9B\xD8\xA7"},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\xE2\\x80\\xA8\\xE2\\x80\\xA9"},
      {"LRE, first embedding", "\xE2\x80\xAA", "\\xE2\\x80\\xAA"},
      {"RLO, last override",
       "\xE2\x80\xAE"
       "evil",
       "\\xE2\\x80\\xAEevil"},
      {"around the overrides", "\xE2\x80\xA7\xE2\x80\xAF", "\xE2\x80\xA7\xE2\x80\xAF"},
      {"LRI, first isolate", "\xE2\x81\xA6", "\\xE2\\x81\\xA6"},
      {"PDI, last isolate", "\xE2\x81\xA9", "\\xE2\\x81\\xA9"},
      {"around the isolates", "\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x81\xA5\xE2\x81\xAA"},
      {"UTF-8 text", "\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xE2\x82\xAC",
       "\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xE2\x82\xAC"},
      {"invalid UTF-8 kept", "bad\xFF\xFE", "bad\xFF\xFE"},
      {"cut sequences kept", "\xE2\x80 \xE2 \xD8 \xC2", "\xE2\x80 \xE2 \xD8 \xC2"},
      {"a forged second line", "10.0.0.1, Model: X\n10.0.0.9, Model: Y",
       "10.0.0.1, Model: X\\x0A10.0.0.9, Model: Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown_form(c.in), c.out);
    // shown_as_is is the quick verdict: true exactly when shown_form would return its input
    // unchanged.
    EXPECT_EQ(shown_as_is(c.in), c.in == c.out);
  }
}

// Doubling the backslash makes typed escape text show differently from the byte it names, so a
// device cannot fake an escaped control.
TEST(ShownForm, LiteralEscapeTextAndTheByteItNamesLookDifferent) {
  EXPECT_NE(shown_form("\\x0A"), shown_form("\n"));
  EXPECT_NE(shown_form("\\xE2\\x80\\xAE"), shown_form("\xE2\x80\xAE"));
}

// Every one- and two-byte text, and every three-byte text in the blocks the bidi controls live in: the
// fast path's verdict agrees with the escaping, and no line break or control byte is ever shown.
TEST(ShownForm, FastPathAgreesAndNothingUnsafeIsShown) {
  // ASSERT inside this void lambda returns only from the lambda, so the loops go on to other
  // inputs. The failing input is printed through escape_control_bytes so it stays readable.
  const auto check = [](const std::string& text) {
    const std::string shown = shown_form(text);
    ASSERT_EQ(shown_as_is(text), shown == text) << escape_control_bytes(text);
    for (const char c : shown) {
      const auto byte = static_cast<unsigned char>(c);
      ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << escape_control_bytes(text);
    }
    // Two of the three-byte sequences the table escapes must never survive into the shown text.
    ASSERT_EQ(shown.find("\xE2\x80\xAE"), std::string::npos);
    ASSERT_EQ(shown.find("\xE2\x80\xA8"), std::string::npos);
  };
  // Covers all 256 one-byte and 65536 two-byte texts.
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
  }
  // Lead byte, then each continuation byte 0x80–0xBF, then any byte: 2 × 64 × 256 = 32768
  // three-byte texts.
  for (const int lead : {0xE2, 0xD8}) {
    for (int b = 0x80; b < 0xC0; ++b) {
      for (int c = 0; c < 256; ++c)
        check({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c)});
    }
  }
}

// The log line keeps its own escaping: controls in hex, a backslash as it is.
TEST(ShownForm, LogLineEscapingUnchanged) {
  // Unlike shown_form, escape_control_bytes hex-escapes only the control byte and leaves the
  // backslash and the multibyte sequence unchanged.
  EXPECT_EQ(escape_control_bytes("a\\b\n\xE2\x80\xAE"), "a\\b\\x0A\xE2\x80\xAE");
}

}  // namespace
