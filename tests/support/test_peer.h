// A UDP socket of a test's own, standing in for a device or for another program on the port. Every
// socket, bind and setsockopt is checked: a failure is a test failure that names the call, the option and
// errno, and ok() turns false so that the caller can stop there (ASSERT_TRUE(peer.ok())).
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bed_constants.h"

namespace testbed {

struct Datagram {
  std::string bytes;
  std::string source;  // IPv4 text
  unsigned short source_port = 0;
  std::string destination;  // the address it was sent to, once record_arrival() is on
  int ttl = -1;             // its time to live, once record_arrival() is on
};

class TestPeer {
 public:
  // A UDP socket in network namespace `ns` (as NetBed::ns names it), or in this thread's when empty. It
  // stays in that namespace whichever thread uses it later.
  explicit TestPeer(const std::string& ns = "");
  ~TestPeer();
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }  // the first failure
  int descriptor() const { return sock_; }
  int release();  // the descriptor, from now on the caller's to close

  // Set-up steps, each false after a test failure. share_port goes before bind.
  bool share_port();                                // SO_REUSEADDR
  bool share_port_by_sender();                      // SO_REUSEADDR and SO_REUSEPORT
  bool bind(unsigned short port = kPort);           // on 0.0.0.0
  bool join(const std::string& interface_address);  // kGroup, on the interface with that address
  bool receive_buffer(int bytes);                   // SO_RCVBUFFORCE, or SO_RCVBUF where not allowed
  bool record_arrival();                            // IP_PKTINFO and IP_RECVTTL

  // The next datagram; nothing when none came within `timeout`.
  std::optional<Datagram> receive(std::chrono::milliseconds timeout);
  bool send_to(const std::string& address, const std::string& bytes, unsigned short port = kPort);
  // Waits up to `timeout` for a probe (one zero byte), passing over anything else, and sends `reply` back
  // to where the probe came from. False when no probe came.
  bool answer_probe(const std::string& reply, std::chrono::milliseconds timeout);

 private:
  bool check(bool succeeded, const std::string& what);
  bool set_flag(int level, int name, const char* label);
  bool set_option(int level, int name, const char* label, const void* value, socklen_t size);

  int sock_ = -1;
  std::string error_;
  std::vector<char> buffer_;
};

// A UDP socket bound to 0.0.0.0:`port` without address reuse, in this thread's namespace, as a program
// that does not share the port holds it. Its descriptor (the caller closes it), or -1 after a test failure.
int hold_port_without_sharing(unsigned short port);

// Sends `datagrams` from namespace `ns` to `address` (IPv4 text) port kPort, in order, from one socket.
void send_datagrams(const std::string& ns, const std::string& address,
                    const std::vector<std::string>& datagrams);

}  // namespace testbed
