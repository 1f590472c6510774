// When each reply of an answer leaves, counted from the start of the answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "sim_options.h"

// One moment per reply, in sending order and never decreasing: all at once; or, with --spacing-ms, the
// first --at-once together and each later one the spacing after the one before; each then late by a
// random amount up to --jitter-ms.
std::vector<std::chrono::microseconds> departures(std::size_t count, const SimOptions& options);

// Whether device `index` (from 0) answers the probe numbered `probe` (from 0): always without
// --come-and-go; with it N, devices 0, 2, 4, ... answer probes 0 to N-1 and miss the next N, the others
// the other way round, so that every probe is answered by half of them.
bool answers_probe(const SimOptions& options, std::size_t index, long probe);

// Which of its turns a device answering `probe` is on under --come-and-go, from 0; always 0 without it.
long turn_of(const SimOptions& options, long probe);
