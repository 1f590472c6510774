// The far links: for each host the user named, the system's ssh runs `vantrel-discover --far-link` there
// (far_line.h), and what that host hears is listed beside what this computer hears. Authentication, host
// keys and the user's ~/.ssh/config stay ssh's: nothing here weakens them or asks for a password
// (BatchMode). VANTREL_SSH, when set, replaces the "ssh" command (its words split at blanks, no quoting),
// as GIT_SSH_COMMAND does for git.
//
// Threads: the owner (the window's GUI thread, the command line's main thread) calls every function;
// each link runs on a thread of its own (with one more that reads ssh's standard error), which hands its
// answers and news over through `post`, in order.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantrel/far_link_words.h"
#include "vantrel/interface_snapshot.h"
#include "vantrel/sighting.h"

// What a far link reported since its last news.
struct LinkNews {
  std::uint16_t link = 0;
  std::string host;                          // as the user named it
  bool connected = false;                    // the far run answered in our mode, on this connection
  std::uint64_t rounds = 0;                  // probes that went out through the host
  std::optional<HostInterfaces> interfaces;  // the far host's, when they changed
  std::vector<std::string> said;             // lines to pass on as they are, each naming the host
  std::optional<LinkEnd> down;               // the connection ended
  std::chrono::seconds retry_in{0};          // when down: tried again after this long; 0: never
};

// A link's end as both programs say it: its words, and when it is tried again.
std::string down_words(const LinkNews& news);

class FarLinks {
 public:
  using Post = std::function<void(SightingBatch&&, LinkNews&&)>;

  // `post` runs on the links' threads. `retry`: a link that drops, or cannot be had for a reason that may
  // pass, is tried again with a growing pause (a watch; a single run says the failure and ends it).
  FarLinks(Post post, bool retry);
  ~FarLinks();  // stop()
  FarLinks(const FarLinks&) = delete;
  FarLinks& operator=(const FarLinks&) = delete;

  // Starts discovering through `host` (destination_refusal must have found nothing): its link number.
  std::uint16_t add(const std::string& host);
  // Ends the link: its far run ends with its standard input.
  void remove(std::uint16_t link);
  // Every far run that is up probes again: the next round.
  void probe();
  // Ends every link, waiting a moment for each far run to end by itself before ssh is ended.
  void stop();

  bool empty() const { return links_.empty(); }
  std::size_t size() const { return links_.size(); }

  // How ssh is run: VANTREL_SSH's words, or "ssh".
  static std::vector<std::string> ssh_command();

 private:
  Post post_;
  bool retry_;
  std::vector<std::unique_ptr<class FarLink>> links_;
  std::uint16_t next_ = 1;  // 0 is this computer's own
};
