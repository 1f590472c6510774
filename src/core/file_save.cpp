#include "vantrel/file_save.h"

#include <random>

#include "platform.h"

namespace {

// ".3f9c01a2b7d4e865.part": unpredictable, so that nobody can plant a name ahead of a save; the creation
// is exclusive all the same.
std::string random_suffix() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::string suffix = ".";
  for (int i = 0; i < 4; ++i) {
    unsigned bits = source();
    for (int digit = 0; digit < 4; ++digit, bits >>= 4) suffix += kDigits[bits & 0xF];
  }
  return suffix + ".part";
}

}  // namespace

std::optional<std::string> save_file(const std::string& path, const std::string& contents) {
  return save_file(path, contents, random_suffix);
}

std::optional<std::string> save_file(const std::string& path, const std::string& contents,
                                     const std::function<std::string()>& next_suffix) {
  const std::optional<platform::FileFailure> failed = platform::save_replacing(path, contents, next_suffix);
  if (!failed) return std::nullopt;
  return "cannot " + std::string(failed->step) + ": " + platform::error_text(failed->code) + " (error " +
         std::to_string(failed->code) + ")";
}
