// Diagnostic lines of the discovery core. They go to standard output and standard error by default; a
// program that prints data on standard output sends them elsewhere, or nowhere, without changing a word.
#pragma once

#include <cstdio>
#include <mutex>

#include "platform.h"

namespace diag {

enum class Stream { out, err };

// Where each stream's lines go; null discards them. Call before other threads print.
void set_streams(std::FILE* out, std::FILE* err);

// False when the stream's lines are discarded: a line that costs work to compose need not be composed.
bool printing(Stream stream);

// printf-style line (or piece of one) on the chosen stream: flushed at once, or, while an
// UnblockedOutput lives, handed to its writer once the line is whole (unblocked_output.h).
void print(Stream stream, const char* format, ...) PLATFORM_PRINTF_FORMAT(2, 3);

// Lines that show an address are printed in pieces (lead-in, address, newline). Holding a LineGuard keeps
// another thread's lines from landing between the pieces.
class LineGuard {
 public:
  LineGuard();

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

class UnblockedOutput;

// Where print() hands its lines instead of stdio: UnblockedOutput's own call, as it begins and ends (null:
// stdio again). Takes the line lock.
void hand_lines_to(UnblockedOutput* output);

}  // namespace diag
