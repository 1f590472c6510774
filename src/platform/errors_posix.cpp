// POSIX's error numbers (errno) for the shared lookups, its texts, and the last error.
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "error_table.h"

namespace platform {

namespace error_table {

namespace {

constexpr KnownError kKnownErrors[] = {
    {EWOULDBLOCK, ErrorKind::would_block},  // the same as EAGAIN on Linux
    {EAGAIN, ErrorKind::would_block},
    {EINTR, ErrorKind::interrupted},
    {ENOBUFS, ErrorKind::no_buffers},
    {EADDRINUSE, ErrorKind::address_in_use},
    {EACCES, ErrorKind::access_denied},
    {EPERM, ErrorKind::access_denied},
    {ENOMEM, ErrorKind::out_of_resources},
    {EMFILE, ErrorKind::out_of_resources},
    {ENFILE, ErrorKind::out_of_resources},
    {EAFNOSUPPORT, ErrorKind::no_ipv4},
    {EMSGSIZE, ErrorKind::message_too_long},
    {EFAULT, ErrorKind::bad_address},
};

constexpr int kTransientReceiveErrors[] = {
    EINTR,
    EAGAIN,
    EWOULDBLOCK,
    ENOMEM,
    ENOBUFS,
    // An ICMP error for an earlier send: Linux reports them to connected sockets only, or with IP_RECVERR.
    ECONNREFUSED,
    ECONNRESET,
    EHOSTUNREACH,
    ENETUNREACH,
    EMSGSIZE,
};

}  // namespace

std::span<const KnownError> known_errors() {
  return kKnownErrors;
}

std::span<const int> transient_receive_errors() {
  return kTransientReceiveErrors;
}

std::string system_text(int error) {
  return std::strerror(error);
}

}  // namespace error_table

int last_socket_error() {
  return errno;
}

unsigned long last_system_error() {
  return static_cast<unsigned long>(errno);
}

}  // namespace platform
