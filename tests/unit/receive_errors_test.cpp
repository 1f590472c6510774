// Which failed receives end the receive loop on POSIX: those after which the socket is still good do not.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace {

TEST(ReceiveErrors, OnlyThoseThatLeaveTheSocketUnusableAreFatal) {
  struct Case {
    int code;
    bool fatal;
  };
  const Case cases[] = {
      {EINTR, false},         // a signal cut the call short
      {EAGAIN, false},        // nothing queued
      {EWOULDBLOCK, false},   // the same
      {ENOMEM, false},        // a moment's shortage
      {ENOBUFS, false},       // the same
      {ECONNREFUSED, false},  // an ICMP port-unreachable for an earlier send
      {ECONNRESET, false},    // the same, as some stacks name it
      {EHOSTUNREACH, false},  // an ICMP host-unreachable
      {ENETUNREACH, false},   // an ICMP net-unreachable
      {EMSGSIZE, false},      // an oversized datagram, consumed
      {EBADF, true},          // the descriptor was closed
      {ENOTSOCK, true},       // the descriptor is no longer a socket
      {EFAULT, true},         // a bad buffer
      {EINVAL, true},         // a bad argument
      {ENOTCONN, true},
      {EOPNOTSUPP, true},
      {0, true},  // no code at all: nothing says the socket is good
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.code));
    EXPECT_EQ(platform::receive_error_is_fatal(c.code), c.fatal);
  }
}

}  // namespace
