/*
 * Builds the diagnostic lines for device replies: a datagram's text ends at its first zero byte,
 * and every line and text is copied with its control bytes replaced by hex_escape's escapes, so
 * that each reply stays on one log line.
 */
#include "vantrel/log_line.h"

#include <cstring>

#include "hex_escape.h"

std::string datagram_text(const char* data, std::size_t size) {
  // Without a zero byte all `size` bytes are kept; "ab\0cd" with size 5 gives "ab".
  const void* zero = std::memchr(data, 0, size);
  const std::size_t length =
      zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
  return std::string(data, length);
}

namespace {

// Copies the runs of bytes that need no escape whole: almost every device's text is one such run.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;  // where the current run of plain bytes began
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool control = hex_escape::is_c0_control(byte);
    if (!control && !hex_escape::is_c1_control(text, i)) continue;
    out.append(text, run, i - run);
    hex_escape::append(out, byte);
    // A C1 control is checked as a pair of bytes starting at i, so its second byte is escaped too
    // and i moves past it.
    if (!control) hex_escape::append(out, static_cast<unsigned char>(text[++i]));
    // The next plain run starts after the last escaped byte.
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

void append_far_read_line(std::string& out, std::string_view via, std::string_view line,
                          std::string_view text) {
  out += "read via ";
  append_escaped(out, via);
  out += " from ";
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
