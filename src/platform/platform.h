// The platform layer: every difference between Winsock and POSIX sockets lives behind this header, so the
// rest of the code base compiles unchanged on both. One source file per platform implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;
#endif

// Lets the compiler check printf-style formats of our own diagnostic functions.
// On MinGW the C99 printf of its own runtime is used (%zu, %lld), so formats are checked against that.
#if defined(__MINGW32__)
#define PLATFORM_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#elif defined(__GNUC__)
#define PLATFORM_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define PLATFORM_PRINTF_FORMAT(fmt_index, first_arg)
#endif

namespace platform {

// The firewall as users of the platform know it, for texts that send them to check it.
#ifdef _WIN32
inline constexpr char kFirewallName[] = "Windows Defender Firewall";
#else
inline constexpr char kFirewallName[] = "the firewall";
#endif

// What a socket error means to a caller that reacts to it, whatever the platform's code for it.
enum class ErrorKind {
  would_block,       // nothing queued, or no room in the send queue, on a non-blocking socket
  interrupted,       // a signal cut the call short: simply call again
  no_buffers,        // the system is short of buffers for now (a full interface queue, a membership cap)
  address_in_use,    // the port or membership is held already
  access_denied,     // a policy (firewall, sandbox, privileges) forbids it
  out_of_resources,  // no descriptors or memory left
  no_ipv4,           // the address family is not available
  message_too_long,  // a datagram longer than the receive buffer
  bad_address,       // a buffer too small, or a bad pointer
  other,
};
ErrorKind error_kind(int error);

// Whether a receive that failed with `error` ends the receive loop. Transient failures leave the socket
// as it was and the loop goes on: a signal, nothing queued, a moment's shortage of memory or buffers, and
// an ICMP error that an earlier send left on the socket (Windows reports one to the next receive as
// WSAECONNRESET or WSAENETRESET). Every other code, one not known here included, means the socket itself
// cannot be read (closed, not a socket, a bad buffer or argument): retrying it would go on forever unseen,
// so the loop ends and says why, and a new start may succeed.
bool receive_error_is_fatal(int error);

// The platform's code for a kind (WSAEWOULDBLOCK, EMSGSIZE, ...): for results that must carry the code
// itself. 0 for `other`.
int error_code(ErrorKind kind);

// The system's text for a socket error code, for a diagnostic; "unknown error" for 0.
std::string error_text(int error);

// True when the stream goes to a terminal, where bytes from the network must not reach unescaped.
bool is_terminal(std::FILE* file);

// A write to a pipe whose reader left fails with EPIPE instead of ending the process by SIGPIPE, so that
// the program ends in order and says so by its exit status. Nothing to do on Windows, which has no SIGPIPE.
void report_broken_pipe_as_error();

// Whether a stream write that just failed with `error` (errno) failed because the reader of the pipe left.
// Windows' C runtime says so in its own ways (EPIPE, or EINVAL with the system's code for a closed pipe):
// call at once, on the thread whose write failed.
bool write_failed_as_reader_left(int error);

// Writes the stream's bytes as given. Windows' text-mode streams turn every LF into CR LF, which would
// double the CR of a CSV record and change the LFs inside its quoted cells; POSIX streams never do.
void write_bytes_as_given(std::FILE* file);

// Starts and ends the socket library (Winsock 1.1 on Windows; nothing to do on POSIX). 0 on success.
int socket_library_start();
void socket_library_stop();

// Closes a socket; INVALID_SOCKET is ignored. 0 or SOCKET_ERROR.
int close_socket(SOCKET sock);

// The error of the socket call that failed last on this thread. Read it right after the failing call:
// anything called after it, a diagnostic line or a close, may change it.
int last_socket_error();

// The error of the last failed system (non-socket) call, for the heap.
unsigned long last_system_error();

// IP_ADD_MEMBERSHIP on `sock`. Where the system caps the memberships of one socket (Linux: 20), further
// joins are held by helper sockets that close with `sock`; the group's datagrams still reach `sock`.
// 0 or SOCKET_ERROR, with last_socket_error() set.
int add_membership(SOCKET sock, const ip_mreq& request);

// Drops a membership that add_membership made, from whichever socket holds it. `interface_index` names
// the interface where the system lets it (Linux), so that a membership can be dropped after its
// interface lost the address it was joined with; 0 leaves it to `request.imr_interface`.
// 0 or SOCKET_ERROR, with last_socket_error() set.
int drop_membership(SOCKET sock, const ip_mreq& request, unsigned interface_index);

// FIONBIO: 0 or SOCKET_ERROR, with last_socket_error() set.
int set_non_blocking(SOCKET sock, unsigned long enabled);

// Sends one datagram. Its byte count, or SOCKET_ERROR with last_socket_error() set.
int send_datagram(SOCKET sock, const char* data, std::size_t size, const sockaddr* to, int tolen);

// One datagram into buf. Returns its byte count, or SOCKET_ERROR with last_socket_error() set; a datagram
// longer than len fails with ErrorKind::message_too_long (and is consumed) on every platform.
int receive_datagram(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen);

// Stops `sock` from failing a later receive because a datagram it sent met an ICMP error (Windows:
// SIO_UDP_CONNRESET, and SIO_UDP_NETRESET where the headers have it); where the system still reports one,
// receive_error_is_fatal passes it over. 0, or SOCKET_ERROR with last_socket_error() set; nothing to do
// on POSIX, whose unconnected sockets report no ICMP errors.
int ignore_icmp_errors(SOCKET sock);

// Asks the socket to report, with each datagram, the interface it arrived on (see receive_datagram_on).
int enable_arrival_interface(SOCKET sock);

// receive_datagram, and the IPv4 address of the local interface the datagram arrived on (INADDR_ANY when
// the system does not say).
int receive_datagram_on(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen, in_addr* arrived_on);

// receive_datagram, and the index of the local interface the datagram arrived on (0 when the system does
// not say).
int receive_datagram_on_index(SOCKET sock, char* buf, int len, sockaddr* from, int* fromlen,
                              unsigned* interface_index);

// One datagram of a batch receive, into a buffer of the caller's.
struct DatagramSlot {
  char* data = nullptr;  // `capacity` bytes, the caller's
  int capacity = 0;
  int size = 0;                  // bytes received; more than `capacity` when it did not fit (then consumed)
  sockaddr_in from{};            // the sender; all zero when it was not IPv4
  unsigned interface_index = 0;  // the local interface it arrived on; 0 when the system did not say
};

// Receives up to `count` queued datagrams into `slots`, in arrival order, in one system call where the
// system has one (Linux: recvmmsg). How many, 0 when none is queued; SOCKET_ERROR, with
// last_socket_error() set, when the receive failed before any came. The socket must be non-blocking.
int receive_datagrams(SOCKET sock, DatagramSlot* slots, int count);

// Datagrams the socket has dropped since it was opened, its receive queue full (Linux: SO_MEMINFO's
// count); 0 where the system does not count them.
std::uint64_t dropped_datagrams(SOCKET sock);

// The largest receive buffer an unprivileged program may ask for (Linux: net.core.rmem_max); 0 when the
// system names no such limit.
int largest_receive_buffer();

// Waits until the socket has a datagram queued, `wake` (if not INVALID_SOCKET) is readable, or timeout_ms
// has passed. 1 something readable, 0 timeout, -1 error.
int wait_readable(SOCKET sock, int timeout_ms, SOCKET wake = INVALID_SOCKET);

// The same for several sockets: `ready` gets one flag per socket of `socks`, true for those with a datagram
// queued.
int wait_readable(const std::vector<SOCKET>& socks, int timeout_ms, SOCKET wake, std::vector<bool>& ready);

// Where one socket's receive buffer is capped (Linux: net.core.rmem_max), sockets of one program may bind
// one port together and the system spreads the unicast datagrams for it over them, each with a buffer
// of its own, choosing by the sender's address and port: one sender's datagrams all reach one socket.
//
// Lets further sockets of this program bind beside `sock`; before its bind. 0, or SOCKET_ERROR where
// the system has no such sharing (Windows: none is needed, a buffer is as large as asked).
int allow_siblings(SOCKET sock);

// Up to `count` sockets bound where `sock` is (after allow_siblings and its bind), non-blocking, asking for
// `receive_buffer` bytes each, noting arrival interfaces. Group datagrams never reach them, only `sock`:
// they join no group and take no other socket's memberships. Fewer, or none, when the system refuses.
std::vector<SOCKET> open_siblings(SOCKET sock, int count, int receive_buffer);

// Pages of their own from the system, returned to it by release_pages (a heap may keep freed blocks):
// the receive path's backlog in a burst. Null when the system has none to give.
void* take_pages(std::size_t bytes);
void release_pages(void* pages, std::size_t bytes);

// Waits until the socket has room to send or `wake` is readable. 1 writable, 0 woken, -1 error.
int wait_writable(SOCKET sock, SOCKET wake);

// A connected pair: a byte sent on pair[1] makes pair[0] readable. It lets one thread wake another that
// waits on a socket at once, instead of that thread waking up often to look. False on failure, both ends
// then INVALID_SOCKET. Where sockets need the socket library (Windows), the pair holds a start of it
// until close_wake_pair.
bool open_wake_pair(SOCKET (&pair)[2]);
void close_wake_pair(SOCKET (&pair)[2]);
// Safe in a signal handler: one send.
void send_wake(SOCKET writer);

// Zero-filled block from the process heap, or null. Release with heap_free.
void* heap_alloc_zeroed(std::size_t size);
void heap_free(void* block);

void sleep_ms(unsigned milliseconds);

// The step of a file operation that failed, in words ("create the new file"), and the system's code
// for it (errno; GetLastError() on Windows).
struct FileFailure {
  const char* step = nullptr;
  int code = 0;
};

// Writes `contents` to `target` (UTF-8) the way a careful editor saves, so that the old file stays whole
// until the new one is complete and on disk:
// - the new contents go into a file created new and exclusively beside the target, named `target` +
//   `next_suffix()`; a name already taken (by anything, a symbolic link too) is never opened, the next
//   suffix is tried instead;
// - it takes the permissions of the file it replaces (POSIX: its mode, and its owner and group where
//   the system lets us; Windows: its hidden, system and archive flags, and ReplaceFileW keeps its access
//   rights), or the user's defaults for a new one (POSIX: 0666 less the umask; Windows: the folder's);
// - it is flushed to the disk, then put in the target's place in one step (a reader sees the old file
//   or the new one), and on POSIX the folder's entry is flushed too.
// A target that is a symbolic link keeps the link: the file it names is replaced, beside that file. A
// link to nothing, a read-only file and anything but a plain file are refused, and nothing is written.
// On any failure the new file is removed and the old one is left as it was.
std::optional<FileFailure> save_replacing(const std::string& target, const std::string& contents,
                                          const std::function<std::string()>& next_suffix);

// A whole file read into memory, or why not: the failing step and the system's code, or `too_big` when
// it holds more than the limit given (nothing is read then).
struct LoadedFile {
  std::string bytes;
  std::optional<FileFailure> failure;
  bool too_big = false;
};

// Reads the plain file `path` (UTF-8) whole, if it holds at most `limit` bytes.
LoadedFile load_file(const std::string& path, std::size_t limit);

// `when` in the local time zone; safe on any thread.
std::tm local_time(std::time_t when);

// A UDP socket of another process bound to a port this process uses. The system hands each unicast
// datagram for the port to one of the sockets bound there, so such a socket may take replies meant for us.
struct PortUser {
  unsigned long process = 0;  // 0 when the system does not say
  std::string program;        // its name; empty when the system does not say
};

// Every UDP socket (IPv4 or IPv6) bound to `port` in this network namespace that belongs to another
// process, one entry per socket. False when the system cannot list its sockets; `out` then is empty.
bool other_udp_port_users(unsigned short port, std::vector<PortUser>& out);

// One IPv4 address of an interface with its prefix length: the subnet it reaches directly.
struct Ipv4Prefix {
  std::uint32_t address = 0;  // host byte order
  unsigned length = 0;        // 0-32
};

// One entry per interface that can take part in discovery: up, not loopback, multicast-capable; in the
// system's interface order. `ipv4` is the text of its first IPv4 address, or "0.0.0.0" when it has none.
struct Adapter {
  std::string name;
  std::string ipv4;
  unsigned index = 0;  // the system's interface index; 0 when unknown
  std::string label;   // the name users know it by (Windows: the friendly name, not the GUID); UTF-8
  std::vector<Ipv4Prefix> addresses;  // every IPv4 address, the first one first

  bool has_ipv4() const { return ipv4 != kNoIpv4; }
  static constexpr char kNoIpv4[] = "0.0.0.0";
};

// The adapter list. False only when the system cannot give it; `out` then is empty.
bool list_adapters(std::vector<Adapter>& out);

}  // namespace platform
