// What one socket step of the core gives back: whether it worked and, when not, the platform's code read
// right after the failing call. The step prints its diagnostic line and cleans up after that read, so
// neither can change the code its caller sees.
#pragma once

struct SocketResult {
  bool failed = false;
  int error = 0;  // the platform's code (errno, WSAE*); 0 when it gave none

  static SocketResult ok() { return {}; }
  static SocketResult failure(int error) { return {true, error}; }
};
