// One far link: ssh running the far run on one host, tried again while a watch wants it. Owned by
// FarLinks; the owner's thread calls probe() and stop(), the link's own thread does the rest.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "vantrel/far_links.h"

class FarLink {
 public:
  FarLink(std::uint16_t number, std::string host, std::vector<std::string> ssh, FarLinks::Post post,
          bool retry);
  ~FarLink();  // stop()
  FarLink(const FarLink&) = delete;
  FarLink& operator=(const FarLink&) = delete;

  std::uint16_t number() const { return number_; }
  void probe();
  // Closes the far run's standard input: it ends, and ssh with it. No attempt follows.
  void ask_to_stop();
  // ask_to_stop(), then waits up to `grace` for ssh to end before ending it; joins.
  void stop(std::chrono::milliseconds grace);

 private:
  struct Attempt {
    LinkEnd end;
    bool connected = false;
  };
  void run();
  Attempt connect_once();
  void read_output(platform::RawFile output);
  void read_errors(platform::RawFile errors);
  void say(std::string line);
  LinkNews news() const;
  std::vector<std::string> command() const;

  const std::uint16_t number_;
  const std::string host_;
  const std::vector<std::string> ssh_;
  const FarLinks::Post post_;
  const bool retry_;

  // Guarded by mutex_: the running child (its input closed and reset by stop() and by the link's thread
  // once it ended), and the stop.
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  bool running_ = false;  // child_ started and not released yet
  platform::StartedChild child_;

  // The link's threads only.
  std::atomic<bool> connected_{false};  // the far run said hello, on this connection
  std::string errors_;                  // the end of ssh's standard error, for saying why it ended
  std::size_t errors_said_ = 0;         // lines of it passed on, on this connection
  std::thread thread_;                  // last: runs run(), which uses everything above
};
