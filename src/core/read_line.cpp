#include "vantrel/read_line.h"

#include <cstring>

std::string datagram_text(const char* data, std::size_t size) {
  const void* zero = std::memchr(data, 0, size);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
  return std::string(data, length);
}

namespace {

void append_hex_escape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// U+0080..U+009F in UTF-8: the C1 controls (CSI and friends), which terminals act on like ESC sequences.
bool is_c1_control(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// Copies the runs of bytes that need no escape whole: almost every device's text is one such run.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;  // where the current run of plain bytes began
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool control = byte < 0x20 || byte == 0x7F;
    if (!control && !is_c1_control(text, i)) continue;
    out.append(text, run, i - run);
    append_hex_escape(out, byte);
    if (!control) append_hex_escape(out, static_cast<unsigned char>(text[++i]));
    run = i + 1;
  }
  out.append(text, run);
}

}  // namespace

std::string escape_control_bytes(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  append_escaped(escaped, text);
  return escaped;
}

void append_read_line(std::string& out, int bytes, std::string_view line, std::string_view text) {
  out += "read ";
  out += std::to_string(bytes);
  out += " bytes from ";
  append_escaped(out, line);
  out += ": ";
  append_escaped(out, text);
  out += '\n';
}

std::string format_read_line(int bytes, std::string_view line, std::string_view text) {
  std::string out;
  append_read_line(out, bytes, line, text);
  return out;
}
