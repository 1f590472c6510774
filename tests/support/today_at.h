// A moment today whose local time of day reads as given: for texts that show the user's clock, in
// whatever time zone the tests run.
#pragma once

#include <ctime>

#include "system.h"

inline std::time_t today_at(int hour, int minute, int second) {
  std::tm local = platform::local_time(std::time(nullptr));
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;  // as the date says
  return std::mktime(&local);
}
