/*
 * Words a byte count in the largest unit that divides it exactly: 3072 gives "3 KiB", and 1536
 * gives "1536 bytes".
 */
#include "vantrel/memory_budget.h"

std::string budget_words(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = kKiB * kKiB;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}
