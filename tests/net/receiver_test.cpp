// The receive path for real: the tool's sockets in its namespace (the first and its siblings on the
// port), datagrams from a device namespace queued before the receiver looks (a burst as the system holds
// it), then one run of the receiver.
#include "vantrel/receiver.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "bed_test.h"
#include "diag_capture.h"
#include "netbed.h"
#include "test_peer.h"
#include "vantrel/discovery_endpoint.h"
#include "vantrel/discovery_socket.h"
#include "vantrel/protocol.h"

namespace {

using namespace std::chrono_literals;

std::string reply(int serial, std::size_t model_bytes = 2) {
  return "\x01{\"model\":\"" + std::string(model_bytes, 'V') + "\",\"serial_number\":\"R" +
         std::to_string(100000 + serial) + "\"}";
}

std::vector<std::string> replies(int first, int count, std::size_t model_bytes = 2) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back(reply(i, model_bytes));
  return out;
}

std::vector<std::string> serials(int first, int count) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back("R" + std::to_string(100000 + i));
  return out;
}

constexpr int kSockets = 4;

class Receiver : public testbed::BedTest {
 protected:
  void SetUp() override {
    if (!set_up_bed(1)) return;
    const std::vector<std::string> device = bed_->add_device("dev", "0");
    ASSERT_EQ(device.size(), 1u);
    device_address_ = device[0];
    enter("tool");
    if (stopped()) return;
    capture_ = std::make_unique<DiagCapture>();
    ASSERT_FALSE(endpoint_.open().has_value());
    socks_ = endpoint_.receiving_sockets();
    ASSERT_EQ(socks_.size(), static_cast<std::size_t>(kSockets));
  }
  void TearDown() override {
    endpoint_.close();
    capture_.reset();
    tear_down_bed();
  }

  // Sent from the device, from one socket (so to one of the tool's), in chunks small enough for the veth
  // pair's backlog, so that only the tool's sockets can lose any.
  void send(const std::vector<std::string>& datagrams) {
    testbed::TestPeer device(bed_->ns("dev"));
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
      ASSERT_TRUE(device.send_to(testbed::kToolAddress, datagrams[i]));
      if (i % 200 == 199) std::this_thread::sleep_for(2ms);
    }
    std::this_thread::sleep_for(50ms);  // all delivered into the sockets' queues
  }

  // The receiving sockets that have datagrams queued now.
  std::size_t sockets_with_datagrams() const {
    std::size_t ready = 0;
    for (const SOCKET sock : socks_) {
      pollfd look{sock, POLLIN, 0};
      ready += ::poll(&look, 1, 0) == 1;
    }
    return ready;
  }

  // One run of `receiver` until `wanted` replies are listed or `longest` passes; what was listed, in order.
  std::vector<Sighting> receive(ReplyReceiver& receiver, std::size_t wanted,
                                std::chrono::milliseconds longest = 3s) {
    std::vector<Sighting> listed;
    std::atomic<bool> stop{false};
    std::thread watchdog([&] {
      for (auto waited = 0ms; waited < longest && !stop; waited += 10ms) std::this_thread::sleep_for(10ms);
      stop = true;
    });
    receiver.run(stop, [&](SightingBatch&& batch) {
      for (Sighting& sighting : batch) listed.push_back(std::move(sighting));
      if (listed.size() >= wanted) stop = true;
    });
    stop = true;
    watchdog.join();
    return listed;
  }

  static std::vector<std::string> serials_of(const std::vector<Sighting>& listed) {
    std::vector<std::string> out;
    for (const Sighting& sighting : listed) out.emplace_back(sighting.line.serial_number());
    return out;
  }

  std::unique_ptr<DiagCapture> capture_;
  std::string device_address_;
  DiscoveryEndpoint endpoint_{kSockets};
  std::vector<SOCKET> socks_;
  std::vector<char> buffer_ = std::vector<char>(ReplyReceiver::kBufferBytes);
};

// Sixteen senders, each on a port of its own, take turns: the system spreads them over the sockets,
// and each sender's replies keep their order.
TEST_F(Receiver, EachSendersRepliesKeepTheirOrderAcrossTheSockets) {
  constexpr int kSenders = 16;
  constexpr int kEach = 100;
  {
    std::vector<std::unique_ptr<testbed::TestPeer>> senders;
    for (int s = 0; s < kSenders; ++s)
      senders.push_back(std::make_unique<testbed::TestPeer>(bed_->ns("dev")));
    for (int i = 0; i < kEach; ++i) {
      for (int s = 0; s < kSenders; ++s)
        ASSERT_TRUE(
            senders[static_cast<std::size_t>(s)]->send_to(testbed::kToolAddress, reply(s * kEach + i)));
      if (i % 10 == 9) std::this_thread::sleep_for(1ms);
    }
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_GE(sockets_with_datagrams(), 2u) << "the senders were spread over the sockets";

  ReplyReceiver receiver(socks_, buffer_.data());
  const std::vector<Sighting> listed = receive(receiver, kSenders * kEach);
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kSenders * kEach));
  std::map<int, std::vector<std::string>> by_sender;
  for (const std::string& serial : serials_of(listed)) {
    const int number = std::stoi(serial.substr(1)) - 100000;
    by_sender[number / kEach].push_back(serial);
  }
  for (int s = 0; s < kSenders; ++s) EXPECT_EQ(by_sender[s], serials(s * kEach, kEach)) << "sender " << s;
}

TEST_F(Receiver, OversizedDatagramInABurstIsCountedWhileTheRepliesAroundItAreListed) {
  std::vector<std::string> burst = replies(0, 1000);
  burst.insert(burst.begin() + 500, "\x01" + std::string(3000, ' '));
  burst.insert(burst.begin() + 100, std::string(1, '\0'));  // another tool's probe
  send(burst);

  ReplyReceiver receiver(socks_, buffer_.data());
  EXPECT_EQ(serials_of(receive(receiver, 1000)), serials(0, 1000));
  EXPECT_EQ(receiver.counts().oversized, 1u);
  EXPECT_EQ(receiver.counts().over_budget, 0u);
  EXPECT_EQ(capture_->err(), "dropped a datagram longer than 2048 bytes\n");
}

// A reply sent to the group reaches the first socket only: listed once, not once per socket.
TEST_F(Receiver, ReplyToTheGroupIsListedOnce) {
  std::vector<platform::Adapter> interfaces;
  ASSERT_FALSE(addressed_interfaces(interfaces).has_value());
  ASSERT_EQ(endpoint_.join(interfaces).succeeded, interfaces.size());
  testbed::TestPeer device(bed_->ns("dev"));
  ASSERT_TRUE(device.send_to(testbed::kGroup, reply(1)));
  ASSERT_TRUE(device.send_to(testbed::kToolAddress, reply(2)));

  ReplyReceiver receiver(socks_, buffer_.data());
  std::vector<std::string> listed = serials_of(receive(receiver, 3, 500ms));
  std::sort(listed.begin(), listed.end());  // two sockets may be read in either order
  EXPECT_EQ(listed, serials(1, 2));
}

// The largest replies, more than the budget holds while they wait: the first ones are listed, in order,
// and every other one is counted.
TEST_F(Receiver, RepliesBeyondTheBudgetAreCountedWhileTheDrainGoesOn) {
  constexpr int kBurst = 700;
  const std::size_t model_bytes = protocol::kMaxReplySize - reply(0, 0).size();
  send(replies(0, kBurst, model_bytes));

  MemoryBudget budget(DatagramQueue::kChunkBytes);  // about 500 of them
  ReceiveLimits limits;
  limits.budget = &budget;
  ReplyReceiver receiver(socks_, buffer_.data(), limits);
  const std::vector<Sighting> listed = receive(receiver, kBurst, 1s);  // fewer come: some are counted
  const std::uint64_t over = receiver.counts().over_budget;
  EXPECT_GT(over, 0u);
  EXPECT_EQ(listed.size() + over, static_cast<std::size_t>(kBurst)) << "every one is listed or counted";
  EXPECT_EQ(serials_of(listed), serials(0, static_cast<int>(listed.size()))) << "the first ones, in order";
  EXPECT_EQ(capture_->err(),
            "dropped " + std::to_string(over) + " replies: the memory budget of 1 MiB was used up\n");
}

// A flow is marked while datagrams come in full flow only: never for a trickle, and no longer once the
// receiver waits for more (a mark left standing would hold the window's listing back).
TEST_F(Receiver, AFlowIsMarkedNoLongerThanItLasts) {
  std::atomic<bool> flowing{false};
  ReceiveLimits limits;
  limits.flowing = &flowing;
  limits.longest_wait_ms = 5;
  ReplyReceiver receiver(socks_, buffer_.data(), limits);
  std::atomic<bool> marked{false};  // seen at a hand-over
  std::atomic<int> listed{0};
  std::atomic<bool> stop{false};
  std::thread run([&] {
    receiver.run(stop, [&](SightingBatch&& batch) {
      marked = marked || flowing.load();
      listed += static_cast<int>(batch.size());
    });
  });
  for (int i = 0; i < 10; ++i) send({reply(i)});  // each alone, 50 ms apart
  EXPECT_FALSE(marked.load()) << "a trickle marked as a flow";
  send(replies(10, 400));
  for (int waited = 0; listed < 410 && waited < 300; ++waited) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(20ms);  // the receiver waits for more
  EXPECT_FALSE(flowing.load()) << "still marked while the receiver waits";
  stop = true;
  run.join();
  EXPECT_EQ(listed.load(), 410);
}

TEST_F(Receiver, DatagramsTheSystemDroppedAreCounted) {
  const int tiny = 2048;  // the system rounds it up to a few datagrams' worth
  for (const SOCKET sock : socks_) ASSERT_EQ(setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny), 0);
  send(replies(0, 300));
  ReplyReceiver receiver(socks_, buffer_.data());
  // The queue holds only the first few: the burst's tail is dropped, and no later datagram follows.
  const std::vector<Sighting> listed = receive(receiver, 300, 1s);
  EXPECT_GT(receiver.counts().system_dropped, 0u);
  EXPECT_EQ(listed.size() + receiver.counts().system_dropped, 300u);
  EXPECT_EQ(serials_of(listed), serials(0, static_cast<int>(listed.size())));
}

// An ICMP port-unreachable for a datagram the socket sent is reported to its next receive (Linux does so
// on a connected socket, Windows on any): passed over, and the reply queued behind it is listed.
TEST_F(Receiver, AnIcmpErrorLeftOnTheSocketIsPassedOverAndTheReplyBehindItListed) {
  constexpr unsigned short kDevicePort = 7777;
  testbed::TestPeer tool;  // in the tool namespace, where this thread is
  ASSERT_TRUE(tool.bind(0));
  sockaddr_in device{};
  device.sin_family = AF_INET;
  device.sin_port = htons(kDevicePort);
  ASSERT_EQ(::inet_pton(AF_INET, device_address_.c_str(), &device.sin_addr), 1);
  ASSERT_EQ(::connect(tool.descriptor(), reinterpret_cast<const sockaddr*>(&device), sizeof device), 0);
  ASSERT_EQ(::send(tool.descriptor(), "x", 1, 0), 1);  // nothing listens there yet: the ICMP error comes
  std::this_thread::sleep_for(50ms);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ASSERT_EQ(::getsockname(tool.descriptor(), reinterpret_cast<sockaddr*>(&local), &length), 0);
  {
    testbed::TestPeer answering(bed_->ns("dev"));
    ASSERT_TRUE(answering.bind(kDevicePort));
    ASSERT_TRUE(answering.send_to(testbed::kToolAddress, reply(1), ntohs(local.sin_port)));
  }
  std::this_thread::sleep_for(50ms);

  ReplyReceiver receiver({tool.descriptor()}, buffer_.data());
  EXPECT_EQ(serials_of(receive(receiver, 1)), serials(1, 1));
  const std::string passed_over =
      "recvfrom() failed with error code " + std::to_string(ECONNREFUSED) + "; receiving goes on\n";
  EXPECT_NE(capture_->out().find(passed_over), std::string::npos) << capture_->out();
}

TEST_F(Receiver, StopIsNoticedAtOnceDuringAFlood) {
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    testbed::TestPeer device(bed_->ns("dev"));
    for (int i = 0; flooding; ++i) {
      if (!device.send_to(testbed::kToolAddress, reply(i % 50000))) break;
    }
  });
  ReplyReceiver receiver(socks_, buffer_.data());
  std::atomic<bool> stop{false};
  std::size_t listed = 0;
  std::chrono::steady_clock::time_point stopped_at;
  std::thread stopper([&] {
    std::this_thread::sleep_for(1500ms);
    stopped_at = std::chrono::steady_clock::now();
    stop = true;
  });
  receiver.run(stop, [&](SightingBatch&& batch) { listed += batch.size(); });
  const auto returned = std::chrono::steady_clock::now();
  stopper.join();
  flooding = false;
  flood.join();
  EXPECT_LT(returned - stopped_at, 1s);
  EXPECT_GT(listed, 0u) << "devices are listed while a flood that never pauses lasts";
}

}  // namespace
