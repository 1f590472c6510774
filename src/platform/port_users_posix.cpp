// The other processes on a UDP port, on Linux: the sockets bound to it from /proc/net/udp and udp6, their
// owners from the descriptors under /proc/<pid>/fd.
#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "port_users.h"

namespace platform {

namespace {

struct BoundSocket {
  unsigned long inode = 0;
  unsigned long uid = 0;
};

// The sockets bound to `port` in one of /proc/net/udp and /proc/net/udp6; false when it cannot be read
// (udp6 is missing where IPv6 is off).
bool add_bound(const char* table, unsigned short port, std::vector<BoundSocket>& out) {
  std::FILE* file = std::fopen(table, "r");
  if (file == nullptr) return false;
  char line[512];
  bool header = true;  // the first line names the columns
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::exchange(header, false)) continue;
    // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid  timeout inode"
    char local[64] = {};
    BoundSocket bound;
    if (std::sscanf(line, "%*s %63s %*s %*s %*s %*s %*s %lu %*s %lu", local, &bound.uid, &bound.inode) != 3)
      continue;
    const char* colon = std::strrchr(local, ':');
    if (colon != nullptr && std::strtoul(colon + 1, nullptr, 16) == port && bound.inode != 0)
      out.push_back(bound);
  }
  std::fclose(file);
  return true;
}

std::vector<BoundSocket> bound_to(unsigned short port) {
  std::vector<BoundSocket> bound;
  add_bound("/proc/net/udp", port, bound);
  add_bound("/proc/net/udp6", port, bound);
  return bound;
}

// The socket inodes that the process `pid` ("self" for this one) has open.
std::set<unsigned long> socket_inodes_of(const std::string& pid) {
  std::set<unsigned long> inodes;
  const std::string dir = "/proc/" + pid + "/fd";
  DIR* fds = ::opendir(dir.c_str());
  if (fds == nullptr) return inodes;
  while (const dirent* entry = ::readdir(fds)) {
    char target[64] = {};
    const std::string link = dir + "/" + entry->d_name;
    if (::readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
    unsigned long inode = 0;
    if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
  }
  ::closedir(fds);
  return inodes;
}

// The name it was started by (the first word of its command line, without the folder): its short name
// in /proc/<pid>/comm is cut at 15 characters.
std::string program_of(const std::string& pid) {
  std::FILE* file = std::fopen(("/proc/" + pid + "/cmdline").c_str(), "r");
  if (file == nullptr) return {};
  char first[256] = {};
  const std::size_t got = std::fread(first, 1, sizeof first - 1, file);
  std::fclose(file);
  const std::string path(first, strnlen(first, got));
  return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

bool other_udp_port_users(unsigned short port, std::vector<PortUser>& out, std::size_t own) {
  out.clear();
  if (::access("/proc/net/udp", R_OK) != 0) return false;
  std::set<unsigned long> bound;
  for (const BoundSocket& socket : bound_to(port)) bound.insert(socket.inode);
  if (bound.size() <= own) return true;  // only ours: no descriptor needs reading
  for (const unsigned long mine : socket_inodes_of("self")) bound.erase(mine);
  if (bound.empty()) return true;
  // The owners, where this user may look into their descriptors; the others stay unnamed.
  DIR* processes = ::opendir("/proc");
  while (processes != nullptr && !bound.empty()) {
    const dirent* entry = ::readdir(processes);
    if (entry == nullptr) break;
    const std::string pid = entry->d_name;
    unsigned long number = 0;
    const auto [stop, error] = std::from_chars(pid.data(), pid.data() + pid.size(), number);
    if (error != std::errc() || stop != pid.data() + pid.size()) continue;  // not a process's folder
    for (const unsigned long inode : socket_inodes_of(pid)) {
      if (bound.erase(inode) == 0) continue;
      out.push_back({number, program_of(pid)});
    }
  }
  if (processes != nullptr) ::closedir(processes);
  out.insert(out.end(), bound.size(), PortUser{});
  return true;
}

// The IPv4 table alone: an IPv6 socket joins no IPv4 socket's port sharing, and the system hands an IPv4
// datagram to an IPv4 socket bound to the port before an IPv6 one. Each table read walks all of the
// system's UDP hash slots, on the way to the first probe.
PortHolders udp_port_holders(unsigned short port) {
  PortHolders holders;
  std::vector<BoundSocket> bound;
  holders.none = add_bound("/proc/net/udp", port, bound) && bound.empty();
  const unsigned long user = ::geteuid();
  for (const BoundSocket& socket : bound) holders.this_user = holders.this_user || socket.uid == user;
  return holders;
}

}  // namespace platform
