// One run of the command line: discover as the options say, print every device, decide the exit code.
#pragma once

#include "options.h"
#include "output.h"
#include "vantrel/plan.h"

namespace discover {

// kReaderLeft: the reader of standard output left (EPIPE); the status a shell shows for a program that
// SIGPIPE ended (128 + 13), on both systems, without a message, as such a program ends.
enum ExitCode : int { kFound = 0, kNoneFound = 1, kCannotRun = 2, kReaderLeft = 141 };

struct RunEnd {
  int code = kCannotRun;
  bool output_stalled = false;  // interrupted while the reader took nothing: end without joining the writer
};

// Runs discovery as `options` say and prints every device through `printer`. Errors that stop it are
// reported on standard error. With a `plan`, the exit code says whether the network is as planned
// (kFound) or not (kNoneFound), each device is printed with what the plan says of it, the planned
// devices that did not answer are printed when the run ends, and a --watch ends once all answered.
RunEnd run_discovery(const Options& options, Printer& printer, const Plan* plan = nullptr);

}  // namespace discover
