// Raw datagrams waiting to be decoded, in arrival order: the receive path moves a burst out of the
// system's small queues into it and decodes later. It grows in chunks of pages taken from the system as
// a burst needs them, within a memory budget, and gives them back as they are read.
//
// One thread: the receiving thread owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform.h"
#include "vantrel/memory_budget.h"

class DatagramQueue {
 public:
  // A chunk holds about 500 of the largest replies, ten thousand typical ones.
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

  struct Datagram {  // a view into the queue, valid until pop()
    const char* data;
    std::size_t size;
    sockaddr_in from;
    unsigned interface_index;
  };

  explicit DatagramQueue(MemoryBudget& budget) : budget_(budget) {}
  ~DatagramQueue();
  DatagramQueue(const DatagramQueue&) = delete;
  DatagramQueue& operator=(const DatagramQueue&) = delete;

  // Copies one datagram in at the back. False, leaving the queue as it was, when the budget has no room
  // for another chunk (or the system no pages).
  bool push(const sockaddr_in& from, unsigned interface_index, const char* data, std::size_t size);

  const MemoryBudget& budget() const { return budget_; }  // what its chunks are taken from

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  Datagram front() const;  // the oldest; the queue must not be empty
  void pop();

 private:
  struct Header {
    std::uint32_t size;
    std::uint32_t interface_index;
    sockaddr_in from;
  };
  struct Chunk {
    char* pages;
    std::size_t written = 0;  // records lie in [read, written)
    std::size_t read = 0;
  };
  static std::size_t record_bytes(std::size_t size);
  bool add_chunk();
  void drop_chunk(char* pages);

  MemoryBudget& budget_;
  std::deque<Chunk> chunks_;  // the oldest first; the last one is written to
  char* spare_ = nullptr;     // one emptied chunk kept, so that a trickle takes no pages each time
  std::size_t count_ = 0;
};
