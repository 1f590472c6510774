// A program of the system run with pipes for its standard streams (the system's ssh for a far link): its
// standard input is a pipe of ours, never the caller's, and it inherits no other handle of ours, so that
// no socket of the discovery outlives us in it. On Windows it gets no console window.
#pragma once

#include <string>
#include <vector>

#include "raw_file.h"

namespace platform {

#ifdef _WIN32
using ChildHandle = void*;  // the process's HANDLE
#else
using ChildHandle = int;  // its pid
#endif

struct StartedChild {
  ChildHandle handle{};
  RawFile input = no_raw_file();   // its standard input: we write
  RawFile output = no_raw_file();  // its standard output: we read
  RawFile errors = no_raw_file();  // its standard error: we read
};

// Starts `argv` (argv[0] looked up on the PATH). False with the platform's code in `error` when it could
// not start; program_not_found(error) says that there is no such program.
bool start_child(const std::vector<std::string>& argv, StartedChild& out, int& error);
bool program_not_found(int error);

// Waits until it has ended, without releasing it: end_child stays safe until release_child.
void await_child(ChildHandle child);
// Releases an ended child: its exit code, or 128 + the signal that ended it. Once only.
int release_child(ChildHandle child);

// Asks it to end (SIGTERM; Windows: ends it); before release_child only.
void end_child(ChildHandle child);

}  // namespace platform
