// A stand-in for firewalld on a test's own bus (DBUS_SYSTEM_BUS_ADDRESS): it owns firewalld's name and
// answers the calls the firewall look makes, with the zones and openings given on its command line.
//
//   fake_firewalld [--default ZONE] [--zone INTERFACE=ZONE]... [--service ZONE]... [--port ZONE]... [--hang]
//
// --service and --port open the discovery service or port in that zone; --hang takes every call and
// never answers. Prints "ready" once its name is owned.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr char kName[] = "org.fedoraproject.FirewallD1";
constexpr char kZone[] = "org.fedoraproject.FirewallD1.zone";

struct Fake {
  std::string default_zone = "public";
  std::map<std::string, std::string> zones;  // by interface
  std::vector<std::string> service_open;
  std::vector<std::string> port_open;
  bool hang = false;
};

bool has(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

int answer(sd_bus_message* call, void* data, sd_bus_error*) {
  const Fake& fake = *static_cast<const Fake*>(data);
  if (fake.hang) return 1;  // taken, never answered
  const char* a = nullptr;
  const char* b = nullptr;
  const char* c = nullptr;
  if (sd_bus_message_is_method_call(call, kName, "getDefaultZone")) {
    return sd_bus_reply_method_return(call, "s", fake.default_zone.c_str());
  }
  if (sd_bus_message_is_method_call(call, kZone, "getZoneOfInterface") &&
      sd_bus_message_read(call, "s", &a) >= 0) {
    const auto zone = fake.zones.find(a);
    return sd_bus_reply_method_return(call, "s", zone == fake.zones.end() ? "" : zone->second.c_str());
  }
  if (sd_bus_message_is_method_call(call, kZone, "queryService") &&
      sd_bus_message_read(call, "ss", &a, &b) >= 0) {
    return sd_bus_reply_method_return(call, "b",
                                      has(fake.service_open, a) && std::strcmp(b, "vantrel-discovery") == 0);
  }
  if (sd_bus_message_is_method_call(call, kZone, "queryPort") &&
      sd_bus_message_read(call, "sss", &a, &b, &c) >= 0) {
    return sd_bus_reply_method_return(
        call, "b", has(fake.port_open, a) && std::strcmp(b, "5556") == 0 && std::strcmp(c, "udp") == 0);
  }
  return 0;
}

bool parse(int argc, char** argv, Fake& fake) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--hang") {
      fake.hang = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (option == "--default") {
      fake.default_zone = value;
    } else if (option == "--zone" && value.find('=') != std::string::npos) {
      fake.zones[value.substr(0, value.find('='))] = value.substr(value.find('=') + 1);
    } else if (option == "--service") {
      fake.service_open.push_back(value);
    } else if (option == "--port") {
      fake.port_open.push_back(value);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Fake fake;
  if (!parse(argc, argv, fake)) {
    std::fprintf(stderr, "fake_firewalld: bad arguments\n");
    return 2;
  }
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0 ||
      sd_bus_add_object(bus, nullptr, "/org/fedoraproject/FirewallD1", answer, &fake) < 0 ||
      sd_bus_request_name(bus, kName, 0) < 0) {
    std::fprintf(stderr, "fake_firewalld: cannot take the name on the bus\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    const int result = sd_bus_process(bus, nullptr);
    if (result < 0) return 1;
    if (result == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
