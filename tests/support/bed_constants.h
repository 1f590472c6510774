// The addresses the tests speak to, written once: the discovery group and port as devices know them, and
// the tool's address on segment 0 of every bed (scripts/netbed.sh gives eth<k> 10.77.<k>.1).
#pragma once

namespace testbed {

inline constexpr const char* kGroup = "224.0.0.120";
inline constexpr unsigned short kPort = 5556;
inline constexpr const char* kToolAddress = "10.77.0.1";

}  // namespace testbed
