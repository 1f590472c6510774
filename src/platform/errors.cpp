// The error lookups both platforms share; the numbers they look up are each platform's own
// (errors_posix.cpp, errors_win32.cpp).
#include <span>
#include <string>

#include "error_table.h"

namespace platform {

using error_table::KnownError;

bool receive_error_is_fatal(int error) {
  for (const int transient : error_table::transient_receive_errors()) {
    if (transient == error) return false;
  }
  return true;
}

ErrorKind error_kind(int error) {
  for (const KnownError& known : error_table::known_errors()) {
    if (known.code == error) return known.kind;
  }
  return ErrorKind::other;
}

int error_code(ErrorKind kind) {
  for (const KnownError& known : error_table::known_errors()) {
    if (known.kind == kind) return known.code;
  }
  return 0;
}

std::string error_text(int error) {
  return error != 0 ? error_table::system_text(error) : "unknown error";
}

}  // namespace platform
