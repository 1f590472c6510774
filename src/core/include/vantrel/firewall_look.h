// One look at the firewall, on a thread of its own, so that neither the window's thread nor the command
// line's waits on firewalld or the Windows Firewall service: started when discovery starts, read when
// nobody has answered (seconds later, by when it is done).
//
// Threads: made, started, read and destroyed by one owner thread. The look's thread is made with the
// look, so that making it never holds up the first answers (it waits for start(), before discovery has
// probed nothing to look at); once started it waits out the quiet time, runs the look and stores its
// findings under mutex_, then ends. The destructor cuts the quiet time short and joins it (a look ends
// within its bus timeouts; one never started ends at once).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "firewall.h"

class FirewallLook {
 public:
  // Given the system names of the interfaces probed.
  using Looker = std::function<platform::FirewallFindings(const std::vector<std::string>& interfaces)>;

  struct Result {
    platform::FirewallFindings findings;
    std::chrono::milliseconds took{0};  // how long the look took
  };

  // `looker` defaults to the platform's look; tests give findings of their own.
  explicit FirewallLook(Looker looker = {});
  ~FirewallLook();
  FirewallLook(const FirewallLook&) = delete;
  FirewallLook& operator=(const FirewallLook&) = delete;

  // The look waits this long after start() before it begins: the first answers come in the
  // milliseconds after the probe, and on a machine of two cores a look at that moment delayed
  // vantrel-discover's first line by a millisecond (bench: first-answer row). Nobody needs the findings
  // that soon.
  static constexpr std::chrono::milliseconds kQuietTime{250};

  // Starts the look at what lets answers in through `interfaces` (the system names of the interfaces
  // the probe left through), once: later calls do nothing.
  void start(std::vector<std::string> interfaces);

  // The findings once the look is done, waiting up to `wait` for it; none while it is not (or was
  // never started). A wait cuts the quiet time short.
  std::optional<Result> result(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // The same, as the programs read it: the findings, and the diagnostic line of how long the look took,
  // said the first time they are read.
  std::optional<platform::FirewallFindings> findings(
      std::chrono::milliseconds wait = std::chrono::milliseconds(0));

 private:
  void hurry();
  void run();

  Looker looker_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a start, or the end of the quiet time early
  std::condition_variable done_;
  std::optional<std::vector<std::string>> interfaces_;  // under mutex_: set once, by start()
  std::optional<Result> result_;                        // under mutex_: written once by the look's thread
  bool hurry_ = false;    // under mutex_: the owner waits for the findings, or leaves
  bool leaving_ = false;  // under mutex_: the owner leaves; a look never started ends at once
  bool told_ = false;     // the owner's: the look's time was said
  std::thread thread_;    // last: it starts after everything it uses
};
