// The escapes a shown text is written with, in one place for every form that writes them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hex_escape {

// `byte` as the four characters \xHH, upper-case hex.
inline void append(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// The byte of the escape \xHH at text[at] (hex digits of either case); -1 when no such escape is there.
inline int read(std::string_view text, std::size_t at) {
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (at + 3 >= text.size() || text[at] != '\\' || text[at + 1] != 'x') return -1;
  const int high = digit(text[at + 2]);
  const int low = digit(text[at + 3]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Whether text[at] starts U+0080..U+009F in UTF-8: the C1 controls (CSI and friends), which terminals act
// on like ESC sequences.
inline bool is_c1_control(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// Bytes below 0x20 and DEL.
inline bool is_c0_control(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace hex_escape
