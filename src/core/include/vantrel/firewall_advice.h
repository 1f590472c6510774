// Advice for when nobody answered, from what the firewall look found: the firewall named with the exact
// command that lets the answers in, or the general hint where nothing particular was found. One text for
// the window's status and vantrel-discover's error line alike; it starts in lower case.
#pragma once

#include <string>

#include "firewall.h"

using platform::FirewallFindings;

std::string firewall_advice(const FirewallFindings& findings);

// Whether firewall_advice() ends in a command, which a full stop after it would spoil on a copy.
bool advice_ends_in_command(const FirewallFindings& findings);

// "no device has answered: " and the advice, as one line.
std::string no_answer_words(const FirewallFindings& findings);
