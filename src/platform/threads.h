// Threads of our own. Ctrl-C and SIGTERM never land on them: on POSIX the kernel hands a process's
// signal to any thread that does not block it, and a handler that runs on a helper thread may run beside
// the owner handing its target over, or (under ThreadSanitizer, which holds a handler back until the
// thread next calls into the C library) not at all when that thread ends first.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// Starts `body` on a new thread that blocks SIGINT and SIGTERM, so that they land on a thread of the
// program's own making that waits for them. Windows runs a console handler on a thread of its own: there
// this is std::thread.
std::thread start_thread(std::function<void()> body);

}  // namespace platform
