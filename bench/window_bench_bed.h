// What the window benchmarks share: the window with its discovery inside a namespace bed, the event
// loop's longest stall, and this process's resident memory.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "diag_capture.h"
#include "main_window.h"
#include "netbed.h"
#include "vantrel/discovery_session.h"
#include "window_model.h"

namespace windowbench {

// A "Vm...:" figure of /proc/self/status, in KiB.
inline long self_status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

inline long rss_kib() {
  return self_status_kib("VmRSS:");
}

inline long peak_rss_kib() {
  return self_status_kib("VmHWM:");
}

// The window with its discovery, in the tool namespace of a one-segment bed with a peer "dev" and any
// `more` peers (added before this thread enters the bed). Started at once, unless the caller first starts
// what must answer its first probe.
class WindowInBed {
 public:
  explicit WindowInBed(bool start_now = true, const std::vector<std::string>& more = {})
      : bed_(1),
        added_(add_devices(bed_, more)),
        inside_(bed_.ns("tool")),
        model_(session_),
        window_(model_, session_) {
    window_.show();
    clock.start();
    if (start_now) start();
  }
  // Starts discovery (its probe goes out) and runs the event loop for 500 ms.
  void start() {
    window_.startDiscovery();
    const qint64 until = clock.elapsed() + 500;
    while (clock.elapsed() < until) QApplication::processEvents();
  }
  // Keep watching on, as its context menu entry does.
  void keep_watching() { window_.setWatching(true); }
  const testbed::NetBed& bed() const { return bed_; }
  std::string peer() const { return bed_.ns("dev"); }
  std::size_t listed() const { return model_.list().size(); }
  // The lines shown gone now; 0 while not watching.
  std::size_t gone() const { return model_.watch() != nullptr ? model_.watch()->counts().gone : 0; }
  const DeviceTable& list() const { return model_.list(); }
  void repaint() { window_.deviceList()->repaint(); }
  void refresh() { window_.refreshButton()->click(); }
  std::string status() const { return window_.statusLine()->fullText().toStdString(); }

  QElapsedTimer clock;

 private:
  static std::vector<std::string> add_devices(testbed::NetBed& bed, const std::vector<std::string>& more) {
    std::vector<std::string> added = bed.add_device("dev", "0");
    for (const std::string& name : more) {
      for (std::string& address : bed.add_device(name, "0")) added.push_back(std::move(address));
    }
    return added;
  }

  testbed::NetBed bed_;
  std::vector<std::string> added_;
  testbed::InsideNamespace inside_;  // before the session: its socket is made in the bed
  DiagCapture quiet_;
  DiscoverySession session_{{{}, "this window"}};
  WindowModel model_;
  MainWindow window_;  // stops the session when it goes
};

// A 1 ms timer that notes the longest gap between two passes of the event loop.
class StallMeter {
 public:
  explicit StallMeter(const QElapsedTimer& clock) : clock_(clock), last_(clock.elapsed()) {
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      if (now - last_ > longest_) {
        longest_ = now - last_;
        longest_ended_ = now;
      }
      last_ = now;
    });
    ticker_.start(1);
  }
  double longest_ms() const { return static_cast<double>(longest_); }
  qint64 longest_ended_at() const { return longest_ended_; }  // on the clock

 private:
  const QElapsedTimer& clock_;
  qint64 last_;
  qint64 longest_ = 0;
  qint64 longest_ended_ = 0;
  QTimer ticker_;
};

// The window against one host answering its probe as 1,000,000 devices; "window_bench flood-window".
void flood_window_rows();
// One run of it in this process, as its parent asked: "--flood-window-run".
int flood_window_run();

// The window keeping watch for `minutes` over devices coming and going; with `come_back_new`, each
// comes back as a new one. "window_bench window-watch-soak[-new] [--minutes M]".
void window_watch_soak_row(double minutes, bool come_back_new);
// One run of it in this process: "--window-watch-soak-run MINUTES same|new".
int window_watch_soak_run(double minutes, bool come_back_new);

}  // namespace windowbench
