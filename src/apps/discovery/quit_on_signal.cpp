#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include "platform.h"
#include "vantrel/stop_signal.h"

namespace {

// The wake-up pair a signal writes to and the event loop watches; a child of the application, so that
// the handler is told to stop writing before the pair closes.
class SignalWake : public QObject {
 public:
  explicit SignalWake(QObject* parent) : QObject(parent) {}
  ~SignalWake() override {
    stop_signal::install(INVALID_SOCKET);
    platform::close_wake_pair(pair_);
  }
  SignalWake(const SignalWake&) = delete;
  SignalWake& operator=(const SignalWake&) = delete;

  bool watch() {
    if (!platform::open_wake_pair(pair_)) return false;
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(pair_[0]), QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [] { QCoreApplication::quit(); });
    stop_signal::install(pair_[1]);
    return true;
  }

 private:
  SOCKET pair_[2] = {INVALID_SOCKET, INVALID_SOCKET};
};

}  // namespace

void quit_on_termination_signals(QObject* parent) {
  auto* wake = new SignalWake(parent);
  if (!wake->watch()) delete wake;
}
