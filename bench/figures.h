// What the reply benchmark prints of its runs: medians and extremes, and the programs it drives with how
// each shows a listed device.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "timed_lines.h"

template <typename Value>
double median(std::vector<Value> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1
             ? static_cast<double>(values[mid])
             : (static_cast<double>(values[mid - 1]) + static_cast<double>(values[mid])) / 2;
}

template <typename Value>
Value least(const std::vector<Value>& values) {
  return values.empty() ? Value{} : *std::min_element(values.begin(), values.end());
}

template <typename Value>
Value most(const std::vector<Value>& values) {
  return values.empty() ? Value{} : *std::max_element(values.begin(), values.end());
}

// vantrel-discover lists a device with its line on standard output; the window with "read N bytes from
// <line>: ..." on standard output, one per new device.
inline bool cli_line(const TimedLine& line) {
  return !line.on_stderr && line.text.find(", Model: ") != std::string::npos;
}
inline bool window_line(const TimedLine& line) {
  return !line.on_stderr && line.text.rfind("read ", 0) == 0;
}

inline constexpr const char* kOffscreen = "QT_QPA_PLATFORM=offscreen";  // the window without a display

// Rows of their own, each building the namespaces it needs; false when it could not run.
bool first_answer_row(int runs);
bool trickle_row(int runs);
// The watch soak; with `come_back_new`, each device that comes back is a new one.
bool watch_soak_row(double minutes, bool come_back_new);
// 10,000 devices listed through an SSH host against the same on a local link.
bool via_row(int runs);
