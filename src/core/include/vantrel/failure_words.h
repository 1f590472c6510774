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

// Nobody answered a probe: what happened, then where to look, for the window's status and the command
// line's error line alike.
inline constexpr char kNoAnswerWords[] = "no device has answered";
// Where to look when nothing is known of the firewall; no_answer_words (firewall_advice.h) gives both as
// one line.
std::string no_answer_advice();
