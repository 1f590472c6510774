// IPv4 addresses as dotted decimal text, both ways, without the system's resolver: a plan's addresses
// are read by the hundred thousand, and the same on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "10.200.1.13" to its address in host byte order; none unless four decimal numbers 0..255 with dots
// between them and nothing else (no blanks, at most three digits each).
std::optional<std::uint32_t> parse_ipv4(std::string_view text);

// The address (host byte order) as "10.200.1.13".
std::string ipv4_text(std::uint32_t address);
