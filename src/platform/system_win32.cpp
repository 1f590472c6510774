// The process's surroundings on Windows: the C runtime's streams and pipes, pages, the process heap,
// sleeping, the local time.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "system.h"

namespace platform {

bool is_terminal(std::FILE* file) {
  return ::_isatty(::_fileno(file)) != 0;
}

void report_broken_pipe_as_error() {}

bool write_failed_as_reader_left(int error) {
  const unsigned long system_error = _doserrno;  // the runtime's copy of the failed call's code
  return error == EPIPE || system_error == ERROR_BROKEN_PIPE || system_error == ERROR_NO_DATA ||
         system_error == ERROR_PIPE_NOT_CONNECTED;
}

void write_bytes_as_given(std::FILE* file) {
  std::fflush(file);
  ::_setmode(::_fileno(file), _O_BINARY);
}

void* take_pages(std::size_t bytes) {
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_pages(void* pages, std::size_t) {
  if (pages != nullptr) ::VirtualFree(pages, 0, MEM_RELEASE);
}

void* heap_alloc_zeroed(std::size_t size) {
  return ::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}
void heap_free(void* block) {
  if (block != nullptr) ::HeapFree(::GetProcessHeap(), 0, block);
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  ::localtime_s(&local, &when);
  return local;
}

void sleep_ms(unsigned milliseconds) {
  ::Sleep(milliseconds);
}

}  // namespace platform
