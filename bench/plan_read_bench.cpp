// How long reading a plan takes: a 10,000-device plan as a window opens it, and a 10 MB one, in each
// kind of file, and holding 10,000 answers against the plan. Prints figures; never fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "vantrel/device_table.h"
#include "vantrel/plan_read.h"
#include "vantrel/plan_tally.h"

namespace {

using Clock = std::chrono::steady_clock;

// Appends rows until the size reaches `bytes`, so it overshoots by up to one row. The label is
// quoted because it holds a comma. The address is built from i: for i = 70000 it is
// 70000/65536%256 = 1, 70000/256%256 = 17 and 70000%256 = 112, giving 10.1.17.112.
std::string csv_plan(std::size_t bytes) {
  std::string csv = "serial_number;label;address\r\n";
  for (int i = 0; csv.size() < bytes; ++i) {
    csv += "SN-" + std::to_string(i) + ";\"Cabinet " + std::to_string(i % 977) + ", row " +
           std::to_string(i % 31) + "\";10." + std::to_string(i / 65536 % 256) + "." +
           std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + "\r\n";
  }
  return csv;
}

// The address uses only two varying octets, so it repeats every 65,536 lines. A 10 MB file holds
// more lines than that.
std::string txt_plan(std::size_t bytes) {
  std::string txt;
  for (int i = 0; txt.size() < bytes; ++i) {
    txt += "10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) +
           ", Model: VX-200, Serial Number: SN-" + std::to_string(i) +
           ", Boot State:  ON\texpected (Cabinet " + std::to_string(i % 977) + ")\n";
  }
  return txt;
}

// The size is checked before the closing "\n]\n" is added, so the result ends a few bytes past
// `bytes`. Only the first element is written without a leading comma.
std::string json_plan(std::size_t bytes) {
  std::string json = "[";
  for (int i = 0; json.size() < bytes; ++i) {
    json += std::string(i == 0 ? "\n  " : ",\n  ") + "{\"address\":\"10.0." + std::to_string(i / 256 % 256) +
            "." + std::to_string(i % 256) + "\",\"model\":\"VX-200\",\"serial_number\":\"SN-" +
            std::to_string(i) + "\",\"boot_state\":true,\"interface\":null,\"problems\":[]}";
  }
  return json + "\n]\n";
}

// The median of five reads, in milliseconds, and the devices read.
std::pair<double, std::size_t> time_read(const std::string& bytes) {
  std::vector<double> took;
  std::size_t devices = 0;
  for (int run = 0; run < 5; ++run) {
    const auto begin = Clock::now();
    const PlanRead read = read_plan(bytes);
    took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    // Only the last run's count is kept. A read that reports an error counts as 0 devices.
    devices = read.error ? 0 : read.plan.size();
  }
  // With five sorted timings, index 2 is the median.
  std::sort(took.begin(), took.end());
  return {took[2], devices};
}

}  // namespace

int main() {
  std::printf("%-34s %10s %10s %10s\n", "plan", "bytes", "devices", "read ms");
  struct Row {
    const char* name;
    std::string bytes;
  };
  // The first row aims at 10,000 devices of about 45 bytes each. The devices column prints what
  // was actually read.
  const Row rows[] = {
      {"10,000 devices, CSV", csv_plan(10000 * 45)},
      {"10 MB, spreadsheet CSV", csv_plan(10'000'000)},
      {"10 MB, .txt of device lines", txt_plan(10'000'000)},
      {"10 MB, JSON array", json_plan(10'000'000)},
  };
  for (const Row& row : rows) {
    const auto [ms, devices] = time_read(row.bytes);
    std::printf("%-34s %10zu %10zu %10.1f\n", row.name, row.bytes.size(), devices, ms);
  }
  // This read is outside any timer, and its error is not checked.
  const PlanRead plan = read_plan(csv_plan(10000 * 45));
  DeviceTable table;
  for (int i = 0; i < 10000; ++i) {
    // For i below 10,000, i/256 stays below 40, so the third octet needs no modulo.
    const std::string host = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    table.add(DeviceRecord(protocol::DeviceLine(host, {"VX", "sn-" + std::to_string(i), true}),
                           static_cast<std::uint32_t>(i)),
              0);
  }
  // Only the PlanTally construction is timed. Building the table and reading the plan happen
  // before the clock starts.
  const auto begin = Clock::now();
  PlanTally tally(plan.plan, table);  // every row held against the plan
  std::printf("10,000 answers held against %zu planned: %.2f ms\n", plan.plan.size(),
              std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  return 0;
}
