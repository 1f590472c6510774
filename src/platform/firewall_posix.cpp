// The firewall look on Linux: ufw by its configuration, firewalld over the system bus (sd-bus). Every bus
// call has a short timeout, and a host without a system bus (a container) simply has no firewalld.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firewall.h"
#include "platform.h"
#include "vantrel/product.h"

namespace platform {
namespace {

constexpr std::uint64_t kBusTimeoutUs = 300 * 1000;
constexpr char kFirewalld[] = "org.fedoraproject.FirewallD1";
constexpr char kFirewalldPath[] = "/org/fedoraproject/FirewallD1";
constexpr char kZoneInterface[] = "org.fedoraproject.FirewallD1.zone";
constexpr char kPort[] = "5556";

// ufw keeps ENABLED=yes in its configuration while it is on; its rules are readable only by root.
bool ufw_enabled() {
  std::ifstream conf("/etc/ufw/ufw.conf");
  for (std::string line; std::getline(conf, line);) {
    std::string value;
    for (const char c : line) {
      if (c != ' ' && c != '\t' && c != '"' && c != '\'') value += c;
    }
    if (value.rfind("ENABLED=", 0) == 0) return value == "ENABLED=yes";
  }
  return false;
}

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// One method call with the timeout; its reply, or null when it failed or timed out.
template <typename... Args>
Message call(sd_bus* bus, const char* destination, const char* path, const char* interface,
             const char* method, const char* types, Args... args) {
  sd_bus_message* request = nullptr;
  if (sd_bus_message_new_method_call(bus, &request, destination, path, interface, method) < 0) return nullptr;
  const Message owned(request);
  if (sd_bus_message_append(request, types, args...) < 0) return nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call(bus, request, kBusTimeoutUs, &error, &reply);
  sd_bus_error_free(&error);
  if (result < 0) return nullptr;
  return Message(reply);
}

std::optional<bool> read_bool(const Message& reply) {
  int value = 0;
  if (!reply || sd_bus_message_read(reply.get(), "b", &value) < 0) return std::nullopt;
  return value != 0;
}

std::optional<std::string> read_string(const Message& reply) {
  const char* value = nullptr;
  if (!reply || sd_bus_message_read(reply.get(), "s", &value) < 0 || value == nullptr) return std::nullopt;
  return std::string(value);
}

bool firewalld_running(sd_bus* bus) {
  const Message reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", "s", kFirewalld);
  return read_bool(reply).value_or(false);
}

// The interface's zone: its own, or the default zone, which firewalld gives an interface without one.
std::optional<std::string> zone_of(sd_bus* bus, const std::string& interface) {
  std::optional<std::string> zone = read_string(
      call(bus, kFirewalld, kFirewalldPath, kZoneInterface, "getZoneOfInterface", "s", interface.c_str()));
  if (zone && zone->empty()) {
    zone = read_string(
        call(bus, kFirewalld, kFirewalldPath, "org.fedoraproject.FirewallD1", "getDefaultZone", ""));
  }
  if (zone && zone->empty()) return std::nullopt;
  return zone;
}

// Whether the zone lets the discovery port in, by our service or by the port; unknown when it would not say.
std::optional<bool> zone_open(sd_bus* bus, const std::string& zone) {
  const std::optional<bool> service =
      read_bool(call(bus, kFirewalld, kFirewalldPath, kZoneInterface, "queryService", "ss", zone.c_str(),
                     VANTREL_FIREWALL_SERVICE));
  if (service.value_or(false)) return true;
  const std::optional<bool> port = read_bool(
      call(bus, kFirewalld, kFirewalldPath, kZoneInterface, "queryPort", "sss", zone.c_str(), kPort, "udp"));
  if (port.value_or(false)) return true;
  if (!service || !port) return std::nullopt;
  return false;
}

// The zones of the interfaces, each once; left empty when any of them cannot be told.
void ask_zones(sd_bus* bus, const std::vector<std::string>& interfaces, FirewallFindings& findings) {
  std::vector<std::string> zones;
  std::vector<std::string> closed;
  for (const std::string& interface : interfaces) {
    const std::optional<std::string> zone = zone_of(bus, interface);
    if (!zone) return;
    if (std::find(zones.begin(), zones.end(), *zone) != zones.end()) continue;
    const std::optional<bool> open = zone_open(bus, *zone);
    if (!open) return;
    zones.push_back(*zone);
    if (!*open) closed.push_back(*zone);
  }
  findings.firewalld_zones = std::move(zones);
  findings.firewalld_closed_zones = std::move(closed);
}

std::vector<std::string> addressed_interfaces() {
  std::vector<Adapter> adapters;
  list_adapters(adapters);
  std::vector<std::string> names;
  for (const Adapter& adapter : adapters) {
    if (adapter.has_ipv4()) names.push_back(adapter.name);
  }
  return names;
}

void look_at_firewalld(FirewallFindings& findings) {
  sd_bus* opened = nullptr;
  if (sd_bus_open_system(&opened) < 0) return;  // no system bus: no firewalld either
  const Bus bus(opened);
  findings.firewalld_running = firewalld_running(bus.get());
  if (findings.firewalld_running) ask_zones(bus.get(), addressed_interfaces(), findings);
}

}  // namespace

FirewallFindings look_at_firewall() {
  FirewallFindings findings;
  findings.ufw_enabled = ufw_enabled();
  look_at_firewalld(findings);
  return findings;
}

}  // namespace platform
