// How the simulator's replies leave, seen from the wire: from as many source ports as --senders, through
// the interface the probe came in on from every one of them, padded to --reply-bytes, no earlier than
// --at-once and --spacing-ms let them, and from the devices --come-and-go lets answer.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bed_test.h"
#include "test_peer.h"
#include "test_text.h"
#include "vantrel/protocol.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Sending {
  const char* label;
  std::vector<std::string> args;
  long count;
  std::size_t senders;                   // distinct source ports, the probe's port 5556 among them
  std::size_t bytes = 0;                 // every datagram's size; 0: as the JSON makes it
  std::vector<long> not_before_ms = {};  // per reply, in serial order: its earliest arrival after the probe
};

struct Arrival {
  std::size_t index = 0;  // the device's, from its serial number
  std::string serial;
  unsigned short port = 0;
  std::string source;
  std::size_t bytes = 0;
  Clock::duration after_probe{};
};

// The device index that serial_of gave: "S" for one device, "S-00007" for the seventh.
std::size_t index_of(const std::string& serial) {
  const std::size_t dash = serial.rfind('-');
  return dash == std::string::npos ? 0 : std::stoul(serial.substr(dash + 1)) - 1;
}

class SimSending : public testbed::BedTest {
 protected:
  void SetUp() override {
    if (!set_up_bed(2)) return;
    peer_.emplace(bed_->ns("tool"));
    ASSERT_TRUE(peer_->share_port() && peer_->bind() && peer_->join("10.77.0.1") &&
                peer_->join("10.77.1.1") && peer_->receive_buffer(8 << 20));
  }
  void TearDown() override {
    peer_.reset();
    tear_down_bed();
  }

  // Probes `device` with one datagram to its address and takes `count` replies, or what came in time.
  std::vector<Arrival> probe_and_collect(const std::string& device, long count,
                                         std::chrono::milliseconds within) {
    std::vector<Arrival> arrivals;
    const auto probed = Clock::now();
    if (!peer_->send_to(device, std::string(1, '\0'))) return arrivals;
    const auto deadline = probed + within;
    while (static_cast<long>(arrivals.size()) < count && Clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      const std::optional<testbed::Datagram> datagram = peer_->receive(std::max(left, 1ms));
      if (!datagram) continue;
      const auto decoded = protocol::decode_device(datagram->bytes.data(), datagram->bytes.size());
      if (!decoded) {
        ADD_FAILURE() << "not a reply: " << datagram->bytes.substr(0, 80);
        continue;
      }
      arrivals.push_back({index_of(decoded->serial_number), decoded->serial_number, datagram->source_port,
                          datagram->source, datagram->bytes.size(), Clock::now() - probed});
    }
    return arrivals;
  }

  std::optional<testbed::TestPeer> peer_;  // the discoverer's port, joined on both segments
};

// Each device sits on both segments and is probed on the second, so that a reply to the group from a
// socket without the probe's interface set would leave by the first (its default route) and come from
// the other address. The group cases put every sender on that road.
TEST_F(SimSending, RepliesLeaveAsTheOptionsSay) {
  const std::vector<Sending> cases = {
      {"one socket by default", {}, 6, 1},
      {"seven sockets", {"--senders", "7"}, 20, 7},
      {"seven sockets to the group", {"--senders", "7", "--reply-to", "group"}, 20, 7},
      {"the most sockets", {"--senders", "1024"}, 1030, 1024},
      {"padded to the protocol's largest, paced and jittered",
       {"--senders", "3", "--reply-bytes", "2048", "--at-once", "2", "--spacing-ms", "60", "--jitter-ms",
        "20"},
       5,
       3,
       2048,
       {0, 0, 60, 120, 180}},
      {"paced to the group",
       {"--senders", "2", "--reply-to", "group", "--spacing-ms", "50"},
       3,
       2,
       0,
       {0, 50, 100}},
      {"padded to the largest datagram", {"--reply-bytes", "65507"}, 1, 1, 65507},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Sending& sending = cases[c];
    SCOPED_TRACE(sending.label);
    std::vector<std::string> args = {"--serial", "S", "--count", std::to_string(sending.count)};
    args.insert(args.end(), sending.args.begin(), sending.args.end());
    const std::vector<std::string> addresses = add_device("d" + std::to_string(c), "0,1", args);
    ASSERT_EQ(addresses.size(), 2u);

    const long last_ms = sending.not_before_ms.empty() ? 0 : sending.not_before_ms.back();
    const std::vector<Arrival> arrivals =
        probe_and_collect(addresses[1], sending.count, std::chrono::milliseconds(5000 + last_ms));
    ASSERT_EQ(static_cast<long>(arrivals.size()), sending.count) << sims_.back()->err();

    // Reply i from sender i mod K: one port per remainder, a different one for each, the first 5556.
    std::map<std::size_t, unsigned short> port_of_sender;
    std::set<unsigned short> ports;
    std::set<std::size_t> devices;
    for (const Arrival& arrival : arrivals) {
      SCOPED_TRACE("device " + std::to_string(arrival.index));
      devices.insert(arrival.index);
      ports.insert(arrival.port);
      const auto [known, added] = port_of_sender.emplace(arrival.index % sending.senders, arrival.port);
      EXPECT_EQ(known->second, arrival.port) << "one sender, two ports";
      EXPECT_EQ(arrival.source, addresses[1]) << "left by another interface than the probe came in on";
      if (sending.bytes > 0) {
        EXPECT_EQ(arrival.bytes, sending.bytes);
      }
      if (!sending.not_before_ms.empty()) {
        EXPECT_GE(arrival.after_probe, std::chrono::milliseconds(sending.not_before_ms.at(arrival.index)));
      }
    }
    EXPECT_EQ(static_cast<long>(devices.size()), sending.count) << "a device answered twice";
    EXPECT_EQ(ports.size(), sending.senders);
    EXPECT_EQ(port_of_sender[0], testbed::kPort);
    EXPECT_NE(sims_.back()->err().find(
                  sending.senders > 1 ? ", sending from " + std::to_string(sending.senders) + " sockets\n"
                                      : " interface(s)\n"),
              std::string::npos)
        << sims_.back()->err();
  }
}

// With --come-and-go each probe is answered by half of the devices, the halves in turns, and a device
// that comes back answers from the same port as before: it is the same device again, or with
// --come-back-new one under a new serial number.
TEST_F(SimSending, ComeAndGoAnswersEachProbeWithHalfInTurns) {
  const std::vector<std::set<std::size_t>> expected = {{0, 2}, {1, 3}, {0, 2}, {1, 3}};
  for (const bool come_back_new : {false, true}) {
    SCOPED_TRACE(come_back_new ? "coming back new" : "coming back the same");
    std::vector<std::string> args = {"--serial", "S", "--count", "4", "--senders", "4", "--come-and-go", "1"};
    if (come_back_new) args.push_back("--come-back-new");
    const std::vector<std::string> addresses = add_device(come_back_new ? "new" : "same", "0", args);
    ASSERT_EQ(addresses.size(), 1u);
    std::map<std::size_t, unsigned short> port_of_device;
    for (std::size_t probe = 0; probe < expected.size(); ++probe) {
      SCOPED_TRACE("probe " + std::to_string(probe));
      // One more than expected, so that a device answering out of turn shows in this probe's replies.
      const std::vector<Arrival> arrivals = probe_and_collect(addresses[0], 3, 500ms);
      std::set<std::size_t> devices;
      for (const Arrival& arrival : arrivals) {
        devices.insert(arrival.index);
        const auto [known, added] = port_of_device.emplace(arrival.index, arrival.port);
        EXPECT_EQ(known->second, arrival.port)
            << "device " << arrival.index << " came back from another port";
        const bool returned = probe >= 2;
        EXPECT_EQ(arrival.serial.ends_with(".1"), come_back_new && returned) << arrival.serial;
      }
      EXPECT_EQ(arrivals.size(), 2u) << sims_.back()->err();
      EXPECT_EQ(devices, expected[probe]);
    }
  }
}

}  // namespace
}  // namespace simtest
