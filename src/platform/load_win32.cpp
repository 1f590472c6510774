// Reading a whole file on Windows, by its UTF-8 name.
#include <windows.h>

#include <string>

#include "files.h"

namespace platform {

namespace {

// A UTF-8 path for the W functions (the C runtime's narrow ones take the ANSI code page).
std::wstring wide_path(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring converted(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), converted.data(), size);
  return converted;
}

FileFailure failure(const char* step) {
  return {step, static_cast<int>(::GetLastError())};
}

}  // namespace

LoadedFile load_file(const std::string& path, std::size_t limit) {
  LoadedFile loaded;
  const HANDLE file = ::CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    loaded.failure = failure("open the file");
    return loaded;
  }
  for (;;) {
    char block[1 << 16];
    DWORD got = 0;
    if (!::ReadFile(file, block, sizeof block, &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;  // a pipe's writer closed it: its end
      loaded.failure = failure("read the file");
      break;
    }
    if (got == 0) break;
    if (loaded.bytes.size() + got > limit) {
      loaded.too_big = true;
      break;
    }
    loaded.bytes.append(block, got);
  }
  ::CloseHandle(file);
  if (loaded.failure || loaded.too_big) loaded.bytes.clear();
  return loaded;
}

}  // namespace platform
