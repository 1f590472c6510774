// A moment as the window shows it: the local time of day, "14:02:11".
#pragma once

#include <array>
#include <ctime>
#include <string>

#include "system.h"

inline std::string local_clock(std::time_t when) {
  const std::tm local = platform::local_time(when);
  std::array<char, 16> text{};
  std::strftime(text.data(), text.size(), "%H:%M:%S", &local);
  return text.data();
}
