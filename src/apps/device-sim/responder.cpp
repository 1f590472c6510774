/*
 * Waits on the device socket and the wake socket, answers each one-byte probe with the replies of
 * the devices the come-and-go schedule picks for that probe, and, when asked, sends every reply to
 * the group on a timer. run_responder drives the loop and numbers the probes from 0; answer sends
 * one burst, pacing each reply by departures and picking its sending socket by device index;
 * announce runs answer once per joined interface. Announcements pass kEveryDevice so that the
 * schedule leaves no device out. A stop seen during any pause or send ends the loop.
 */
#include "responder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "schedule.h"
#include "sender.h"
#include "vantrel/protocol.h"

namespace {

// One answer's target: the probe's sender, or the group, in which case `via` is set as the
// outgoing multicast interface of every sender before the burst.
struct Destination {
  sockaddr_in address{};
  in_addr via{};  // outgoing interface, for the group
  bool to_group = false;
};

sockaddr_in group_address() {
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(static_cast<unsigned short>(std::stoi(protocol::kService)));
  ::inet_pton(AF_INET, protocol::kGroupAddress, &group.sin_addr);
  return group;
}

std::string text_of(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

void say_unsent(const Destination& to, std::size_t unsent, std::size_t all) {
  std::fprintf(stderr, "vantrel-device-sim: cannot send to %s:%u: %s (%zu of %zu replies not sent)\n",
               text_of(to.address.sin_addr).c_str(), ntohs(to.address.sin_port),
               platform::error_text(platform::last_socket_error()).c_str(), unsent, all);
}

constexpr long kEveryDevice = -1;  // an announcement: not a probe, so --come-and-go leaves no one out

// Counted before sending so that departures gets exactly one moment per reply sent, e.g. 5,000
// devices under --come-and-go give 2,500 moments for a probe.
std::size_t answering(const SimOptions& options, std::size_t devices, long probe) {
  if (probe == kEveryDevice) return devices;
  std::size_t count = 0;
  for (std::size_t i = 0; i < devices; ++i) count += answers_probe(options, i, probe) ? 1u : 0u;
  return count;
}

// Sends the replies of the devices that answer `probe` to `to` after `delay_ms`, each device from its
// own sending socket whichever others answer with it; false when a stop cut it short.
bool answer(const DeviceSocket& device, const SimOptions& options, const Replies& replies,
            const Destination& to, int delay_ms, long probe, SOCKET wake) {
  // Every sender gets the interface, since reply i may leave from any of them.
  if (to.to_group) {
    for (const SOCKET sender : device.senders) {
      ::setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&to.via),
                   sizeof to.via);
    }
  }
  const auto start = Clock::now() + std::chrono::milliseconds(delay_ms);
  const std::size_t all = answering(options, replies.size(), probe);
  const auto moments = departures(all, options);
  // A turn of 0 sends the prebuilt replies; only a later turn builds a renewed serial number for
  // each reply as it goes.
  const long turn = options.come_back_new && probe != kEveryDevice ? turn_of(options, probe) : 0;
  std::size_t done = 0;
  // `done` indexes the moments, not `i`, because skipped devices take no moment.
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (probe != kEveryDevice && !answers_probe(options, i, probe)) continue;
    if (!pause_until(start + moments[done], wake)) return false;
    const std::string renewed = turn > 0 ? replies.on_turn(i, turn) : std::string();
    // Reply i leaves from socket i mod the sender count, e.g. with 256 senders reply 300 leaves
    // from senders[44].
    const Sent sent = send_whole(device.senders[i % device.senders.size()], turn > 0 ? renewed : replies[i],
                                 to.address, wake);
    if (sent == Sent::stopped) return false;
    if (sent == Sent::failed) {
      // A failed send gives up the rest of this answer only: the unsent count is all minus those
      // done, and true keeps the responder answering later probes.
      say_unsent(to, all - done, all);
      return true;
    }
    ++done;
  }
  return true;
}

// Unprompted replies have no sender to go back to: they go to the group, through every interface.
bool announce(const DeviceSocket& device, const SimOptions& options, const Replies& replies, SOCKET wake) {
  for (const in_addr& via : device.interfaces) {
    if (!answer(device, options, replies, Destination{group_address(), via, true}, 0, kEveryDevice, wake))
      return false;
  }
  return true;
}

void say_probe(const sockaddr_in& from, in_addr arrived_on) {
  std::fprintf(stderr, "probe from %s:%u on %s\n", text_of(from.sin_addr).c_str(), ntohs(from.sin_port),
               text_of(arrived_on).c_str());
}

// The next datagram if it is a probe: true with its sender and arriving interface.
bool take_probe(SOCKET sock, sockaddr_in& from, in_addr& arrived_on) {
  // A buffer of the largest reply size takes any datagram whole, so a longer one reads as longer
  // than one byte and is not mistaken for a probe.
  char buffer[protocol::kMaxReplySize];
  int fromlen = sizeof from;
  const int n = platform::receive_datagram_on(sock, buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from),
                                              &fromlen, &arrived_on);
  return n == 1 && buffer[0] == protocol::kProbe[0];  // only a probe is answered; longer ones fail here
}

}  // namespace

int run_responder(const DeviceSocket& device, const SimOptions& options, const Replies& replies,
                  bool (*stopped)(), SOCKET wake) {
  const auto period = std::chrono::milliseconds(options.announce_every_ms);
  auto next_announce = Clock::now() + period;
  long probes = 0;
  while (!stopped()) {
    // Without announcements the wait is at most a second, so `stopped()` is asked again at least
    // that often.
    int wait_ms = 1000;
    if (options.announce_every_ms > 0) {
      // Rounded up so that the wait never ends just before the announcement is due, which would
      // make the loop spin on a zero wait.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_announce - Clock::now());
      wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    const int ready = platform::wait_readable(device.sock, wait_ms, wake);
    // The wake socket ends the wait early, so the stop is checked before anything is sent.
    if (stopped()) break;
    if (options.announce_every_ms > 0 && Clock::now() >= next_announce) {
      if (!announce(device, options, replies, wake)) break;
      // Taking the later of the two skips announcements that fell due during a long answer instead
      // of sending them back to back.
      next_announce = std::max(next_announce + period, Clock::now());
    }
    sockaddr_in from{};
    in_addr arrived_on{};
    // A readable socket is still read after an announcement; a non-probe datagram is consumed and
    // dropped.
    if (ready != 1 || !take_probe(device.sock, from, arrived_on)) continue;
    if (options.verbose) say_probe(from, arrived_on);
    const Destination to = options.reply_to == ReplyTo::source
                               ? Destination{from, {}, false}
                               : Destination{group_address(), arrived_on, true};
    // The probe number passed is the count answered so far, so the first probe is 0, as
    // answers_probe and turn_of expect.
    if (!answer(device, options, replies, to, options.delay_ms, probes, wake)) break;
    ++probes;
    // A limit of 0 means no limit.
    if (options.exit_after_probes > 0 && probes >= options.exit_after_probes) break;
  }
  return 0;
}
