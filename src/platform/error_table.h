// The platform's own error numbers, which the shared lookups of errors.cpp read: each platform's
// errors source defines these, the lookups themselves are written once.
#pragma once

#include <span>
#include <string>

#include "errors.h"

namespace platform::error_table {

struct KnownError {
  int code;
  ErrorKind kind;
};

// What each code means, read both ways; of the codes of one kind, error_code gives the first.
std::span<const KnownError> known_errors();

// Receive failures after which the socket is still good (see receive_error_is_fatal).
std::span<const int> transient_receive_errors();

// The system's text for a code other than 0, as the system words it.
std::string system_text(int error);

}  // namespace platform::error_table
