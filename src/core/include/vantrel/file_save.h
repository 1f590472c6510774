// Writes a whole file so that no half-written one is ever left: into a new file beside it, flushed to
// the disk, then put in its place in one step (see platform::save_replacing for the details).
#pragma once

#include <functional>
#include <optional>
#include <string>

// `path` in UTF-8. The reason in words, with the system's code, when the file could not be written; the
// old file, if any, is then left as it was and nothing is left beside it.
std::optional<std::string> save_file(const std::string& path, const std::string& contents);

// The same with the new file's names given: `path` + each suffix in turn until one is free. For tests
// that plant something under the names the new file would take; save_file gives random ones.
std::optional<std::string> save_file(const std::string& path, const std::string& contents,
                                     const std::function<std::string()>& next_suffix);
