#include "vantrel/shown_form.h"

#include <cstddef>

#include "hex_escape.h"

namespace {

constexpr unsigned char kBackslash = 0x5C;

bool byte_in(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// U+200E, U+200F, U+2028, U+2029, U+202A..U+202E (0xE2 0x80 ...) and U+2066..U+2069 (0xE2 0x81 ...).
std::size_t general_punctuation_control(std::string_view text, std::size_t at) {
  if (byte_in(text, at + 1, 0x80, 0x80)) {
    return byte_in(text, at + 2, 0x8E, 0x8F) || byte_in(text, at + 2, 0xA8, 0xAE) ? 3 : 0;
  }
  return byte_in(text, at + 1, 0x81, 0x81) && byte_in(text, at + 2, 0xA6, 0xA9) ? 3 : 0;
}

// How many bytes from text[at] on are written \xHH each: 0 when text[at] is shown as it is (a backslash is
// doubled, not written in hex: 0 too).
std::size_t escaped_bytes(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (hex_escape::is_c0_control(byte)) return 1;
  switch (byte) {
    case 0xC2:
      return hex_escape::is_c1_control(text, at) ? 2 : 0;
    case 0xD8:  // U+061C, the Arabic letter mark
      return byte_in(text, at + 1, 0x9C, 0x9C) ? 2 : 0;
    case 0xE2:
      return general_punctuation_control(text, at);
    default:
      return 0;
  }
}

// The first byte of everything shown otherwise than as it is: one test per byte on the common path.
bool may_be_escaped(unsigned char byte) {
  return byte < 0x20 || byte == kBackslash || byte == 0x7F || byte == 0xC2 || byte == 0xD8 || byte == 0xE2;
}

}  // namespace

bool shown_as_is(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (may_be_escaped(byte) && (byte == kBackslash || escaped_bytes(line, i) > 0)) return false;
  }
  return true;
}

std::string shown_form(std::string_view line) {
  if (shown_as_is(line)) return std::string(line);
  std::string shown;
  shown.reserve(line.size() + line.size() / 4);
  std::size_t run = 0;  // where the current run of bytes shown as they are began
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (!may_be_escaped(byte)) continue;
    const std::size_t escaped = escaped_bytes(line, i);
    if (escaped == 0 && byte != kBackslash) continue;
    shown.append(line, run, i - run);
    if (escaped == 0) {
      shown += "\\\\";
    } else {
      for (std::size_t k = 0; k < escaped; ++k)
        hex_escape::append(shown, static_cast<unsigned char>(line[i + k]));
      i += escaped - 1;
    }
    run = i + 1;
  }
  shown.append(line, run);
  return shown;
}

std::string unshown_form(std::string_view shown) {
  std::string text;
  text.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') {
      text += '\\';
      ++i;
    } else if (const int byte = hex_escape::read(shown, i); byte >= 0) {
      text += static_cast<char>(byte);
      i += 3;
    } else {
      text += shown[i];
    }
  }
  return text;
}
