// Fuzzes the plan reader: any file a technician may open, of any kind (told by its content, the name's
// extension choosing only the error), gives a plan or an error naming its line, never a crash or an
// exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantrel/plan_read.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

void read_as(std::string_view bytes, std::string_view file_name) {
  const PlanRead read = read_plan(bytes, file_name);
  if (read.error) {
    check(read.plan.size() == 0);
    check(!read.error->reason.empty());
    return;
  }
  for (const PlannedDevice& device : read.plan.devices()) {
    check(!device.serial_number.empty());
    check(device.line >= 1);
    check(read.plan.find(device.serial_number).has_value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string_view name : {"plan", "plan.csv", "plan.json", "plan.txt"}) read_as(bytes, name);
  return 0;
}
