/* The reference for the first-answer benchmark: the least a program must do to show the first device,
 * written in plain C so that nothing but the system's own start-up comes before it. One UDP socket on
 * port 5556, the group joined on every interface with an IPv4 address, the probe sent through each, then
 * the first reply's sender printed and the program ends. No decoding, no list, no threads.
 *
 *   first_answer [TIMEOUT_MS]      (default 5000)
 * Prints "first reply: N bytes from A.B.C.D"; exits 1 when none came in time, 2 when it could not start.
 */
#define _DEFAULT_SOURCE
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kPort = 5556, kTtl = 8, kLargestReply = 2048 };
static const char kGroup[] = "224.0.0.120";

static int fail(const char* what) {
  perror(what);
  return 2;
}

static int open_socket(void) {
  const int sock = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  const int off = 0;
  const int ttl = kTtl;
  struct sockaddr_in any;
  memset(&any, 0, sizeof any);
  any.sin_family = AF_INET;
  any.sin_port = htons(kPort);
  if (sock < 0 || setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(sock, (const struct sockaddr*)&any, sizeof any) != 0 ||
      /* Off, as in the tool: our own probe must not come back as the first datagram. */
      setsockopt(sock, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off) != 0 ||
      setsockopt(sock, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
    return -1;
  }
  return sock;
}

/* The interfaces the tool uses: up, multicast-capable, not loopback, with an IPv4 address. */
static int usable(const struct ifaddrs* entry) {
  return entry->ifa_addr != NULL && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP) &&
         (entry->ifa_flags & IFF_MULTICAST) && !(entry->ifa_flags & IFF_LOOPBACK);
}

/* Joins on every usable interface first, then probes through each: a reply to the group that answers the
 * first probe is then heard whichever interface it comes in on. The number of probes sent. */
static int join_and_probe(int sock) {
  struct ifaddrs* all = NULL;
  struct ip_mreq request;
  struct sockaddr_in group;
  int probes = 0;
  if (getifaddrs(&all) != 0) return 0;
  memset(&group, 0, sizeof group);
  group.sin_family = AF_INET;
  group.sin_port = htons(kPort);
  inet_pton(AF_INET, kGroup, &group.sin_addr);
  request.imr_multiaddr = group.sin_addr;
  for (const struct ifaddrs* entry = all; entry != NULL; entry = entry->ifa_next) {
    if (!usable(entry)) continue;
    request.imr_interface = ((const struct sockaddr_in*)(const void*)entry->ifa_addr)->sin_addr;
    if (setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) perror("join");
  }
  for (const struct ifaddrs* entry = all; entry != NULL; entry = entry->ifa_next) {
    if (!usable(entry)) continue;
    const struct in_addr via = ((const struct sockaddr_in*)(const void*)entry->ifa_addr)->sin_addr;
    const char probe = 0x00;
    if (setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &via, sizeof via) == 0 &&
        sendto(sock, &probe, 1, 0, (const struct sockaddr*)&group, sizeof group) == 1) {
      ++probes;
    }
  }
  freeifaddrs(all);
  return probes;
}

int main(int argc, char** argv) {
  /* Anything but one positive number is refused before a socket opens: a mistyped call must not probe. */
  char* end = NULL;
  const long timeout_ms = argc > 1 ? strtol(argv[1], &end, 10) : 5000;
  if (argc > 2 || (argc == 2 && (*end != '\0' || timeout_ms <= 0 || timeout_ms > 600000))) {
    fprintf(stderr, "usage: first_answer [TIMEOUT_MS]\n");
    return 2;
  }
  const int sock = open_socket();
  if (sock < 0) return fail("cannot open the socket on port 5556");
  if (join_and_probe(sock) == 0) {
    fprintf(stderr, "no probe went out\n");
    return 2;
  }
  for (;;) {
    struct pollfd ready = {sock, POLLIN, 0};
    char reply[kLargestReply];
    struct sockaddr_in from;
    socklen_t fromlen = sizeof from;
    char address[INET_ADDRSTRLEN] = "";
    if (poll(&ready, 1, (int)timeout_ms) != 1) return 1;
    const ssize_t got = recvfrom(sock, reply, sizeof reply, 0, (struct sockaddr*)&from, &fromlen);
    if (got < 1 || reply[0] != 0x01) continue; /* not a reply: another program's probe */
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    printf("first reply: %zd bytes from %s\n", got, address);
    fflush(stdout);
    close(sock);
    return 0;
  }
}
