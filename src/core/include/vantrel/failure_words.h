// Set-up failures in words for the user: one text for the window's status line and vantrel-discover's
// error line alike. Each text starts in lower case ("cannot bind ..."), for the caller's lead-in.
#pragma once

#include <string>
#include <string_view>

#include "vantrel/failure.h"

std::string failure_words(const Failure& failure);

// "eth1 (10.0.0.1)", or the address alone when the interface has no other name (the name alone when it
// has no address).
std::string interface_words(std::string_view label, std::string_view address);

inline constexpr char kNoInterfaceWords[] = "no network interface with an IPv4 address is up";
