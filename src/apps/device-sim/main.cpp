// vantrel-device-sim: one simulated device, or many, that answers the discovery probe. For tests and
// demos without hardware.
#include <cstdio>

#include "device_socket.h"
#include "replies.h"
#include "responder.h"
#include "sim_options.h"
#include "vantrel/stop_signal.h"

namespace {

int fail(const std::string& error) {
  std::fprintf(stderr, "vantrel-device-sim: %s\n", error.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions options;
  std::string error;
  if (!parse_sim_options(argc, argv, options, error)) return fail(error + " (see --help)");
  if (options.help) {
    std::fputs(sim_usage(), stdout);
    return 0;
  }
  if (platform::socket_library_start() != 0) return fail("cannot start the socket library");
  SOCKET wake_pair[2] = {INVALID_SOCKET, INVALID_SOCKET};
  if (!platform::open_wake_pair(wake_pair)) return fail("cannot open the wake-up socket pair");
  stop_signal::install(wake_pair[1]);

  DeviceSocket device;
  if (!open_device_socket(device, options.senders, error)) return fail(error);
  const Replies replies(options);
  std::fprintf(stderr, "vantrel-device-sim: ready, %ld device(s) on %zu interface(s)", options.count,
               device.interfaces.size());
  if (device.senders.size() > 1) std::fprintf(stderr, ", sending from %zu sockets", device.senders.size());
  std::fputc('\n', stderr);
  std::fflush(stderr);
  const int result = run_responder(device, options, replies, stop_signal::requested, wake_pair[0]);
  close_device_socket(device);
  stop_signal::install(INVALID_SOCKET);
  platform::close_wake_pair(wake_pair);
  platform::socket_library_stop();
  return result;
}
