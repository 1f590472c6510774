// Files written without stdio: the window's standard output and error, which a writer thread writes
// directly, so that a stream nobody reads can stall only that thread, and process exit's flush of stdio
// never waits on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

#ifdef _WIN32
using RawFile = void*;  // a HANDLE
#else
using RawFile = int;  // a file descriptor
#endif

// The process's standard input, output or error; no_raw_file() when it has none (a Windows GUI
// program started without handles, a POSIX program started with the descriptor closed).
enum class StandardFile { in, out, err };
RawFile standard_file(StandardFile which);
RawFile no_raw_file();

// The line end of the platform's text streams: what stdio's text mode writes for '\n'. Raw writes take
// the place of stdio's, so the lines keep their bytes.
#ifdef _WIN32
inline constexpr std::string_view kTextLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextLineEnd = "\n";
#endif

// Appends `text` to `to` with each '\n' as kTextLineEnd.
inline void append_as_text(std::string& to, std::string_view text) {
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    to.append(text.substr(0, end)).append(kTextLineEnd);
    text.remove_prefix(end + 1);
  }
  to.append(text);
}

// What one write did: the bytes the file took, or the platform's error code (errno, GetLastError()).
struct RawWrite {
  std::size_t written = 0;
  int error = 0;  // 0: no error
};

// Writes up to `size` bytes, waiting until the file takes at least one: on a pipe nobody reads, for as
// long as nobody reads it. A signal's interruption is retried. A non-blocking descriptor is waited on.
RawWrite write_raw(RawFile file, const char* data, std::size_t size);

// A write on this thread to a pipe whose reader has gone fails with the platform's code instead of
// ending the process (POSIX: SIGPIPE is blocked on the calling thread; nothing to do on Windows).
void quiet_broken_pipes_on_this_thread();

// An anonymous pipe: ends[0] reads, ends[1] writes. False on failure.
bool open_pipe(RawFile (&ends)[2]);
void close_raw(RawFile file);

// Reads what is there, waiting for at least one byte. Bytes read; 0 at the end; -1 on an error.
long read_raw(RawFile file, char* data, std::size_t size);

}  // namespace platform
