// The window programs' diagnostics: written by threads of their own, so that a stream nobody reads
// stops neither the GUI thread nor the receiving thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "raw_file.h"
#include "vantrel/diagnostics.h"
#include "vantrel/line_writer.h"

namespace diag {

// Lines that a stream did not take in time, dropped whole.
struct DroppedLines {
  std::uint64_t out = 0;
  std::uint64_t err = 0;
};

// While one lives, print() hands each whole line to a writer thread of its stream (LineWriter) instead
// of writing it: the window's GUI thread and receiving thread print, and a standard output nobody reads
// must not stop them. A stalled stream drops lines instead (LineWriter::Limits); standard error says how many
// ("<program>: 1,234 lines of standard output dropped: nobody reads it") when they begin and then at most
// every kNoticeEvery while more go, and once more at the end. vantrel-discover makes none: its lines keep
// their order with its output and none is lost.
//
// Made by main before any other thread prints and ended after they all have stopped; one at a time.
class UnblockedOutput {
 public:
  static constexpr std::chrono::seconds kNoticeEvery{10};
  // How long the end waits for lines still queued: a stream that is read takes them in far less, and a
  // stalled one must not keep the process from ending.
  static constexpr std::chrono::milliseconds kEndWait{500};

  explicit UnblockedOutput(std::string program,
                           platform::RawFile out = platform::standard_file(platform::StandardFile::out),
                           platform::RawFile err = platform::standard_file(platform::StandardFile::err),
                           LineWriter::Limits limits = {});
  ~UnblockedOutput();
  UnblockedOutput(const UnblockedOutput&) = delete;
  UnblockedOutput& operator=(const UnblockedOutput&) = delete;

  DroppedLines dropped() const;

  // print()'s step, with the line lock held: `text` joins the stream's unfinished line, its line ends
  // those of the platform's text streams (as stdio wrote them), and what is whole goes to the writer.
  void take(Stream stream, std::string_view text);

 private:
  void note_drops();
  void give_notice();

  const std::string program_;
  // Guarded by the line lock (LineGuard's): the pieces of each stream's line still without its newline,
  // and the notices.
  std::string unfinished_[2];
  LineWriter out_;  // null file: no writer thread, lines discarded as with a closed stdio stream
  LineWriter err_;
  DroppedLines noticed_;
  std::chrono::steady_clock::time_point last_notice_{};
};

}  // namespace diag
