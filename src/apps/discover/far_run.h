// `vantrel-discover --far-link`: the far end of a link that another computer runs through SSH. It probes at
// once and again at each "probe" line on standard input, writes every distinct answer of each round and
// each round's end on standard output in far_line.h's lines, and ends when its standard input ends: a
// dropped connection leaves no run behind that keeps probing and holding the port.
#pragma once

namespace discover {

// The exit status: 0 once the link ended, 2 when discovery could not start (said on standard error).
int run_far_link();

}  // namespace discover
