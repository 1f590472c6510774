/*
 * Runs one discovery inside a network namespace. probe() enters the namespace, opens the endpoint
 * and joins it on the addressed interfaces. listen_and_probe then starts a receiver thread that
 * fills a shared Collected, while the calling thread sends probe rounds and waits. Both threads
 * touch Collected only under its mutex. On shutdown, stop is set before the wake pair is
 * signalled, and the receiver is joined before the wake pair is closed and before the buffer it
 * uses goes out of scope.
 */
#include "probe_client.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "diag_capture.h"
#include "netbed.h"
#include "vantrel/device_table.h"
#include "vantrel/discovery_endpoint.h"
#include "vantrel/protocol.h"
#include "vantrel/receiver.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// State shared by the receiver thread and the waiting thread. replies counts every sighting handed
// to the table, duplicates included, while table.size() counts distinct lines.
struct Collected {
  std::mutex mutex;
  DeviceTable table;
  std::size_t replies = 0;
};

// Waits until the run's time is up, or `settle` after the expected number of lines showed up.
void wait_for_lines(Collected& collected, const ProbeRun& run) {
  const auto deadline = Clock::now() + run.listen;
  // Marks when `expect` lines were first seen, and settle is counted from then. With listen 2000
  // ms, settle 300 ms and the last expected line at 500 ms, this returns near 800 ms; with expect
  // 0 it always waits the full listen.
  std::optional<Clock::time_point> complete_at;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(collected.mutex);
    if (run.expect == 0 || collected.table.size() < run.expect) continue;
    if (!complete_at) complete_at = Clock::now();
    if (Clock::now() - *complete_at >= run.settle) return;
  }
}

void listen_and_probe(DiscoveryEndpoint& endpoint, const ProbeRun& run, Collected& collected) {
  const std::vector<SOCKET> socks = endpoint.receiving_sockets();
  SOCKET wake[2] = {INVALID_SOCKET, INVALID_SOCKET};
  platform::open_wake_pair(wake);
  std::atomic<bool> stop{false};
  std::vector<char> buffer(ReplyReceiver::kBufferBytes);
  std::thread receiver([&] {
    ReplyReceiver replies(socks, buffer.data(), ReceiveLimits{1000, wake[0], 256});
    replies.run(stop, [&](SightingBatch&& batch) {
      std::lock_guard lock(collected.mutex);
      for (Sighting& sighting : batch) {
        ++collected.replies;
        collected.table.add(std::move(sighting));
      }
    });
  });
  for (int round = 0; round < run.rounds; ++round) {
    std::vector<platform::Adapter> interfaces;
    // Interfaces are listed again on each round, so a round uses whatever addresses exist at that
    // moment.
    addressed_interfaces(interfaces);
    endpoint.probe(interfaces);
  }
  wait_for_lines(collected, run);
  // Setting stop before the wake keeps a woken receiver from blocking again, and join must come
  // before the wake sockets close.
  stop = true;
  platform::send_wake(wake[1]);
  receiver.join();
  platform::close_wake_pair(wake);
}

}  // namespace

ProbeResult probe(const std::string& ns, const ProbeRun& run) {
  ProbeResult result;
  testbed::InsideNamespace inside(ns);
  if (!inside.ok()) return result;
  DiagCapture diagnostics;
  DiscoveryEndpoint endpoint;
  // A false from open() means the endpoint opened.
  result.opened = !endpoint.open();
  if (result.opened) {
    std::vector<platform::Adapter> interfaces;
    addressed_interfaces(interfaces);
    endpoint.join(interfaces);
    Collected collected;
    listen_and_probe(endpoint, run, collected);
    result.lines = collected.table.lines();
    result.replies = collected.replies;
  }
  // Closed whether or not open succeeded.
  endpoint.close();
  result.diagnostics = diagnostics.out() + diagnostics.err();
  return result;
}

}  // namespace simtest
