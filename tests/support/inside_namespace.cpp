/*
 * Switches the calling thread's network namespace to /run/netns/<ns> and, only if that worked,
 * back to the namespace saved at construction.
 */
#include "inside_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace testbed {

InsideNamespace::InsideNamespace(const std::string& ns) {
  // Opened before setns, because afterwards this path names the new namespace.
  original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int target = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  ok_ = original_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
  if (target >= 0) ::close(target);
}

InsideNamespace::~InsideNamespace() {
  if (original_ < 0) return;
  if (ok_) ::setns(original_, CLONE_NEWNET);
  ::close(original_);
}

}  // namespace testbed
