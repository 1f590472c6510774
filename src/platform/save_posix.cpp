// Saving a file over another on POSIX: a new file beside it, flushed, renamed over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "files.h"

namespace platform {

namespace {

// A name already taken is passed over this many times before giving up: only a folder where someone
// keeps planting names gets that far.
constexpr int kNameTries = 100;

FileFailure failure(const char* step, int code = errno) {
  return {step, code};
}

// The file that will be replaced, once the link it may be has been followed.
struct Target {
  std::string path;  // where the new file goes: a link is replaced by what it names, never by a file
  bool exists = false;
  struct stat status {};
};

std::optional<FileFailure> resolve_link(Target& target) {
  char resolved[PATH_MAX];
  if (::realpath(target.path.c_str(), resolved) == nullptr) return failure("follow the link to its file");
  target.path = resolved;
  if (::stat(target.path.c_str(), &target.status) != 0) return failure("look at the file the link names");
  return std::nullopt;
}

// Read-only by its mode, or to us: root may write anything, but a mode without any write permission
// says that the owner wants it kept as it is.
bool read_only(const Target& target) {
  if ((target.status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(target.path.c_str(), W_OK) != 0;
}

std::optional<FileFailure> look_at(Target& target) {
  if (::lstat(target.path.c_str(), &target.status) != 0) {
    if (errno == ENOENT) return std::nullopt;  // a new file
    return failure("look at the file");
  }
  target.exists = true;
  if (S_ISLNK(target.status.st_mode)) {
    if (const auto failed = resolve_link(target)) return failed;
  }
  if (S_ISDIR(target.status.st_mode)) return failure("replace a folder", EISDIR);
  if (!S_ISREG(target.status.st_mode)) return failure("replace something that is not a plain file", EINVAL);
  if (read_only(target)) return failure("replace a read-only file", EACCES);
  return std::nullopt;
}

// The new file, created exclusively: O_EXCL fails on any name that is there, a link included, so
// nothing planted under the name is ever written through. 0666 less the umask: the user's defaults.
int create_beside(const std::string& target, const std::function<std::string()>& next_suffix,
                  std::string& created) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    created = target + next_suffix();
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno: EEXIST
}

// The replaced file's owner and group where the system lets us (root, or a group of ours), then its
// mode; a change of owner would clear set-id bits, so the mode comes last.
std::optional<FileFailure> take_permissions(int fd, const struct stat& replaced) {
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  if (::fchmod(fd, replaced.st_mode & 07777) != 0)
    return failure("give the new file the old one's permissions");
  return std::nullopt;
}

std::optional<FileFailure> write_all(int fd, const std::string& contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t wrote = ::write(fd, contents.data() + done, contents.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return failure("write the new file");
    done += static_cast<std::size_t>(wrote);
  }
  return std::nullopt;
}

// Fills the new file and puts it on the disk; the descriptor is closed whatever happens.
std::optional<FileFailure> fill(int fd, const Target& target, const std::string& contents) {
  std::optional<FileFailure> failed;
  if (target.exists) failed = take_permissions(fd, target.status);
  if (!failed) failed = write_all(fd, contents);
  if (!failed && ::fsync(fd) != 0) failed = failure("flush the new file to the disk");
  if (::close(fd) != 0 && !failed) failed = failure("close the new file");
  return failed;
}

// The folder's entry for the renamed file reaches the disk too. The file is in place by now: a folder
// that cannot be flushed (some file systems refuse) does not undo the save.
void flush_folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<FileFailure> save_replacing(const std::string& target_path, const std::string& contents,
                                          const std::function<std::string()>& next_suffix) {
  Target target{target_path};
  if (const auto failed = look_at(target)) return failed;
  std::string temporary;
  const int fd = create_beside(target.path, next_suffix, temporary);
  if (fd < 0) return failure("create the new file beside it");
  std::optional<FileFailure> failed = fill(fd, target, contents);
  if (!failed && ::rename(temporary.c_str(), target.path.c_str()) != 0)
    failed = failure("put the new file in its place");
  if (failed) {
    ::unlink(temporary.c_str());
    return failed;
  }
  flush_folder(target.path);
  return std::nullopt;
}

}  // namespace platform
