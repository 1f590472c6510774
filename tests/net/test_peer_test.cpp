// The tests' own UDP peer, in a bed: a refused step is a test failure that says which call, option and
// errno, and a probe is answered to where it came from.
#include "test_peer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

#include "bed_test.h"

namespace {

using namespace std::chrono_literals;
using testbed::TestPeer;

class Peer : public testbed::BedTest {
 protected:
  void SetUp() override { set_up_bed(1); }
};

TEST_F(Peer, RefusedStepIsAFailureNamingTheCallTheOptionAndErrno) {
  struct Case {
    const char* what;
    std::function<bool(TestPeer&)> step;
    std::string failure;
  };
  const Case cases[] = {
      {"bind to a port held without sharing", [](TestPeer& peer) { return peer.bind(testbed::kPort); },
       "bind(0.0.0.0:5556) failed: Address already in use (errno 98)"},
      {"join on an address no interface has", [](TestPeer& peer) { return peer.join("10.77.9.1"); },
       "setsockopt(IP_ADD_MEMBERSHIP 224.0.0.120 on 10.77.9.1) failed: No such device (errno 19)"},
  };
  // The holder takes kPort in "tool" without sharing and keeps it through every case, so the first
  // case's bind there fails with EADDRINUSE; a fresh peer per case keeps one case's error out of
  // the next.
  TestPeer holder(bed_->ns("tool"));
  ASSERT_TRUE(holder.bind(testbed::kPort));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPeer peer(bed_->ns("tool"));
    // Starting true, done can only end false if the step ran and returned false inside
    // EXPECT_NONFATAL_FAILURE, which also checks that the recorded failure contains the expected
    // text.
    bool done = true;
    EXPECT_NONFATAL_FAILURE(done = c.step(peer), c.failure);
    EXPECT_FALSE(done);
    EXPECT_FALSE(peer.ok());
    EXPECT_EQ(peer.error(), c.failure);
  }
}

TEST_F(Peer, AnswersAProbeToItsSourcePassingOverOtherDatagrams) {
  const std::vector<std::string> device = bed_->add_device("dev", "0");
  ASSERT_EQ(device.size(), 1u);
  ASSERT_EQ(bed_->add_device("asker", "0").size(), 1u);
  TestPeer responder(bed_->ns("dev"));
  ASSERT_TRUE(responder.share_port() && responder.bind() && responder.join(device[0]));
  TestPeer asker(bed_->ns("asker"));
  ASSERT_TRUE(asker.bind(testbed::kPort));

  // Two datagrams go to the group before the wait: the marker-led one calls itself not a probe and
  // the lone zero byte is the probe, so answer_probe must pass over the first and answer the
  // second.
  ASSERT_TRUE(asker.send_to(testbed::kGroup, "\x01not a probe"));
  ASSERT_TRUE(asker.send_to(testbed::kGroup, std::string(1, '\0')));
  EXPECT_TRUE(responder.answer_probe("\x01reply", 2s));

  const std::optional<testbed::Datagram> reply = asker.receive(2s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->bytes, "\x01reply");
  EXPECT_EQ(reply->source, device[0]);
  EXPECT_EQ(reply->source_port, testbed::kPort);
}

// With nothing sent, the wait ends false after 100ms and ok() stays true: running out of time is
// not recorded as a failed step.
TEST_F(Peer, NoProbeWithinTheWaitIsNoAnswerAndNoFailure) {
  TestPeer responder(bed_->ns("tool"));
  ASSERT_TRUE(responder.bind(testbed::kPort));
  EXPECT_FALSE(responder.answer_probe("\x01reply", 100ms));
  EXPECT_TRUE(responder.ok());
}

}  // namespace
