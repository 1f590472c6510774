#include "listener.h"

#include <chrono>

#include "app_state.h"
#include "device_lines.h"
#include "interface_walk.h"
#include "reply_mailbox.h"
#include "status_line.h"
#include "vantrel/diagnostics.h"
#include "vantrel/protocol.h"

namespace {

// With a wake socket, a stop is noticed at once; this long a wait keeps an idle listener almost asleep.
constexpr int kIdleWaitMs = 1000;

// Set-up up to the first probes, under the endpoint's lock so that a Refresh meanwhile waits for it.
SetupNews set_up_endpoint() {
  SetupNews news;
  std::lock_guard lock(endpoint_mutex);
  news.failure = endpoint.open();
  if (news.failure) {
    news.walk.port_warning = port_warning_now();  // often why the port could not be had
    return news;
  }
  news.receive_buffer = endpoint.receive_buffer();
  news.walk = walk_interfaces();
  return news;
}

}  // namespace

int run_thread(const SightingSink& deliver, const std::function<void(SetupNews&&)>& tell,
               const std::function<void(const ReceiveCounts&)>& watch_losses) {
  SetupNews news = set_up_endpoint();
  const bool started = !news.failure;
  tell(std::move(news));
  if (!started) return -1;
  auto* buffer = static_cast<char*>(platform::heap_alloc_zeroed(protocol::kMaxReplySize));
  if (buffer == nullptr) {
    diag::print(diag::Stream::err, "HeapAlloc() failed with error code %lu\n", platform::last_system_error());
    return -1;
  }
  ReceiveLimits limits;
  if (listener_wake[0] != INVALID_SOCKET) {
    limits.wake = listener_wake[0];
    limits.longest_wait_ms = kIdleWaitMs;
  }
  {
    // The socket is opened before and closed after this loop, by the set-up and the shutdown: it is
    // read here without the endpoint's lock.
    ReplyReceiver receiver(endpoint.socket(), buffer, limits);
    receiver.watch_losses(watch_losses);
    receiver.run(listener_stop, deliver);
  }
  platform::heap_free(buffer);
  return 0;
}

namespace {
// Replies are listed in slices, and slices follow one another for up to kPassBudget before the event loop
// gets its turn. The budget keeps the window responsive; it is a time, not a count, because every pass
// ends in a repaint, and the list view lays out all its rows again on a repaint after rows came: with
// a fixed count a burst of 100,000 cost 200 layouts of up to 100,000 rows.
constexpr std::size_t kRepliesPerSlice = 500;
constexpr std::chrono::milliseconds kPassBudget{20};

// GUI thread: the totals of what the listener and the window could not list.
Losses losses;

// Lists one slice of the waiting replies; true while more wait.
bool show_slice() {
  ReplyMailbox::Slice slice = mailbox.take(kRepliesPerSlice);
  if (slice.setup) {
    list.set_interfaces(slice.setup->walk.host);
    status_after_setup(*slice.setup);
  }
  bool lost = false;
  if (slice.counts) {
    losses.received = *slice.counts;
    lost = true;
  }
  if (slice.dropped > 0) {
    diag::print(diag::Stream::err, "dropped %zu replies: the window could not keep up\n", slice.dropped);
    losses.behind += slice.dropped;
    lost = true;
  }
  if (const std::size_t refused = show_new_device_lines(std::move(slice.replies)); refused > 0) {
    losses.list_full += refused;
    lost = true;
  }
  if (lost) status_losses(losses);
  status_devices_changed(list.size(), list.flagged());
  return slice.more;
}

}  // namespace

bool show_waiting_replies() {
  const auto start = std::chrono::steady_clock::now();
  bool more = show_slice();
  while (more && std::chrono::steady_clock::now() - start < kPassBudget) more = show_slice();
  return more;
}

namespace {
// GUI thread: whether start_listener_thread started the socket library for the wake pair (Winsock must be
// up before any socket is made; the listener's own start comes later, on its thread).
bool wake_library_started = false;
}  // namespace

std::thread start_listener_thread(std::function<void()> wake_gui_thread) {
  listener_stop = false;
  losses = {};
  status_reset();
  wake_library_started = platform::socket_library_start() == 0;
  if (!platform::open_wake_pair(listener_wake)) listener_wake[0] = listener_wake[1] = INVALID_SOCKET;
  return std::thread([wake = std::move(wake_gui_thread)] {
    // The list, its control and the status line belong to the GUI thread: everything travels there
    // through the mailbox.
    run_thread(
        [&wake](SightingBatch&& batch) {
          if (mailbox.post(std::move(batch))) wake();
        },
        [&wake](SetupNews&& news) {
          if (mailbox.post(std::move(news))) wake();
        },
        [&wake](const ReceiveCounts& counts) {
          if (mailbox.post(counts)) wake();
        });
  });
}

void stop_listener_and_release(std::thread& listener) {
  listener_stop = true;
  if (listener_wake[1] != INVALID_SOCKET) platform::send_wake(listener_wake[1]);
  if (listener.joinable()) listener.join();
  for (SOCKET& end : listener_wake) {
    platform::close_socket(end);
    end = INVALID_SOCKET;
  }
  if (wake_library_started) platform::socket_library_stop();
  wake_library_started = false;
  mailbox.take(ReplyMailbox::kMaxWaiting);  // nobody will show what is still waiting
  std::lock_guard lock(endpoint_mutex);
  endpoint.close();  // releases the group, closes the socket, ends the socket library
}
