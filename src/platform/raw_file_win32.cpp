/*
 * The Windows side of the raw files: the standard streams are the handles from GetStdHandle, pipes
 * come from CreatePipe, and each read or write is one ReadFile or WriteFile call capped at INT_MAX
 * bytes.
 */
#include <windows.h>

#include <algorithm>
#include <climits>

#include "raw_file.h"

namespace platform {

RawFile standard_file(StandardFile which) {
  const DWORD id = which == StandardFile::in    ? STD_INPUT_HANDLE
                   : which == StandardFile::out ? STD_OUTPUT_HANDLE
                                                : STD_ERROR_HANDLE;
  const HANDLE handle = GetStdHandle(id);
  // Only INVALID_HANDLE_VALUE needs mapping, since a missing handle is already null.
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

RawFile no_raw_file() {
  return nullptr;
}

// Anonymous pipes are synchronous: WriteFile waits until the reader has made room.
RawWrite write_raw(RawFile file, const char* data, std::size_t size) {
  DWORD written = 0;
  // A larger size is cut to INT_MAX, and the caller sends the rest after `written`.
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
  if (!WriteFile(static_cast<HANDLE>(file), data, chunk, &written, nullptr)) {
    return {0, static_cast<int>(GetLastError())};
  }
  return {written, 0};
}

void quiet_broken_pipes_on_this_thread() {}

bool open_pipe(RawFile (&ends)[2]) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return false;
  ends[0] = read_end;
  ends[1] = write_end;
  return true;
}

void close_raw(RawFile file) {
  if (file != nullptr) CloseHandle(static_cast<HANDLE>(file));
}

long read_raw(RawFile file, char* data, std::size_t size) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
  if (ReadFile(static_cast<HANDLE>(file), data, chunk, &got, nullptr)) return static_cast<long>(got);
  // A pipe whose write end is closed reports ERROR_BROKEN_PIPE, which is turned into 0, the end,
  // as POSIX read gives.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

}  // namespace platform
