// Saving a file over another on Windows: a new file beside it, flushed, then ReplaceFileW (which keeps
// the replaced file's attributes and access rights), or a move for a file that is new.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files.h"

namespace platform {

namespace {

// A name already taken is passed over this many times before giving up: only a folder where someone
// keeps planting names gets that far.
constexpr int kNameTries = 100;

FileFailure failure(const char* step, DWORD code = ::GetLastError()) {
  return {step, static_cast<int>(code)};
}

// A UTF-8 path for the W functions (the C runtime's narrow ones take the ANSI code page).
std::wstring wide(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring converted(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), converted.data(), size);
  return converted;
}

// The file that will be replaced, once the link it may be has been followed.
struct Target {
  std::wstring path;
  bool exists = false;
  DWORD attributes = 0;  // when it exists
};

// The final path of the file a link names (GetFinalPathNameByHandleW: "\\?\C:\...").
std::optional<FileFailure> resolve_link(Target& target) {
  HANDLE file = ::CreateFileW(target.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failure("follow the link to its file");
  std::vector<wchar_t> path(32768);
  const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (length == 0 || length >= path.size()) return failure("follow the link to its file", error);
  target.path.assign(path.data(), length);
  return std::nullopt;
}

std::optional<FileFailure> look_at(Target& target) {
  DWORD attributes = ::GetFileAttributesW(target.path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;  // a new file
    return failure("look at the file", error);
  }
  target.exists = true;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (const auto failed = resolve_link(target)) return failed;
    attributes = ::GetFileAttributesW(target.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure("look at the file the link names");
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return failure("replace a folder", ERROR_ACCESS_DENIED);
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return failure("replace a read-only file", ERROR_ACCESS_DENIED);
  target.attributes = attributes;
  return std::nullopt;
}

// The new file, created exclusively: CREATE_NEW fails on any name that is there, a link included.
HANDLE create_beside(const std::wstring& target, const std::function<std::string()>& next_suffix,
                     std::wstring& created) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    created = target + wide(next_suffix());
    HANDLE file =
        ::CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;  // GetLastError(): the name taken
}

std::optional<FileFailure> write_all(HANDLE file, const std::string& contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    const std::size_t chunk = std::min<std::size_t>(contents.size() - done, 1u << 30);
    DWORD wrote = 0;
    if (!::WriteFile(file, contents.data() + done, static_cast<DWORD>(chunk), &wrote, nullptr))
      return failure("write the new file");
    done += wrote;
  }
  return std::nullopt;
}

// Fills the new file and puts it on the disk; the handle is closed whatever happens.
std::optional<FileFailure> fill(HANDLE file, const std::string& contents) {
  std::optional<FileFailure> failed = write_all(file, contents);
  if (!failed && !::FlushFileBuffers(file)) failed = failure("flush the new file to the disk");
  if (!::CloseHandle(file) && !failed) failed = failure("close the new file");
  return failed;
}

// ReplaceFileW for a file that is there: it keeps the old file's attributes and access rights. The two
// "could not move the replacement" errors mean that the old file has left its name already: the new one
// is moved in then, so that the target is not left missing.
std::optional<FileFailure> put_in_place(const Target& target, const std::wstring& temporary) {
  if (!target.exists) {
    if (::MoveFileExW(temporary.c_str(), target.path.c_str(), MOVEFILE_WRITE_THROUGH)) return std::nullopt;
    return failure("put the new file in its place");
  }
  // Hidden, system, archive and the like: ReplaceFileW keeps rights and times, the flags are given here.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if ((target.attributes & kKept) != 0 && !::SetFileAttributesW(temporary.c_str(), target.attributes & kKept))
    return failure("give the new file the old one's attributes");
  if (::ReplaceFileW(target.path.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr))
    return std::nullopt;
  const DWORD error = ::GetLastError();
  if ((error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) &&
      ::MoveFileExW(temporary.c_str(), target.path.c_str(), MOVEFILE_WRITE_THROUGH))
    return std::nullopt;
  return failure("put the new file in its place", error);
}

}  // namespace

std::optional<FileFailure> save_replacing(const std::string& target_path, const std::string& contents,
                                          const std::function<std::string()>& next_suffix) {
  Target target{wide(target_path)};
  if (const auto failed = look_at(target)) return failed;
  std::wstring temporary;
  HANDLE file = create_beside(target.path, next_suffix, temporary);
  if (file == INVALID_HANDLE_VALUE) return failure("create the new file beside it");
  std::optional<FileFailure> failed = fill(file, contents);
  if (!failed) failed = put_in_place(target, temporary);
  if (failed) ::DeleteFileW(temporary.c_str());
  return failed;
}

}  // namespace platform
