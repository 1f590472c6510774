// The writer with the wait policy, as vantrel-discover's standard output uses it: a reader that fails,
// leaves or stops reading never hangs the run and never goes unsaid, and a slow one gets every line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "vantrel/line_writer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What vantrel-discover gives the reader once the run is interrupted.
constexpr std::chrono::milliseconds kGrace{500};

// More than a pipe holds, so that a reader who takes nothing blocks the write.
std::string more_than_a_pipe_holds() {
  return std::string(1024 * 1024, 'x');
}

struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe(ends), 0);
    write_end = ::fdopen(ends[1], "w");
  }
  ~Pipe() {
    if (ends[0] >= 0) ::close(ends[0]);
    if (write_end != nullptr) std::fclose(write_end);
  }
  void close_reading_end() { ::close(std::exchange(ends[0], -1)); }
  int ends[2] = {-1, -1};
  std::FILE* write_end = nullptr;
};

// Either policy, either sink: a failed write is told once, through error() and the callback, and what
// follows is discarded without being counted.
TEST(LineWriter, AFailedWriteIsToldOnceAndWhatFollowsIsDiscarded) {
  std::signal(SIGPIPE, SIG_IGN);  // as vantrel-discover does: a reader that left is an EPIPE
  enum class To { full_disk, pipe_left_stdio, pipe_left_raw };
  struct Case {
    const char* what;
    To to;
    LinePolicy policy;
    int error;
    bool reader_left;  // told for a stdio stream only
  };
  const Case cases[] = {
      {"a full disk", To::full_disk, WaitForReader{}, ENOSPC, false},
      {"a reader that left", To::pipe_left_stdio, WaitForReader{}, EPIPE, true},
      {"a raw pipe whose reader left, dropping", To::pipe_left_raw, LineLimits{}, EPIPE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe pipe;
    std::FILE* full = c.to == To::full_disk ? std::fopen("/dev/full", "w") : nullptr;
    if (c.to == To::full_disk) {
      ASSERT_NE(full, nullptr);
    } else {
      pipe.close_reading_end();
    }
    const LineSink sink = c.to == To::full_disk         ? LineSink(full)
                          : c.to == To::pipe_left_stdio ? LineSink(pipe.write_end)
                                                        : LineSink(pipe.ends[1]);
    std::atomic<int> told{0};
    LineWriter::End end;
    {
      LineWriter writer(sink, c.policy);
      writer.on_failure([&told] { ++told; });
      writer.hand_over("10.0.0.1, Model: VX\n");
      end = writer.drain(kGrace);
      EXPECT_EQ(writer.hand_over("10.0.0.2, Model: VX\n"), 0u) << "after the failure: discarded";
      EXPECT_FALSE(writer.drain(kGrace).written());
      EXPECT_EQ(writer.dropped(), 0u);
      EXPECT_EQ(writer.error(), c.error);
      EXPECT_FALSE(writer.finish(1s));
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(end.error, c.error);
    EXPECT_EQ(end.reader_left, c.reader_left);
    EXPECT_FALSE(end.stalled);
    if (full != nullptr) std::fclose(full);
  }
}

// A reader that takes nothing holds up neither a sender that waits for room nor the end of the run, once
// the run is interrupted.
TEST(LineWriter, AnInterruptedRunStopsWaitingForAReaderThatTakesNothing) {
  Pipe pipe;
  std::atomic<bool> interrupted{false};
  constexpr std::size_t kMost = 256 * 1024;  // well below what stays unwritten once the pipe is full
  LineWriter writer(pipe.write_end, WaitForReader{kMost, [&interrupted] { return interrupted.load(); }});
  writer.hand_over(more_than_a_pipe_holds());
  std::this_thread::sleep_for(100ms);  // the writing thread is blocked in its write now
  std::atomic<bool> sent{false};
  std::thread sender([&] {  // past the limit: waits for the reader
    EXPECT_EQ(writer.hand_over("late 1\nlate 2\n"), 2u) << "given up once interrupted, and counted";
    sent = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(sent) << "a sender past the limit went on while the reader took nothing";
  interrupted = true;
  const auto asked = Clock::now();
  sender.join();
  EXPECT_LT(Clock::now() - asked, WaitForReader::kLook + 200ms);
  const LineWriter::End end = writer.drain(kGrace);
  EXPECT_TRUE(end.stalled);
  EXPECT_EQ(end.error, 0);
  EXPECT_LT(Clock::now() - asked, kGrace + 300ms);
  EXPECT_EQ(writer.hand_over("dropped\n"), 0u);  // returns at once: the writing was given up
  EXPECT_EQ(writer.dropped(), 2u);

  // The program ends without joining; here the reader wakes up, so that the writer can be joined.
  ::fcntl(pipe.ends[0], F_SETFL, O_NONBLOCK);
  std::thread reader([&pipe] {
    char buffer[65536];
    for (int idle = 0; idle < 50;) {
      if (::read(pipe.ends[0], buffer, sizeof buffer) > 0) {
        idle = 0;
      } else {
        ++idle;
        std::this_thread::sleep_for(10ms);
      }
    }
  });
  reader.join();
  EXPECT_TRUE(writer.finish(1s) == false) << "what was given up counts as unwritten";
}

// Everything arrives, in order: whether it all fits in the queue, or the sender has to wait for the reader
// again and again.
TEST(LineWriter, ASlowReaderStillGetsEverythingInOrder) {
  struct Case {
    const char* what;
    std::size_t most_bytes;
  };
  for (const Case c : {Case{"the queue holds it all", WaitForReader{}.most_bytes},
                       Case{"the sender waits for room", 16 * 1024}}) {
    SCOPED_TRACE(c.what);
    Pipe pipe;
    std::string got;
    std::thread reader([&] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(pipe.ends[0], buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(1ms);
      }
    });
    std::string sent;
    {
      LineWriter writer(pipe.write_end, WaitForReader{c.most_bytes, [] { return false; }});
      for (int i = 0; i < 2000; ++i) {
        std::string line = "line " + std::to_string(i) + " " + std::string(100, 'y') + "\n";
        sent += line;
        EXPECT_EQ(writer.hand_over(line), 0u);
        EXPECT_LE(writer.waiting(), c.most_bytes + line.size());
      }
      EXPECT_TRUE(writer.drain(kGrace).written());
      EXPECT_EQ(writer.waiting(), 0u);
      EXPECT_TRUE(writer.finish(1s));
    }
    std::fclose(std::exchange(pipe.write_end, nullptr));
    reader.join();
    EXPECT_EQ(got, sent);
  }
}

}  // namespace
