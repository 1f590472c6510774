// The firewall look on Linux: ufw by its configuration, firewalld over the system bus (sd-bus). Every bus
// call has a short timeout, and a host without a system bus (a container) simply has no firewalld.
//
// libsystemd is opened when the look begins, not linked: loaded at start, it and the compression and
// crypto libraries it brings cost every start of a program about a millisecond before its first device
// line (bench: first-answer row, with and without it preloaded). Without it there is no firewalld to ask.
#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firewall.h"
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

// The sd-bus functions the look calls, from libsystemd opened for the look's length.
class SdBus {
 public:
  SdBus() : library_(dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL)) {
    loaded_ = library_ && take(open_system, "sd_bus_open_system") &&
              take(flush_close_unref, "sd_bus_flush_close_unref") &&
              take(new_method_call, "sd_bus_message_new_method_call") &&
              take(append, "sd_bus_message_append") && take(call, "sd_bus_call") &&
              take(error_free, "sd_bus_error_free") && take(read, "sd_bus_message_read") &&
              take(message_unref, "sd_bus_message_unref");
  }
  ~SdBus() {
    if (library_) dlclose(library_);
  }
  SdBus(const SdBus&) = delete;
  SdBus& operator=(const SdBus&) = delete;

  bool loaded() const { return loaded_; }

  decltype(&::sd_bus_open_system) open_system = nullptr;
  decltype(&::sd_bus_flush_close_unref) flush_close_unref = nullptr;
  decltype(&::sd_bus_message_new_method_call) new_method_call = nullptr;
  decltype(&::sd_bus_message_append) append = nullptr;
  decltype(&::sd_bus_call) call = nullptr;
  decltype(&::sd_bus_error_free) error_free = nullptr;
  decltype(&::sd_bus_message_read) read = nullptr;
  decltype(&::sd_bus_message_unref) message_unref = nullptr;

 private:
  template <typename Function>
  bool take(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library_, name));
    return function != nullptr;
  }

  void* library_;
  bool loaded_ = false;
};

// The bus and one call's reply, each released through the library when done with.
struct BusUnref {
  const SdBus* sd;
  void operator()(sd_bus* bus) const { sd->flush_close_unref(bus); }
};
struct MessageUnref {
  const SdBus* sd;
  void operator()(sd_bus_message* message) const { sd->message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// An open bus and the library it came from.
struct BusLink {
  const SdBus& sd;
  sd_bus* bus;
};

// One method call with the timeout; its reply, or null when it failed or timed out.
template <typename... Args>
Message call(const BusLink& link, const char* destination, const char* path, const char* interface,
             const char* method, const char* types, Args... args) {
  const SdBus& sd = link.sd;
  sd_bus_message* request = nullptr;
  if (sd.new_method_call(link.bus, &request, destination, path, interface, method) < 0)
    return Message(nullptr, {&sd});
  const Message owned(request, {&sd});
  if (sd.append(request, types, args...) < 0) return Message(nullptr, {&sd});
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, whose compound literal C++ does not have
  sd_bus_message* reply = nullptr;
  const int result = sd.call(link.bus, request, kBusTimeoutUs, &error, &reply);
  sd.error_free(&error);
  if (result < 0) return Message(nullptr, {&sd});
  return Message(reply, {&sd});
}

std::optional<bool> read_bool(const Message& reply) {
  int value = 0;
  if (!reply || reply.get_deleter().sd->read(reply.get(), "b", &value) < 0) return std::nullopt;
  return value != 0;
}

std::optional<std::string> read_string(const Message& reply) {
  const char* value = nullptr;
  if (!reply || reply.get_deleter().sd->read(reply.get(), "s", &value) < 0 || value == nullptr)
    return std::nullopt;
  return std::string(value);
}

bool firewalld_running(const BusLink& bus) {
  const Message reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", "s", kFirewalld);
  return read_bool(reply).value_or(false);
}

// The interface's zone: its own, or the default zone, which firewalld gives an interface without one.
std::optional<std::string> zone_of(const BusLink& bus, const std::string& interface) {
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
std::optional<bool> zone_open(const BusLink& bus, const std::string& zone) {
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
void ask_zones(const BusLink& bus, const std::vector<std::string>& interfaces, FirewallFindings& findings) {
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

void look_at_firewalld(const std::vector<std::string>& interfaces, FirewallFindings& findings) {
  const SdBus sd;
  if (!sd.loaded()) return;
  sd_bus* opened = nullptr;
  if (sd.open_system(&opened) < 0) return;  // no system bus: no firewalld either
  const Bus bus(opened, {&sd});
  const BusLink link{sd, bus.get()};
  findings.firewalld_running = firewalld_running(link);
  if (findings.firewalld_running) ask_zones(link, interfaces, findings);
}

}  // namespace

FirewallFindings look_at_firewall(const std::vector<std::string>& interfaces) {
  FirewallFindings findings;
  findings.ufw_enabled = ufw_enabled();
  look_at_firewalld(interfaces, findings);
  return findings;
}

}  // namespace platform
