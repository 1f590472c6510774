#include "report.h"

#include <cstdio>

namespace discover {

void report(const std::string& line) {
  std::fprintf(stderr, "vantrel-discover: %s\n", line.c_str());
}

}  // namespace discover
