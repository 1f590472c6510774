// The process and its surroundings: standard streams and broken pipes, pages and the heap, sleeping, the
// local time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>

// Lets the compiler check printf-style formats of our own diagnostic functions.
// On MinGW the C99 printf of its own runtime is used (%zu, %lld), so formats are checked against that.
#if defined(__MINGW32__)
#define PLATFORM_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#elif defined(__GNUC__)
#define PLATFORM_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define PLATFORM_PRINTF_FORMAT(fmt_index, first_arg)
#endif

namespace platform {

// True when the stream goes to a terminal, where bytes from the network must not reach unescaped.
bool is_terminal(std::FILE* file);

// A write to a pipe whose reader left fails with EPIPE instead of ending the process by SIGPIPE, so that
// the program ends in order and says so by its exit status. Nothing to do on Windows, which has no SIGPIPE.
void report_broken_pipe_as_error();

// Whether a stream write that just failed with `error` (errno) failed because the reader of the pipe left.
// Windows' C runtime says so in its own ways (EPIPE, or EINVAL with the system's code for a closed pipe):
// call at once, on the thread whose write failed.
bool write_failed_as_reader_left(int error);

// Writes the stream's bytes as given. Windows' text-mode streams turn every LF into CR LF, which would
// double the CR of a CSV record and change the LFs inside its quoted cells; POSIX streams never do.
void write_bytes_as_given(std::FILE* file);

// Pages of their own from the system, returned to it by release_pages (a heap may keep freed blocks):
// the receive path's backlog in a burst. Null when the system has none to give.
void* take_pages(std::size_t bytes);
void release_pages(void* pages, std::size_t bytes);

// Zero-filled block from the process heap, or null (last_system_error() then says why). Release with
// heap_free.
void* heap_alloc_zeroed(std::size_t size);
void heap_free(void* block);

void sleep_ms(unsigned milliseconds);

// `when` in the local time zone; safe on any thread.
std::tm local_time(std::time_t when);

}  // namespace platform
