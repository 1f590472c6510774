// The process's surroundings on POSIX: terminals, SIGPIPE, pages, the heap, sleeping, the local time.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "system.h"

namespace platform {

bool is_terminal(std::FILE* file) {
  return ::isatty(::fileno(file)) != 0;
}

void report_broken_pipe_as_error() {
  // With SIGPIPE ignored, a write to a pipe whose reader left returns EPIPE instead of ending the
  // process; the setting holds for every thread of the process.
  std::signal(SIGPIPE, SIG_IGN);
}

bool write_failed_as_reader_left(int error) {
  return error == EPIPE;
}

void write_bytes_as_given(std::FILE*) {}

void* take_pages(std::size_t bytes) {
  // MAP_ANONYMOUS with fd -1 gives zero-filled pages backed by no file; mmap fails with
  // MAP_FAILED, not null, so it is turned into the null the header promises.
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void release_pages(void* pages, std::size_t bytes) {
  // munmap takes the same length the pages were taken with.
  if (pages != nullptr) ::munmap(pages, bytes);
}

void* heap_alloc_zeroed(std::size_t size) {
  return std::calloc(1, size);
}
void heap_free(void* block) {
  std::free(block);
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local;
}

void sleep_ms(unsigned milliseconds) {
  // For example, 2500 ms becomes 2 s and 500,000,000 ns.
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts it, nanosleep writes the time still left back into ts, so the loop
  // sleeps only the rest; any other error ends the wait.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
