// A watched row's marks in words: the tags drawn after its line and the lines of its tooltip.
#pragma once

#include <cstdint>
#include <string>

#include "vantrel/watch.h"

// The tags drawn after a line with `marks` ("gone", "new, gone"); empty for none.
std::string watch_tags(std::uint8_t marks);

// What the row's watch marks mean, one line each, for its tooltip; empty for none.
std::string watch_mark_words(const RowState& state);
