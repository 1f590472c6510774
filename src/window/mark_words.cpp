/*
 * Turns a row's mark bits into text in a fixed order: comma-joined tags (new, changed, gone) for
 * its line, and newline-joined tooltip lines that put the gone line first.
 */
#include "mark_words.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "local_clock.h"
#include "window_words.h"

std::string watch_tags(std::uint8_t marks) {
  std::string text;
  const auto add = [&](std::uint8_t bit, const char* tag) {
    // The separator goes only before a second or later tag, so fresh plus gone gives kTagNew, a
    // comma and space, then kTagGone.
    if ((marks & bit) != 0) text += (text.empty() ? "" : ", ") + std::string(tag);
  };
  add(row_mark::fresh, words::kTagNew);
  add(row_mark::changed, words::kTagChanged);
  add(row_mark::gone, words::kTagGone);
  return text;
}

std::string watch_mark_words(const RowState& state) {
  std::string text;
  const auto add = [&](const std::string& line) { text += (text.empty() ? "" : "\n") + line; };
  if ((state.marks & row_mark::gone) != 0) {
    // The gone line holds the last answer's local time of day, put into kGoneSince's format;
    // snprintf cuts a line longer than 63 characters.
    const std::string at = local_clock(Watch::Clock::to_time_t(state.last_answer));
    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), words::kGoneSince, at.c_str());
    add(line.data());
  }
  if ((state.marks & row_mark::fresh) != 0) add(words::kNewWords);
  if ((state.marks & row_mark::changed) != 0) add(words::kChangedWords);
  return text;
}
