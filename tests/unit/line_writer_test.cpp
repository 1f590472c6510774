// The window's writer threads: a stream nobody reads never holds up the caller, drops whole lines and
// counts them, and writes again, in order, once it is read; a stream that fails ends nothing but itself.
#include "vantrel/line_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "raw_file.h"
#include "raw_pipe.h"
#include "vantrel/diagnostics.h"
#include "vantrel/unblocked_output.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// "line 000042 " and filler to 100 bytes: a torn line shows as one of another length or number.
std::string numbered(int number) {
  char head[16];
  std::snprintf(head, sizeof head, "line %06d ", number);
  return std::string(head) + std::string(100 - 1 - std::string(head).size(), 'x') + "\n";
}

// The numbers of the lines read, or a failure for a line that is not one of numbered()'s whole.
std::vector<int> numbers_of(const std::string& text) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    const int number = std::atoi(line.c_str() + 5);
    EXPECT_EQ(line, numbered(number)) << "a torn line at byte " << at;
    numbers.push_back(number);
    at += line.size();
  }
  return numbers;
}

// Small limits, to be reached quickly: a stream that falls behind may hold 1 MiB, one that took nothing
// for 100 ms 64 KiB.
const LineWriter::Limits kSmall{64 * 1024, 1024 * 1024, 100ms};

// Hands over lines [first, end) in batches of 100, as the window hands over a slice's lines. The lines
// dropped; `slowest` the longest call.
std::size_t hand_over(LineWriter& writer, int first, int end, Clock::duration& slowest) {
  std::size_t dropped = 0;
  for (int from = first; from < end; from += 100) {
    std::string batch;
    for (int n = from; n < std::min(from + 100, end); ++n) batch += numbered(n);
    const auto start = Clock::now();
    dropped += writer.hand_over(batch);
    slowest = std::max(slowest, Clock::now() - start);
  }
  return dropped;
}

TEST(LineWriter, AStalledStreamDropsWholeLinesWithoutWaitingAndWritesInOrderOnceRead) {
  testbed::RawPipe pipe;
  ASSERT_TRUE(pipe.ok());
  LineWriter writer(pipe.writing(), kSmall);
  // 2 MB at once: past what the pipe and the queue hold, before the stall is even known.
  Clock::duration slowest{};
  constexpr int kBurst = 20000;
  std::size_t dropped = hand_over(writer, 0, kBurst, slowest);
  EXPECT_GT(dropped, 0u);
  // Once the stream has taken nothing for the stall's time, it keeps only the small amount: every
  // further line is dropped.
  std::this_thread::sleep_for(kSmall.stall + 50ms);
  constexpr int kStalled = kBurst + 100;
  EXPECT_EQ(hand_over(writer, kBurst, kStalled, slowest), 100u);
  dropped += 100;
  EXPECT_LT(slowest, 200ms) << "a hand-over waited on the stream";
  EXPECT_EQ(writer.dropped(), dropped);

  // Read now: what the queue held comes, then every newer line, none dropped.
  pipe.drain();
  const auto deadline = Clock::now() + 5s;
  while (writer.waiting() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(writer.waiting(), 0u);
  constexpr int kRead = 2000;
  for (int n = kStalled; n < kStalled + kRead; ++n) {
    ASSERT_EQ(writer.hand_over(numbered(n)), 0u) << "line " << n << " dropped while the stream is read";
    if (n % 200 == 0) std::this_thread::sleep_for(1ms);  // a pace the reader keeps up with
  }
  EXPECT_TRUE(writer.finish(5s));
  const std::vector<int> numbers = numbers_of(pipe.close_writing());
  EXPECT_EQ(numbers.size() + dropped, static_cast<std::size_t>(kStalled + kRead))
      << "each line written or counted";
  for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_LT(numbers[i - 1], numbers[i]) << "out of order";
  ASSERT_GE(numbers.size(), static_cast<std::size_t>(kRead));
  EXPECT_EQ(numbers[numbers.size() - kRead], kStalled) << "the lines after the stall all came";
}

// A reader slower than the lines come (a slow disk; the writer's thread short of time) is no stall: far
// more than the stalled amount waits, and nothing is lost.
TEST(LineWriter, AStreamThatFallsBehindLosesNothing) {
  testbed::RawPipe pipe;
  ASSERT_TRUE(pipe.ok());
  LineWriter writer(pipe.writing(), {64 * 1024, 8 * 1024 * 1024, 500ms});
  pipe.drain(1ms);
  constexpr int kLines = 20000;
  Clock::duration slowest{};
  EXPECT_EQ(hand_over(writer, 0, kLines, slowest), 0u);
  EXPECT_GT(writer.waiting(), 64u * 1024) << "the reader kept up: nothing shows";
  EXPECT_LT(slowest, 200ms) << "a hand-over waited on the stream";
  EXPECT_TRUE(writer.finish(20s));
  const std::vector<int> numbers = numbers_of(pipe.close_writing());
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kLines));
  for (int n = 0; n < kLines; ++n) ASSERT_EQ(numbers[static_cast<std::size_t>(n)], n);
}

TEST(LineWriter, FinishOnAStalledStreamWaitsOnlyAsLongAsItIsTold) {
  testbed::RawPipe pipe;
  ASSERT_TRUE(pipe.ok());
  auto writer = std::make_unique<LineWriter>(pipe.writing());
  constexpr std::size_t kLines = 5000;
  for (std::size_t n = 0; n < kLines; ++n) writer->hand_over(numbered(static_cast<int>(n)));
  const std::size_t kept = (kLines - writer->dropped()) * numbered(0).size();
  const auto start = Clock::now();
  EXPECT_FALSE(writer->finish(300ms)) << "nothing read, yet all written?";
  writer.reset();
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_GE(Clock::now() - start, 250ms);
  // The thread left behind writes the rest once the stream is read (and only then may the pipe close).
  pipe.drain();
  const auto deadline = Clock::now() + 5s;
  while (pipe.bytes_read() < kept && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(pipe.bytes_read(), kept);
}

TEST(LineWriter, AClosedPipeFailsTheStreamWithoutEndingTheProcess) {
  testbed::RawPipe pipe;
  ASSERT_TRUE(pipe.ok());
  pipe.close_reading();
  LineWriter writer(pipe.writing());
  writer.hand_over(numbered(1));
  const auto deadline = Clock::now() + 5s;
  while (writer.error() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_NE(writer.error(), 0);
  EXPECT_EQ(writer.hand_over(numbered(2)), 0u) << "a failed stream discards without counting";
  EXPECT_EQ(writer.dropped(), 0u);
  EXPECT_FALSE(writer.finish(1s));
}

// The window's diagnostics through writer threads: a line printed in pieces arrives whole, and standard
// error tells of the dropped lines when they begin and at the end, with the count, never once a line.
TEST(UnblockedOutput, PiecesMakeWholeLinesAndDroppedLinesAreToldOnStandardError) {
  testbed::RawPipe out;
  testbed::RawPipe err;
  ASSERT_TRUE(out.ok() && err.ok());
  err.drain();
  diag::DroppedLines dropped;
  {
    diag::UnblockedOutput output("vantrel-discovery", out.writing(), err.writing(), kSmall);
    {
      diag::LineGuard line;
      diag::print(diag::Stream::out, "Binding to ");
      diag::print(diag::Stream::out, "%s:%d", "0.0.0.0", 5556);
      diag::print(diag::Stream::out, "\n");
    }
    for (int n = 0; n < 20000; ++n) diag::print(diag::Stream::out, "%s", numbered(n).c_str());
    dropped = output.dropped();
    EXPECT_GT(dropped.out, 0u);
    EXPECT_EQ(dropped.err, 0u);
    out.drain();
  }
  const std::string told = err.close_writing();
  // Line ends as stdio's text mode wrote them (Windows: CR LF).
  const std::string eol(platform::kTextLineEnd);
  const std::string first = "vantrel-discovery: 1 line of standard output dropped: nobody reads it" + eol;
  std::string count = std::to_string(dropped.out);
  for (std::size_t at = count.size(); at > 3; at -= 3) count.insert(at - 3, ",");
  const std::string last =
      "vantrel-discovery: " + count + " lines of standard output dropped: nobody reads it" + eol;
  EXPECT_EQ(told, first + last);
  std::string written = out.close_writing();
  EXPECT_EQ(written.rfind("Binding to 0.0.0.0:5556" + eol + "line 000000 ", 0), 0u) << written.substr(0, 200);
  std::erase(written, '\r');
  EXPECT_EQ(numbers_of(written.substr(written.find('\n') + 1)).size() + dropped.out, 20000u);
}

}  // namespace
