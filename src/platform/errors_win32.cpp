// Winsock's error numbers (WSAE*) for the shared lookups, the system's texts, and the last error.
#include <winsock2.h>
#include <windows.h>

#include <span>
#include <string>

#include "error_table.h"

namespace platform {

namespace error_table {

namespace {

constexpr KnownError kKnownErrors[] = {
    {WSAEWOULDBLOCK, ErrorKind::would_block},
    {WSAEINTR, ErrorKind::interrupted},
    {WSAENOBUFS, ErrorKind::no_buffers},
    {WSAEADDRINUSE, ErrorKind::address_in_use},
    {WSAEACCES, ErrorKind::access_denied},
    {WSA_NOT_ENOUGH_MEMORY, ErrorKind::out_of_resources},
    {WSAEMFILE, ErrorKind::out_of_resources},
    {WSAEAFNOSUPPORT, ErrorKind::no_ipv4},
    {WSAEMSGSIZE, ErrorKind::message_too_long},
    {WSAEFAULT, ErrorKind::bad_address},
};

constexpr int kTransientReceiveErrors[] = {
    WSAEINTR,
    WSAEWOULDBLOCK,
    WSAEINPROGRESS,
    WSAENOBUFS,
    WSA_NOT_ENOUGH_MEMORY,
    // An ICMP error for an earlier send, reported to the next receive unless switched off.
    WSAECONNRESET,
    WSAENETRESET,
    WSAEHOSTUNREACH,
    WSAENETUNREACH,
    WSAEMSGSIZE,
};

}  // namespace

std::span<const KnownError> known_errors() {
  return kKnownErrors;
}

std::span<const int> transient_receive_errors() {
  return kTransientReceiveErrors;
}

// FormatMessage's text without its line break and full stop; the bare number when it has none.
std::string system_text(int error) {
  char text[256] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace error_table

int last_socket_error() {
  return ::WSAGetLastError();
}

unsigned long last_system_error() {
  return ::GetLastError();
}

}  // namespace platform
