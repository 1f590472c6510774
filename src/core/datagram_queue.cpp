/*
 * Queues received datagrams first in, first out, in fixed-size page chunks. Push writes a header
 * holding the size, interface index and sender, then the payload, rounded up to max_align_t, at
 * the back chunk's write offset; front and pop read at the front chunk's read offset. Chunks are
 * charged to a memory budget before pages are taken, and one emptied chunk is kept as a spare for
 * the next add_chunk.
 */
#include "vantrel/datagram_queue.h"

#include <cstring>
#include <utility>

namespace {
constexpr std::size_t kAlignment = alignof(std::max_align_t);
}  // namespace

DatagramQueue::~DatagramQueue() {
  for (const Chunk& chunk : chunks_) drop_chunk(chunk.pages);
  drop_chunk(spare_);
}

std::size_t DatagramQueue::record_bytes(std::size_t size) {
  const std::size_t bytes = sizeof(Header) + size;
  // Rounds up to a multiple of the alignment so the next header starts aligned: with 16-byte
  // alignment, 40 bytes of header and payload take 48.
  return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

bool DatagramQueue::add_chunk() {
  char* pages = std::exchange(spare_, nullptr);
  if (pages == nullptr) {
    // The budget is charged first and given back if the pages cannot be had, so it counts exactly
    // the chunks held plus the spare.
    if (!budget_.take(kChunkBytes)) return false;
    pages = static_cast<char*>(platform::take_pages(kChunkBytes));
    if (pages == nullptr) {
      budget_.give_back(kChunkBytes);
      return false;
    }
  }
  chunks_.push_back({pages});
  return true;
}

void DatagramQueue::drop_chunk(char* pages) {
  if (pages == nullptr) return;
  platform::release_pages(pages, kChunkBytes);
  budget_.give_back(kChunkBytes);
}

bool DatagramQueue::push(const sockaddr_in& from, unsigned interface_index, const char* data,
                         std::size_t size) {
  const std::size_t bytes = record_bytes(size);
  // A record bigger than a whole chunk could never fit, so it is refused instead of starting
  // chunks.
  if (bytes > kChunkBytes) return false;
  // A record never spans two chunks: when the back one lacks room a new one starts, and the old
  // one's unused tail is never read, since reading stops at written.
  if (chunks_.empty() || kChunkBytes - chunks_.back().written < bytes) {
    if (!add_chunk()) return false;
  }
  Chunk& chunk = chunks_.back();
  const Header header{static_cast<std::uint32_t>(size), interface_index, from};
  std::memcpy(chunk.pages + chunk.written, &header, sizeof header);
  std::memcpy(chunk.pages + chunk.written + sizeof header, data, size);
  chunk.written += bytes;
  ++count_;
  return true;
}

// Needs at least one queued datagram; the header is copied out with memcpy, and the returned data
// points into the chunk itself.
DatagramQueue::Datagram DatagramQueue::front() const {
  const Chunk& chunk = chunks_.front();
  Header header{};
  std::memcpy(&header, chunk.pages + chunk.read, sizeof header);
  return {chunk.pages + chunk.read + sizeof header, header.size, header.from, header.interface_index};
}

void DatagramQueue::pop() {
  Chunk& chunk = chunks_.front();
  Header header{};
  std::memcpy(&header, chunk.pages + chunk.read, sizeof header);
  chunk.read += record_bytes(header.size);
  --count_;
  if (chunk.read < chunk.written) return;
  // Read to its end: the last chunk is still written to unless it is the only one left and empty.
  char* pages = chunk.pages;
  chunks_.pop_front();
  // At most one spare is kept; any other emptied chunk goes back to the platform and the budget.
  if (spare_ == nullptr) {
    spare_ = pages;
  } else {
    drop_chunk(pages);
  }
}
