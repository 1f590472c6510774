// Reading a whole file on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files.h"

namespace platform {

LoadedFile load_file(const std::string& path, std::size_t limit) {
  LoadedFile loaded;
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    loaded.failure = FileFailure{"open the file", errno};
    return loaded;
  }
  struct stat status {};
  if (::fstat(file, &status) != 0) {
    loaded.failure = FileFailure{"look at the file", errno};
  } else if (S_ISDIR(status.st_mode)) {
    loaded.failure = FileFailure{"read the file", EISDIR};
  } else if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > limit) {
    loaded.too_big = true;
  } else {
    // A pipe or a file that grows while read has no size to trust: read until the end or past the limit.
    char block[1 << 16];
    for (;;) {
      const ssize_t got = ::read(file, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        loaded.failure = FileFailure{"read the file", errno};
        break;
      }
      if (got == 0) break;
      if (loaded.bytes.size() + static_cast<std::size_t>(got) > limit) {
        loaded.too_big = true;
        break;
      }
      loaded.bytes.append(block, static_cast<std::size_t>(got));
    }
  }
  ::close(file);
  if (loaded.failure || loaded.too_big) loaded.bytes.clear();
  return loaded;
}

}  // namespace platform
