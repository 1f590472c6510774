// The window's costs: CPU while idle, and how 10,000 device lines reach the screen (time after the last
// datagram, the longest stall of the event loop, the memory they add). Runs in namespaces of its own.
//
//   window_bench                 every row
//   window_bench memory          the memory per listed device alone
//   window_bench plan            the plan-open and plan-find rows alone (no network)
//   window_bench window-rows     the views and big lists alone
//   window_bench flood-window    the window against 1,000,000 devices from one host alone
//                                (flood_window_row.cpp)
//   window_bench window-watch-soak [--minutes M]
//   window_bench window-watch-soak-new [--minutes M]
//                                the window's resident memory while it keeps watch over 5,000 devices
//                                coming and going for M minutes (10 unless given), the same ones or each
//                                coming back as a new one (window_watch_soak_row.cpp); not among every row
#include <arpa/inet.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "diag_capture.h"
#include "main_window.h"
#include "netbed.h"
#include "sightings.h"
#include "vantrel/discovery_session.h"
#include "vantrel/sighting.h"
#include "window_bench_bed.h"
#include "window_model.h"

namespace {

using namespace std::chrono_literals;
using windowbench::peak_rss_kib;
using windowbench::rss_kib;
using windowbench::StallMeter;
using windowbench::WindowInBed;

double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 1; i <= 13 && stat >> field; ++i) {
  }
  long user = 0;
  long system = 0;
  stat >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The window idle for 10 s with no device on its network.
double idle_cpu_percent() {
  testbed::NetBed bed(1);
  testbed::ChildProcess tool(
      bed.in("tool", {"env", "QT_QPA_PLATFORM=offscreen", testbed::bin("vantrel-discovery")}));
  tool.wait_for("Setting multicast loopback to: 0", 10s);
  std::this_thread::sleep_for(1s);
  const double before = cpu_seconds(tool.pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10s);
  const double used = cpu_seconds(tool.pid()) - before;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  tool.signal(SIGTERM);
  tool.wait(5s);
  return 100.0 * used / elapsed;
}

struct BigList {
  double after_last_ms = 0;
  double longest_stall_ms = 0;
  double added_mib = 0;
  int shown = 0;
};

// 10,000 distinct replies in one burst to the window, in-process.
BigList big_list(int devices) {
  BigList result;
  WindowInBed window;
  const QElapsedTimer& clock = window.clock;
  StallMeter stalls(clock);

  const long rss_before = rss_kib();
  std::vector<std::string> replies;
  for (int i = 0; i < devices; ++i) {
    replies.push_back("\x01{\"model\":\"VX-100\",\"serial_number\":\"BIG" + std::to_string(100000 + i) +
                      "\",\"boot_state\":true}");
  }
  qint64 sent_at = 0;
  std::thread sender([&] {
    // Paced in slices so that the receive queue, not the sender, is the limit under test.
    for (size_t at = 0; at < replies.size(); at += 500) {
      std::vector<std::string> slice(replies.begin() + static_cast<long>(at),
                                     replies.begin() + static_cast<long>(std::min(at + 500, replies.size())));
      testbed::send_datagrams(window.peer(), "10.77.0.1", slice);
    }
    sent_at = clock.elapsed();
  });
  while (static_cast<int>(window.listed()) < devices && clock.elapsed() < 30000)
    QApplication::processEvents();
  window.repaint();
  const qint64 shown_at = clock.elapsed();
  sender.join();

  result.shown = static_cast<int>(window.listed());
  result.after_last_ms = static_cast<double>(std::max<qint64>(0, shown_at - sent_at));
  result.longest_stall_ms = stalls.longest_ms();
  result.added_mib = static_cast<double>(rss_kib() - rss_before) / 1024.0;
  return result;
}

// One datagram of the flood: every fourth a valid reply with a new serial number, the rest junk of every
// kind (each first byte, cut JSON, deep nesting, oversized).
std::string flood_datagram(long i) {
  switch (i % 8) {
    case 0:
    case 4:
      return "\x01{\"model\":\"VX-FLOOD\",\"serial_number\":\"F" + std::to_string(i) + "\"}";
    case 1:
      return std::string(1, static_cast<char>(i % 256)) + "{\"model\":\"X\",\"serial_number\":\"J\"}";
    case 2:
      return "\x01{\"model\":\"VX\",\"serial_number\":\"" + std::to_string(i);
    case 3:
      return "\x01" + std::string(600, '[') + std::string(600, ']');
    case 5:
      return i % 64 == 5 ? std::string(65000, '\x01') : "\x01[]";
    case 6:
      return "\x01{\"model\":1,\"serial_number\":\"T\"}";
    default:
      return std::string(1, '\0');
  }
}

struct Flood {
  long sent_valid = 0;
  long listed = 0;
  double longest_stall_ms = 0;
  double peak_mib = 0;
  double rate = 0;
};

// A peer floods the window at about `per_second` datagrams a second for `seconds`.
Flood flood(long per_second, int seconds) {
  Flood result;
  WindowInBed window;
  const QElapsedTimer& clock = window.clock;

  // Two senders, each half the rate: one thread alone cannot reach 200,000 a second here.
  std::atomic<bool> sending{true};
  std::atomic<long> sent{0};
  std::atomic<long> sent_valid{0};
  const auto send_share = [&](long first) {
    testbed::InsideNamespace peer(window.peer());
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(5556);
    inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
    const auto start = std::chrono::steady_clock::now();
    for (long i = first; sending; i += 2) {
      const std::string datagram = flood_datagram(i);
      sendto(sock, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      if (i % 8 == 0 || i % 8 == 4) ++sent_valid;
      ++sent;
      const auto due = start + std::chrono::microseconds(i * 1000000 / per_second);
      if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
    }
    close(sock);
  };
  std::thread sender_even(send_share, 0);
  std::thread sender_odd(send_share, 1);

  StallMeter stalls(clock);
  const qint64 end = clock.elapsed() + seconds * 1000;
  while (clock.elapsed() < end) QApplication::processEvents();
  sending = false;
  sender_even.join();
  sender_odd.join();
  const qint64 drain_until = clock.elapsed() + 1000;
  while (clock.elapsed() < drain_until) QApplication::processEvents();

  result.listed = static_cast<long>(window.listed());
  result.longest_stall_ms = stalls.longest_ms();
  result.peak_mib = static_cast<double>(peak_rss_kib()) / 1024.0;
  result.rate = static_cast<double>(sent) / seconds;
  result.sent_valid = sent_valid;
  return result;
}

// The window with no network: a session never started (nothing is sent), its model, the window shown.
struct WindowInProcess {
  WindowInProcess() {
    window.show();
    QApplication::processEvents();
  }
  DiscoverySession session{{{}, "this window"}};
  WindowModel model{session};
  MainWindow window{model, session};
};

// "10.x.y.z" for device `i`: the i-th address of 10.0.0.0/8.
std::string address_text(int i) {
  return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
         std::to_string(i % 256);
}

struct Views {
  double slowest_keystroke_ms = 0;
  double slowest_sort_ms = 0;
  double bytes_per_device = 0;  // beyond the strings the device's record holds
};

// `devices` lines given to the window in-process (no network): each keystroke of a find, then each
// sort, timed until the view has settled; and the memory the table and the views take per device.
Views views(int devices) {
  Views result;
  WindowInProcess in_process;
  WindowModel& model = in_process.model;
  MainWindow& window = in_process.window;
  const long rss_before = rss_kib();
  std::size_t string_bytes = 0;
  SightingBatch batch;
  for (int i = 0; i < devices; ++i) {
    Sighting s;
    const std::string host = address_text(i);
    s.line = protocol::DeviceLine(
        host, {"VX-" + std::to_string(i % 7), "SN" + std::to_string(1000003LL * i % 9999991), std::nullopt});
    s.address = static_cast<std::uint32_t>(0x0A000000 + i);
    // What the record's line holds beyond its own header (a short one lives inside the header).
    string_bytes += s.line.heap_bytes();
    batch.push_back(std::move(s));
  }
  {
    DiagCapture quiet;
    window.showChanges(model.apply(testbed::news_of(std::move(batch))));
  }
  QApplication::processEvents();
  SightingBatch().swap(batch);
  const long rss_after = rss_kib();
  result.bytes_per_device =
      (static_cast<double>(rss_after - rss_before) * 1024.0 - static_cast<double>(string_bytes)) / devices;

  const auto timed = [](const auto& change) {
    QElapsedTimer timer;
    timer.start();
    change();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
  };
  window.openFind();
  for (const char* text : {"S", "SN", "SN1", "SN12", "SN123", "SN12", "SN1", "SN", "S", ""}) {
    result.slowest_keystroke_ms = std::max(
        result.slowest_keystroke_ms, timed([&] { window.findField()->setText(QString::fromLatin1(text)); }));
  }
  window.closeFind();
  for (const SortKey key : {SortKey::address, SortKey::model, SortKey::serial_number, SortKey::arrival}) {
    result.slowest_sort_ms = std::max(result.slowest_sort_ms, timed([&] { window.sortBy(key); }));
  }
  return result;
}

// A plan of 10,000 devices against 10,000 listed lines (9,000 of the plan answer, 1,000 are missing, 1,000
// lines are outside it), in-process: each open timed until the view has settled, and the slowest
// keystroke of a find by label with it open, over `runs` runs.
struct PlanFigures {
  std::vector<double> open_ms;
  std::vector<double> slowest_find_ms;
  std::string status;  // with the plan open, the find closed
};

PlanFigures plan_views(int devices, int runs) {
  PlanFigures figures;
  WindowInProcess in_process;
  WindowModel& model = in_process.model;
  MainWindow& window = in_process.window;
  SightingBatch batch;
  const std::filesystem::path plan = std::filesystem::temp_directory_path() / "vantrel-plan-bench.csv";
  std::ofstream out(plan);
  out << "serial_number,address,label\n";
  for (int i = 0; i < devices; ++i) {
    const std::string serial = "SN" + std::to_string(1000003LL * i % 9999991);
    Sighting s;
    s.line = protocol::DeviceLine(address_text(i), {"VX-" + std::to_string(i % 7), serial, std::nullopt});
    s.address = static_cast<std::uint32_t>(0x0A000000 + i);
    batch.push_back(std::move(s));
    const std::string planned = i < devices * 9 / 10 ? serial : "MISSING-" + std::to_string(i);
    out << planned << ",,"
        << "Room " << i << "\n";
  }
  out.close();
  {
    DiagCapture quiet;
    window.showChanges(model.apply(testbed::news_of(std::move(batch))));
  }
  QApplication::processEvents();
  const auto timed = [](const auto& change) {
    QElapsedTimer timer;
    timer.start();
    change();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
  };
  for (int run = 0; run < runs; ++run) {
    figures.open_ms.push_back(timed([&] { window.openInventory(QString::fromStdString(plan.string())); }));
    window.openFind();
    double slowest = 0;
    for (const char* text : {"R", "Ro", "Roo", "Room", "Room ", "Room 4", "Room 42", "Room 4", ""})
      slowest = std::max(slowest, timed([&] { window.findField()->setText(QString::fromLatin1(text)); }));
    figures.slowest_find_ms.push_back(slowest);
    window.closeFind();
  }
  std::filesystem::remove(plan);
  figures.status = window.statusLine()->fullText().toStdString();
  return figures;
}

// "fewest 12.3 ms, median 14.0 ms".
std::string fewest_and_median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  char text[64];
  std::snprintf(text, sizeof text, "fewest %.1f ms, median %.1f ms", figures.front(),
                figures[figures.size() / 2]);
  return text;
}

// The rows plan-open and plan-find of the Qt window.
void plan_rows() {
  const PlanFigures figures = plan_views(10000, 7);
  std::printf("plan-open (Qt): a 10,000-device plan over 10,000 lines, 7 runs: %s (goal < 200)\n",
              fewest_and_median(figures.open_ms).c_str());
  std::printf(
      "plan-find (Qt): slowest find keystroke over 10,000 lines and 1,000 missing, 7 runs: %s (goal < 30)\n",
      fewest_and_median(figures.slowest_find_ms).c_str());
  std::printf("plan rows' status line: %s\n", figures.status.c_str());
}

// The memory per listed device. Each run is a process of its own: memory a process freed stays with it
// for reuse, so a second run in the same process would look almost free.

constexpr int kMemoryDevices = 10000;
constexpr int kMemoryRuns = 5;
constexpr const char* kPeerAddress = "10.77.0.10";  // the bed's first device, the peer of every run

// The device line of reply `i` from the peer: the line's size is fixed by the model text's.
std::string memory_reply(int i, const std::string& model) {
  return "\x01{\"model\":\"" + model + "\",\"serial_number\":\"BIG" + std::to_string(100000 + i) +
         "\",\"boot_state\":true}";
}

// A model text that makes each line `line_bytes` long ("VX-100" for the typical 68-byte line).
std::string model_for_line(std::size_t line_bytes) {
  const std::size_t rest = std::string(kPeerAddress).size() + std::strlen(", Model: ") +
                           std::strlen(", Serial Number: BIG100000") + std::strlen(", Boot State:  ON");
  std::string model = "VX-100";
  while (model.size() + rest < line_bytes) model += " long model text";
  model.resize(line_bytes - rest);
  return model;
}

struct MemoryRun {
  int listed = 0;
  double per_device = 0;  // resident growth per listed device, in bytes, everything included
};

MemoryRun memory_result(long before_kib, int listed) {
  MemoryRun run;
  run.listed = listed;
  const double devices = std::max(listed, 1);
  run.per_device = static_cast<double>(rss_kib() - before_kib) * 1024.0 / devices;
  return run;
}

// The replies decoded and listed in the window's slices, in-process, as the receive path would hand them
// over (sighting_from_datagram), with no network.
MemoryRun memory_in_process(const std::vector<std::string>& replies) {
  WindowInProcess in_process;
  WindowModel& model = in_process.model;
  MainWindow& window = in_process.window;
  DiagCapture quiet;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, kPeerAddress, &from.sin_addr);
  const long before = rss_kib();
  for (std::size_t at = 0; at < replies.size(); at += WindowModel::kRepliesPerSlice) {
    SightingBatch batch;
    for (std::size_t i = at; i < std::min(at + WindowModel::kRepliesPerSlice, replies.size()); ++i) {
      std::optional<Sighting> sighting = sighting_from_datagram(
          replies[i].data(), replies[i].size(), reinterpret_cast<const sockaddr*>(&from), sizeof from);
      if (sighting) batch.push_back(std::move(*sighting));
    }
    window.showChanges(model.apply(testbed::news_of(std::move(batch))));
    QApplication::processEvents();
  }
  window.deviceList()->repaint();
  QApplication::processEvents();
  return memory_result(before, static_cast<int>(model.list().size()));
}

// The same replies sent by the bed's peer to the window and its running discovery.
MemoryRun memory_through_network(const std::vector<std::string>& replies) {
  WindowInBed window;
  // Sent in slices, made before the measure starts, so that the receive queue, not the sender, is the
  // limit, and the sender's copies are not counted.
  std::vector<std::vector<std::string>> slices;
  for (std::size_t at = 0; at < replies.size(); at += 500) {
    slices.emplace_back(replies.begin() + static_cast<long>(at),
                        replies.begin() + static_cast<long>(std::min(at + 500, replies.size())));
  }
  const long before = rss_kib();
  std::thread sender([&] {
    for (const std::vector<std::string>& slice : slices)
      testbed::send_datagrams(window.peer(), "10.77.0.1", slice);
  });
  const int devices = static_cast<int>(replies.size());
  while (static_cast<int>(window.listed()) < devices && window.clock.elapsed() < 60000)
    QApplication::processEvents();
  sender.join();
  window.repaint();
  QApplication::processEvents();
  return memory_result(before, static_cast<int>(window.listed()));
}

// A run in this process, as its parent asked: "--memory-run in-process|network LINE_BYTES".
int memory_run(const std::string& path, std::size_t line_bytes) {
  const std::string model = model_for_line(line_bytes);
  std::vector<std::string> replies;
  for (int i = 0; i < kMemoryDevices; ++i) replies.push_back(memory_reply(i, model));
  const MemoryRun run = path == "network" ? memory_through_network(replies) : memory_in_process(replies);
  std::printf("memory run: %d %.1f\n", run.listed, run.per_device);
  return 0;
}

struct Spread {
  double fewest = 0;
  double median = 0;
};

Spread spread(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  if (figures.empty()) return {};
  return {figures.front(), figures[figures.size() / 2]};
}

// kMemoryRuns runs of `path` at `line_bytes`, each in a process of its own; one line of figures. Whether
// the median met the goal.
bool memory_row(const std::string& path, std::size_t line_bytes) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<double> totals;
  int fewest_listed = kMemoryDevices;
  for (int i = 0; i < kMemoryRuns; ++i) {
    testbed::ChildProcess child({self, "--memory-run", path, std::to_string(line_bytes)});
    child.wait(std::chrono::seconds(120));
    MemoryRun run;
    if (std::sscanf(child.out().c_str(), "memory run: %d %lf", &run.listed, &run.per_device) != 2) {
      std::printf("  %s, %zu-byte lines: a run gave no figures: %s\n", path.c_str(), line_bytes,
                  child.err().c_str());
      return false;
    }
    fewest_listed = std::min(fewest_listed, run.listed);
    totals.push_back(run.per_device);
  }
  const double goal = 1024 + 2.5 * static_cast<double>(line_bytes);
  const Spread total = spread(totals);
  const bool met = total.median <= goal;
  std::printf(
      "  %s, %zu-byte lines (fewest listed %d of %d): fewest %.0f, median %.0f bytes per device; goal <= "
      "%.0f "
      "(1024 + 2.5 x %zu): %s\n",
      path.c_str(), line_bytes, fewest_listed, kMemoryDevices, total.fewest, total.median, goal, line_bytes,
      met ? "met" : "NOT met");
  return met;
}

// Typical lines and the longest a model text makes (1,960 bytes), each listed in-process and through
// the network. Whether every row met its goal.
bool memory_rows() {
  std::printf("memory per listed device (Qt, %d devices, %d runs each, resident growth of the window):\n",
              kMemoryDevices, kMemoryRuns);
  bool met = true;
  for (const std::size_t line_bytes : {std::size_t{68}, std::size_t{1960}}) {
    for (const char* path : {"in-process", "network"}) met = memory_row(path, line_bytes) && met;
  }
  return met;
}

// The rows of the window's listing and views without a plan, for a before and after: 10,000 lines'
// views, then the big lists over the network.
void window_rows() {
  const Views viewed = views(10000);
  std::printf("views of 10000 lines (Qt): slowest find keystroke %.1f ms, slowest sort %.1f ms\n",
              viewed.slowest_keystroke_ms, viewed.slowest_sort_ms);
  for (const int devices : {10000, 100000}) {
    const BigList big = big_list(devices);
    std::printf(
        "big list: %d of %d shown, %.0f ms after the last datagram, longest event-loop stall %.0f ms\n",
        big.shown, devices, big.after_last_ms, big.longest_stall_ms);
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--memory-run") return memory_run(argv[2], std::stoul(argv[3]));
  if (argc == 2 && std::string(argv[1]) == "--flood-window-run") return windowbench::flood_window_run();
  if (argc == 4 && std::string(argv[1]) == "--window-watch-soak-run")
    return windowbench::window_watch_soak_run(std::stod(argv[2]), std::string(argv[3]) == "new");
  if (const std::string why = testbed::unavailable_reason(); !why.empty()) {
    std::printf("window bench skipped: %s\n", why.c_str());
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "memory") {
    memory_rows();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "window-rows") {
    window_rows();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "plan") {
    plan_rows();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "flood-window") {
    windowbench::flood_window_rows();
    return 0;
  }
  if (argc >= 2 &&
      (std::string(argv[1]) == "window-watch-soak" || std::string(argv[1]) == "window-watch-soak-new")) {
    const double minutes = argc == 4 && std::string(argv[2]) == "--minutes" ? std::stod(argv[3]) : 10;
    windowbench::window_watch_soak_row(minutes, std::string(argv[1]) == "window-watch-soak-new");
    return 0;
  }
  const Views viewed = views(10000);
  std::printf(
      "views of 10000 lines (Qt): slowest find keystroke %.1f ms (goal < 30), slowest sort %.1f ms (goal < "
      "100), %.0f bytes per device beyond its strings (goal < 1024)\n",
      viewed.slowest_keystroke_ms, viewed.slowest_sort_ms, viewed.bytes_per_device);
  const bool views_met =
      viewed.slowest_keystroke_ms < 30 && viewed.slowest_sort_ms < 100 && viewed.bytes_per_device < 1024;
  plan_rows();
  const bool memory_met = memory_rows();
  const double idle = idle_cpu_percent();
  std::printf("idle: %.3f %% of one core over 10 s (goal < 0.5 %%)\n", idle);
  bool met = idle < 0.5;
  for (const int devices : {10000, 100000}) {
    const BigList big = big_list(devices);
    std::printf(
        "big list: %d of %d shown, %.0f ms after the last datagram (goal < 1000), longest event-loop "
        "stall %.0f ms (goal <= 100), %.1f MiB added\n",
        big.shown, devices, big.after_last_ms, big.longest_stall_ms, big.added_mib);
    met = met && big.shown == devices && big.after_last_ms < 1000 && big.longest_stall_ms <= 100;
  }
  const Flood flooded = flood(200000, 10);
  std::printf(
      "flood: %.0f datagrams/s for 10 s, %ld valid sent, %ld listed (memory budget %s), longest event-loop "
      "stall %.0f ms, peak memory %.1f MiB\n",
      flooded.rate, flooded.sent_valid, flooded.listed, budget_words(MemoryBudget::kDefaultBytes).c_str(),
      flooded.longest_stall_ms, flooded.peak_mib);
  windowbench::flood_window_rows();
  std::printf("window summary: idle %.3f %%, big lists and stalls: %s; views: %s; memory per device: %s\n",
              idle, met ? "goals met" : "goals NOT met", views_met ? "goals met" : "goals NOT met",
              memory_met ? "goals met" : "goals NOT met");
  return 0;
}
