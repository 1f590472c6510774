// The log line printed for each newly listed device: "read %d bytes from %s: %s\n".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The datagram as text: from its first byte (the marker) up to its first zero byte or its end.
std::string datagram_text(const char* data, std::size_t size);

// Bytes below 0x20 and 0x7F written as \xHH, and so are the UTF-8 C1 controls (0xC2 0x80..0x9F), so that
// a device cannot steer the user's terminal.
std::string escape_control_bytes(std::string_view text);

// "read <bytes> bytes from <line>: <text>\n", with line and text escaped.
std::string format_read_line(int bytes, std::string_view line, std::string_view text);

// The same line appended to `out`, where a batch's lines gather.
void append_read_line(std::string& out, int bytes, std::string_view line, std::string_view text);

// A device heard through a far host has no datagram here: "read via <host> from <line>: <text>\n", the host
// as the user named it in place of the byte count.
void append_far_read_line(std::string& out, std::string_view via, std::string_view line, std::string_view text);
