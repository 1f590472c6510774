// Saving and loading whole files, each platform's way; the failing step and the system's code when not.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The step of a file operation that failed, in words ("create the new file"), and the system's code
// for it (errno; GetLastError() on Windows).
struct FileFailure {
  const char* step = nullptr;
  int code = 0;
};

// Writes `contents` to `target` (UTF-8) the way a careful editor saves, so that the old file stays whole
// until the new one is complete and on disk:
// - the new contents go into a file created new and exclusively beside the target, named `target` +
//   `next_suffix()`; a name already taken (by anything, a symbolic link too) is never opened, the next
//   suffix is tried instead;
// - it takes the permissions of the file it replaces (POSIX: its mode, and its owner and group where
//   the system lets us; Windows: its hidden, system and archive flags, and ReplaceFileW keeps its access
//   rights), or the user's defaults for a new one (POSIX: 0666 less the umask; Windows: the folder's);
// - it is flushed to the disk, then put in the target's place in one step (a reader sees the old file
//   or the new one), and on POSIX the folder's entry is flushed too.
// A target that is a symbolic link keeps the link: the file it names is replaced, beside that file. A
// link to nothing, a read-only file and anything but a plain file are refused, and nothing is written.
// On any failure the new file is removed and the old one is left as it was.
std::optional<FileFailure> save_replacing(const std::string& target, const std::string& contents,
                                          const std::function<std::string()>& next_suffix);

// A whole file read into memory, or why not: the failing step and the system's code, or `too_big` when
// it holds more than the limit given (nothing is read then).
struct LoadedFile {
  std::string bytes;
  std::optional<FileFailure> failure;
  bool too_big = false;
};

// Reads the plain file `path` (UTF-8) whole, if it holds at most `limit` bytes.
LoadedFile load_file(const std::string& path, std::size_t limit);

}  // namespace platform
