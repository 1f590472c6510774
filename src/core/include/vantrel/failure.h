// The one error value of the core: the step that failed, the platform's error code read right after the
// failing call, and the interface it failed on. The core still prints its own diagnostic line for each
// failure; this is what a program shows its user (see failure_words.h).
#pragma once

#include <string>

enum class Step {
  socket_library,  // WSAStartup
  bind_address,    // resolving 0.0.0.0 for the bind
  socket,
  address_reuse,
  non_blocking,
  bind,
  ttl,
  loopback,
  group_address,  // resolving the group
  list_interfaces,
  join,
  probe,
  receive,  // the receive loop ended on an error other than "nothing queued"
};

struct Failure {
  Step step = Step::socket;
  int code = 0;                   // the platform's error code (errno, WSAE*); 0 when it gave none
  std::string interface_label;    // join, probe: the interface as users know it
  std::string interface_address;  // join, probe: its IPv4 address
  bool interface_chosen = false;  // join, probe: the user named this interface
  bool port_held = false;         // bind: another program holds the port without sharing it
};

// A failure of a step that concerns no interface.
inline Failure failure_of(Step step, int code) {
  Failure failure;
  failure.step = step;
  failure.code = code;
  return failure;
}
