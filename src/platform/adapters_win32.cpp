// The adapter list on Windows: IP Helper's adapter table, with the names users know the adapters by.
// Winsock 2 first: IP Helper declares its newer adapter table only when Winsock 2 is already in.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "adapters.h"

namespace platform {

namespace {

std::string utf8_of(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

// The friendly name ("Ethernet 2") of every IPv4 adapter by its index: the adapter table of
// GetAdaptersInfo knows only the GUID. Empty when the system cannot say.
std::map<DWORD, std::string> friendly_names() {
  std::map<DWORD, std::string> names;
  constexpr ULONG kFlags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                           GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> block;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int tries = 0; result == ERROR_BUFFER_OVERFLOW && tries < 4; ++tries) {
    block.resize(size);
    result = ::GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(block.data()), &size);
  }
  if (result != NO_ERROR) return names;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(block.data()); a != nullptr; a = a->Next) {
    names[a->IfIndex] = utf8_of(a->FriendlyName);
  }
  return names;
}

// Every address of the adapter with its mask's length; "0.0.0.0" entries (no address) left out.
std::vector<Ipv4Prefix> ipv4_prefixes(const IP_ADAPTER_INFO& adapter) {
  std::vector<Ipv4Prefix> prefixes;
  for (const IP_ADDR_STRING* entry = &adapter.IpAddressList; entry != nullptr; entry = entry->Next) {
    in_addr address{};
    in_addr mask{};
    if (::inet_pton(AF_INET, entry->IpAddress.String, &address) != 1 || address.s_addr == 0) continue;
    if (::inet_pton(AF_INET, entry->IpMask.String, &mask) != 1) mask.s_addr = 0xFFFFFFFFu;
    prefixes.push_back({ntohl(address.s_addr), static_cast<unsigned>(__builtin_popcount(mask.s_addr))});
  }
  return prefixes;
}

}  // namespace

bool list_adapters(std::vector<Adapter>& out) {
  out.clear();
  // The table's size is asked first and the block grown until it fits, so every adapter is listed,
  // however many there are.
  ULONG size = 0;
  ULONG result = ::GetAdaptersInfo(nullptr, &size);
  if (result == ERROR_NO_DATA) return true;
  std::vector<unsigned char> block;
  while (result == ERROR_BUFFER_OVERFLOW) {
    block.resize(size);
    result = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(block.data()), &size);
  }
  if (result == ERROR_NO_DATA) return true;
  if (result != NO_ERROR) {
    ::WSASetLastError(static_cast<int>(result));
    return false;
  }
  const std::map<DWORD, std::string> names = friendly_names();
  for (const auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(block.data()); a != nullptr; a = a->Next) {
    const auto named = names.find(a->Index);
    const std::string label = named != names.end() && !named->second.empty() ? named->second : a->Description;
    out.push_back({a->AdapterName, a->IpAddressList.IpAddress.String, a->Index, label, ipv4_prefixes(*a)});
  }
  return true;
}

}  // namespace platform
