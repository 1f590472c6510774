// The command line's error line.
#pragma once

#include <string>

namespace discover {

// Prints "vantrel-discover: <line>" on standard error.
void report(const std::string& line);

}  // namespace discover
