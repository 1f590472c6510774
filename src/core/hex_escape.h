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
