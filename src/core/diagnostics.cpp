/*
 * Sends the program's diagnostic lines to two C streams, or, once an UnblockedOutput has been
 * handed over, passes them to it as formatted text. Setting a stream to null silences it. One
 * recursive mutex keeps lines whole: print takes it for each call, and a LineGuard holds it across
 * several prints so their pieces stay together.
 */
#include "vantrel/diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <string>

#include "vantrel/unblocked_output.h"

namespace diag {
namespace {

std::atomic<std::FILE*> out_stream{stdout};
std::atomic<std::FILE*> err_stream{stderr};
std::atomic<UnblockedOutput*> unblocked{nullptr};  // the one living, if any; its owner is main

// Recursive because print locks it again on a thread whose LineGuard already holds it.
std::recursive_mutex& line_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::FILE* target_of(Stream stream) {
  return stream == Stream::out ? out_stream.load() : err_stream.load();
}

// print()'s format, checked where print() is called.
std::string formatted(const char* format, va_list args) PLATFORM_PRINTF_FORMAT(1, 0);

std::string formatted(const char* format, va_list args) {
  char line[512];
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(line, sizeof line, format, args);
  std::string text;
  if (size < 0) {
    va_end(again);
    return text;
  }
  // When the text is longer than the 512-byte buffer, vsnprintf still returned the full length. A
  // second pass with the unconsumed copy of the arguments fills a string one byte longer, and the
  // terminator is then popped off.
  if (static_cast<std::size_t>(size) < sizeof line) {
    text.assign(line, static_cast<std::size_t>(size));
  } else {
    text.resize(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
  }
  va_end(again);
  return text;
}

}  // namespace

void set_streams(std::FILE* out, std::FILE* err) {
  out_stream = out;
  err_stream = err;
}

bool printing(Stream stream) {
  return target_of(stream) != nullptr;
}

void print(Stream stream, const char* format, ...) {
  std::FILE* target = target_of(stream);
  if (target == nullptr) return;
  std::lock_guard lock(line_mutex());
  va_list args;
  va_start(args, format);
  if (UnblockedOutput* output = unblocked.load()) {
    output->take(stream, formatted(format, args));
  } else {
    std::vfprintf(target, format, args);
    std::fflush(target);
  }
  va_end(args);
}

LineGuard::LineGuard() : lock_(line_mutex()) {}

void hand_lines_to(UnblockedOutput* output) {
  std::lock_guard lock(line_mutex());
  unblocked = output;
}

}  // namespace diag
