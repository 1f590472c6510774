// Standard output's writer: a reader that fails, leaves or stops reading never hangs the run and never
// goes unsaid.
#include "stream_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace {

using discover::StreamWriter;
using discover::WriteEnd;
using namespace std::chrono_literals;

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

TEST(StreamWriter, AFailedWriteIsToldOnceAndWhatFollowsIsDropped) {
  std::signal(SIGPIPE, SIG_IGN);  // as the program does: a reader that left is an EPIPE
  struct Case {
    const char* what;
    bool full_disk;  // else a pipe whose reader left
  };
  for (const Case c : {Case{"a full disk", true}, Case{"a reader that left", false}}) {
    SCOPED_TRACE(c.what);
    Pipe pipe;
    std::FILE* out = c.full_disk ? std::fopen("/dev/full", "w") : pipe.write_end;
    ASSERT_NE(out, nullptr);
    if (!c.full_disk) pipe.close_reading_end();
    std::atomic<int> told{0};
    WriteEnd end;
    {
      StreamWriter writer(out, {});
      writer.on_failure([&told] { ++told; });
      writer.send("10.0.0.1, Model: VX\n");
      end = writer.drain();
      writer.send("10.0.0.2, Model: VX\n");  // after the failure: dropped, not told again
      EXPECT_FALSE(writer.drain().written());
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(end.reader_left, !c.full_disk);
    EXPECT_EQ(end.error, c.full_disk ? ENOSPC : 0);
    EXPECT_FALSE(end.stalled);
    if (c.full_disk) std::fclose(out);
  }
}

TEST(StreamWriter, AnInterruptedRunStopsWaitingForAReaderThatTakesNothing) {
  Pipe pipe;
  std::atomic<bool> interrupted{false};
  StreamWriter writer(pipe.write_end, [&interrupted] { return interrupted.load(); });
  writer.send(more_than_a_pipe_holds());
  std::this_thread::sleep_for(100ms);  // the writing thread is blocked in its write now
  interrupted = true;
  const auto asked = std::chrono::steady_clock::now();
  const WriteEnd end = writer.drain();
  EXPECT_TRUE(end.stalled);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, StreamWriter::kGraceAfterInterrupt + 300ms);
  writer.send("dropped\n");  // returns at once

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
}

TEST(StreamWriter, ASlowReaderStillGetsEverythingInOrder) {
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
    StreamWriter writer(pipe.write_end, [] { return false; });
    for (int i = 0; i < 2000; ++i) {
      std::string line = "line " + std::to_string(i) + " " + std::string(100, 'y') + "\n";
      sent += line;
      writer.send(std::move(line));
    }
    EXPECT_TRUE(writer.drain().written());
  }
  std::fclose(std::exchange(pipe.write_end, nullptr));
  reader.join();
  EXPECT_EQ(got, sent);
}

}  // namespace
