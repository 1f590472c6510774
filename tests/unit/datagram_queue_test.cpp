// The queue of raw datagrams: arrival order and bytes kept across chunks, its pages taken from and given
// back to the memory budget, and room refused without damage when the budget is used up.
#include "vantrel/datagram_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "vantrel/protocol.h"

namespace {

sockaddr_in sender(std::uint32_t host) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(host);
  address.sin_port = htons(5556);
  return address;
}

struct Stored {
  std::string bytes;
  std::uint32_t host;
};

bool push(DatagramQueue& queue, const Stored& datagram) {
  return queue.push(sender(datagram.host), datagram.host % 7, datagram.bytes.data(), datagram.bytes.size());
}

void expect_front(const DatagramQueue& queue, const Stored& wanted) {
  const DatagramQueue::Datagram got = queue.front();
  ASSERT_EQ(std::string(got.data, got.size), wanted.bytes);
  EXPECT_EQ(ntohl(got.from.sin_addr.s_addr), wanted.host);
  EXPECT_EQ(got.interface_index, wanted.host % 7);
}

// Against a plain queue, with sizes from empty to the largest reply and the reader lagging by random
// amounts, so that records end at every kind of chunk boundary and the queue grows to many chunks.
TEST(DatagramQueue, KeepsOrderAndBytesAcrossChunks) {
  MemoryBudget budget;
  DatagramQueue queue(budget);
  std::deque<Stored> model;
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> size(0, protocol::kMaxReplySize);
  std::uniform_int_distribution<int> coin(0, 3);
  std::uint32_t next = 1;
  std::size_t most_used = 0;
  for (int step = 0; step < 40000; ++step) {
    if (coin(random) != 0) {
      Stored datagram{std::string(size(random), static_cast<char>('a' + next % 26)), next};
      datagram.bytes.insert(0, std::to_string(next));
      datagram.bytes.resize(std::min(datagram.bytes.size(), std::size_t{protocol::kMaxReplySize}));
      ++next;
      ASSERT_TRUE(push(queue, datagram));
      model.push_back(datagram);
    } else if (!model.empty()) {
      expect_front(queue, model.front());
      queue.pop();
      model.pop_front();
    }
    ASSERT_EQ(queue.size(), model.size());
    most_used = std::max(most_used, budget.used());
    if (HasFailure()) return;
  }
  EXPECT_GT(most_used, 4 * DatagramQueue::kChunkBytes) << "the backlog outgrew several chunks";
  while (!model.empty()) {
    expect_front(queue, model.front());
    queue.pop();
    model.pop_front();
  }
  EXPECT_LE(budget.used(), DatagramQueue::kChunkBytes) << "emptied, it keeps one chunk at most";
}

TEST(DatagramQueue, UsedUpBudgetRefusesWithoutLosingWhatItHolds) {
  MemoryBudget budget(2 * DatagramQueue::kChunkBytes);
  DatagramQueue queue(budget);
  std::deque<Stored> held;
  const std::string largest(protocol::kMaxReplySize, 'L');
  for (std::uint32_t host = 1;; ++host) {
    if (!push(queue, {largest, host})) break;
    held.push_back({largest, host});
  }
  EXPECT_GT(held.size(), 2 * DatagramQueue::kChunkBytes / (protocol::kMaxReplySize + 64));
  EXPECT_EQ(budget.used(), budget.limit());
  queue.pop();  // a record read from a chunk still in use gives no room back
  held.pop_front();
  EXPECT_FALSE(push(queue, {largest, 9999}));
  EXPECT_TRUE(push(queue, {"small", 1000})) << "the last chunk's end still has room for a small one";
  held.push_back({"small", 1000});
  for (const Stored& wanted : held) {
    expect_front(queue, wanted);
    queue.pop();
  }
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(push(queue, {largest, 2000})) << "room again once the chunks were read";
}

TEST(DatagramQueue, GivesItsPagesBackWhenDestroyed) {
  MemoryBudget budget;
  {
    DatagramQueue queue(budget);
    for (std::uint32_t host = 1; host < 3000; ++host)
      ASSERT_TRUE(push(queue, {std::string(1000, 'x'), host}));
    EXPECT_GE(budget.used(), 2 * DatagramQueue::kChunkBytes);
  }
  EXPECT_EQ(budget.used(), 0u);
}

}  // namespace
