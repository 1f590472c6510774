#include "vantrel/unblocked_output.h"

#include <algorithm>
#include <utility>

namespace diag {
namespace {

// 12345 → "12,345".
std::string with_thousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string notice(const std::string& program, std::uint64_t lines, const char* stream) {
  return program + ": " + with_thousands(lines) + (lines == 1 ? " line of " : " lines of ") + stream +
         " dropped: nobody reads it\n";
}

}  // namespace

UnblockedOutput::UnblockedOutput(std::string program, platform::RawFile out, platform::RawFile err,
                                 LineWriter::Limits limits)
    : program_(std::move(program)), out_(out, limits), err_(err, limits) {
  hand_lines_to(this);
}

UnblockedOutput::~UnblockedOutput() {
  hand_lines_to(nullptr);
  {
    LineGuard line;  // a thread's last pieces are in, and no notice crosses another
    for (const Stream stream : {Stream::out, Stream::err}) {
      std::string& rest = unfinished_[static_cast<int>(stream)];
      if (!rest.empty()) (stream == Stream::out ? out_ : err_).hand_over(rest);
    }
    const DroppedLines now = dropped();
    if (now.out != noticed_.out || now.err != noticed_.err) give_notice();
  }
  // One wait for both: the stream that is read is written at once, a stalled one waits for nothing more.
  const auto end = std::chrono::steady_clock::now() + kEndWait;
  out_.finish(kEndWait);
  err_.finish(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         end - std::chrono::steady_clock::now())));
}

DroppedLines UnblockedOutput::dropped() const {
  return {out_.dropped(), err_.dropped()};
}

void UnblockedOutput::take(Stream stream, std::string_view text) {
  std::string& line = unfinished_[static_cast<int>(stream)];
  platform::append_as_text(line, text);
  const std::size_t whole = line.rfind('\n');
  if (whole == std::string::npos) return;
  LineWriter& writer = stream == Stream::out ? out_ : err_;
  std::size_t dropped = 0;
  if (whole + 1 == line.size()) {
    dropped = writer.hand_over(line);
    line.clear();
  } else {
    dropped = writer.hand_over(std::string_view(line).substr(0, whole + 1));
    line.erase(0, whole + 1);
  }
  if (dropped > 0) note_drops();
}

// A notice when drops begin, and at most every kNoticeEvery while they go on: never one per line.
void UnblockedOutput::note_drops() {
  const auto now = std::chrono::steady_clock::now();
  if (last_notice_ != std::chrono::steady_clock::time_point{} && now - last_notice_ < kNoticeEvery) return;
  last_notice_ = now;
  give_notice();
}

// The notices go to standard error without a notice of their own: one dropped there is only counted.
void UnblockedOutput::give_notice() {
  const DroppedLines now = dropped();
  std::string text;
  if (now.out != noticed_.out) text += notice(program_, now.out, "standard output");
  if (now.err != noticed_.err) text += notice(program_, now.err, "standard error");
  noticed_ = now;
  std::string lines;
  platform::append_as_text(lines, text);
  err_.hand_over(lines);
}

}  // namespace diag
