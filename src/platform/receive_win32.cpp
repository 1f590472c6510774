// Receiving on Windows (Winsock 2): recvfrom, WSARecvMsg for the arrival interface, one call per datagram
// of a batch, and WSAPoll.
// Winsock 2 first: IP Helper declares its newer adapter table only when Winsock 2 is already in.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <mswsock.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "receive.h"

namespace platform {

int receive_datagram(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen) {
  // Winsock itself fails an oversized datagram with WSAEMSGSIZE and discards the rest of it.
  return ::recvfrom(sock, buf, len, 0, from, fromlen);
}

namespace {

// WSARecvMsg is an extension function: its address is asked of the socket's provider.
LPFN_WSARECVMSG recv_msg_function(SOCKET sock) {
  GUID id = WSAID_WSARECVMSG;
  LPFN_WSARECVMSG function = nullptr;
  DWORD returned = 0;
  if (::WSAIoctl(sock, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function,
                 &returned, nullptr, nullptr) != 0) {
    return nullptr;
  }
  return function;
}

// The IPv4 address of the adapter with the system's interface index `index`; INADDR_ANY if none.
in_addr address_of_interface(unsigned long index) {
  in_addr found{};
  found.s_addr = htonl(INADDR_ANY);
  ULONG size = 0;
  if (::GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return found;
  std::vector<unsigned char> block(size);
  auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(block.data());
  if (::GetAdaptersInfo(adapters, &size) != NO_ERROR) return found;
  for (const IP_ADAPTER_INFO* a = adapters; a != nullptr; a = a->Next) {
    if (a->Index == index) ::inet_pton(AF_INET, a->IpAddressList.IpAddress.String, &found);
  }
  return found;
}

// WSARecvMsg with room for IP_PKTINFO: the datagram and the index of the interface it arrived on (0 when
// Windows does not say). The result as receive_datagram's.
int receive_with_interface(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen, ULONG* index) {
  *index = 0;
  // Looked up once per socket: the receive path calls this for every datagram of a burst.
  thread_local SOCKET looked_up_for = INVALID_SOCKET;
  thread_local LPFN_WSARECVMSG recv_msg = nullptr;
  if (looked_up_for != sock) {
    recv_msg = recv_msg_function(sock);
    looked_up_for = sock;
  }
  if (recv_msg == nullptr) return receive_datagram(sock, buf, len, from, fromlen);

  char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
  WSABUF data{static_cast<ULONG>(len), buf};
  WSAMSG message{};
  message.name = from;
  message.namelen = *fromlen;
  message.lpBuffers = &data;
  message.dwBufferCount = 1;
  message.Control = {sizeof control, control};
  DWORD received = 0;
  if (recv_msg(sock, &message, &received, nullptr, nullptr) != 0) return SOCKET_ERROR;
  if ((message.dwFlags & MSG_TRUNC) != 0) {  // an oversized datagram fails here as it does in recvfrom
    ::WSASetLastError(WSAEMSGSIZE);
    return SOCKET_ERROR;
  }
  *fromlen = message.namelen;
  for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&message); c != nullptr; c = WSA_CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      *index = reinterpret_cast<const IN_PKTINFO*>(WSA_CMSG_DATA(c))->ipi_ifindex;
    }
  }
  return static_cast<int>(received);
}

}  // namespace

int receive_datagram_on(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen, in_addr* arrived_on) {
  ULONG index = 0;
  const int n = receive_with_interface(sock, buf, len, from, fromlen, &index);
  arrived_on->s_addr = htonl(INADDR_ANY);
  if (n != SOCKET_ERROR && index != 0) *arrived_on = address_of_interface(index);  // ours on that interface
  return n;
}

int receive_datagram_on_index(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen,
                              unsigned* interface_index) {
  ULONG index = 0;
  const int n = receive_with_interface(sock, buf, len, from, fromlen, &index);
  *interface_index = index;
  return n;
}

namespace {

// One datagram into `slot`: 1, 0 when none is queued, SOCKET_ERROR on a failure.
int receive_one(SOCKET sock, DatagramSlot& slot) {
  sockaddr_storage from{};
  int fromlen = sizeof from;
  ULONG index = 0;
  const int n = receive_with_interface(sock, slot.data, slot.capacity, reinterpret_cast<sockaddr*>(&from),
                                       &fromlen, &index);
  if (n == SOCKET_ERROR) {
    const int error = ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return 0;
    if (error != WSAEMSGSIZE) return SOCKET_ERROR;
    slot.size = slot.capacity + 1;  // consumed, too long
  } else {
    slot.size = n;
  }
  slot.from = {};
  if (from.ss_family == AF_INET) std::memcpy(&slot.from, &from, sizeof slot.from);
  slot.interface_index = index;
  return 1;
}

}  // namespace

int receive_datagrams(SOCKET sock, DatagramSlot* slots, int count) {
  // Winsock has no batch receive: a call per datagram. A failure met after the first datagram is kept
  // for the next call, which reports it before receiving anything: it is neither lost nor mixed with
  // the datagrams before it.
  thread_local SOCKET failed_on = INVALID_SOCKET;
  thread_local int failure = 0;
  if (failed_on == sock) {
    failed_on = INVALID_SOCKET;
    ::WSASetLastError(failure);
    return SOCKET_ERROR;
  }
  int received = 0;
  while (received < count) {
    const int got = receive_one(sock, slots[received]);
    if (got == 0) break;
    if (got == SOCKET_ERROR) {
      if (received == 0) return SOCKET_ERROR;
      failed_on = sock;
      failure = ::WSAGetLastError();
      break;
    }
    ++received;
  }
  return received;
}

std::uint64_t dropped_datagrams(SOCKET) {
  return 0;  // Winsock counts no drops of its own
}

int largest_receive_buffer() {
  return 0;  // Winsock takes what it is given
}

int wait_readable(SOCKET sock, int timeout_ms, SOCKET wake) {
  // No socket: report "readable" so that the caller's receive fails and says why, instead of waiting forever.
  if (sock == INVALID_SOCKET) return 1;
  WSAPOLLFD fds[2] = {{sock, POLLRDNORM, 0}, {wake, POLLRDNORM, 0}};
  const int ready = ::WSAPoll(fds, wake == INVALID_SOCKET ? 1 : 2, timeout_ms);
  if (ready == SOCKET_ERROR) return -1;
  return ready > 0 ? 1 : 0;
}

int wait_readable(const std::vector<SOCKET>& socks, int timeout_ms, SOCKET wake, std::vector<bool>& ready) {
  std::vector<WSAPOLLFD> fds;
  for (const SOCKET sock : socks) fds.push_back({sock, POLLRDNORM, 0});
  if (wake != INVALID_SOCKET) fds.push_back({wake, POLLRDNORM, 0});
  ready.assign(socks.size(), false);
  const int found = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
  if (found == SOCKET_ERROR) return -1;
  for (std::size_t i = 0; i < socks.size(); ++i) ready[i] = fds[i].revents != 0;
  return found > 0 ? 1 : 0;
}

int wait_writable(SOCKET sock, SOCKET wake) {
  WSAPOLLFD fds[2] = {{sock, POLLWRNORM, 0}, {wake, POLLRDNORM, 0}};
  if (::WSAPoll(fds, 2, -1) == SOCKET_ERROR) return -1;
  if ((fds[1].revents & POLLRDNORM) != 0) return 0;
  return 1;
}

}  // namespace platform
