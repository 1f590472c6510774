// Moves the calling thread into a network namespace for the guard's life; threads it starts meanwhile are
// born there too. Back to the original namespace on destruction, so guards nest.
#pragma once

#include <string>

namespace testbed {

class InsideNamespace {
 public:
  explicit InsideNamespace(const std::string& ns);
  ~InsideNamespace();
  InsideNamespace(const InsideNamespace&) = delete;
  InsideNamespace& operator=(const InsideNamespace&) = delete;
  bool ok() const { return ok_; }

 private:
  int original_ = -1;
  bool ok_ = false;
};

}  // namespace testbed
