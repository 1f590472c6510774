/*
 * On Windows the body runs on a plain std::thread, with no signal mask to set.
 */
#include "threads.h"

namespace platform {

std::thread start_thread(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace platform
