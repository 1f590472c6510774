// Vantrel Discovery: the window. Lists every device that answers the discovery probe; Refresh asks again.
#include <QApplication>
#include <QTimer>
#include <memory>

#include "display_guard.h"
#include "main_window.h"
#include "quit_on_signal.h"
#include "vantrel/discovery_session.h"
#include "vantrel/stop_signal.h"
#include "vantrel/unblocked_output.h"
#include "window_model.h"

int main(int argc, char* argv[]) {
  // Before Qt makes threads of its own, which inherit it: the signals' watch then takes them for all, and a
  // signal during the start waits for the watch instead of ending the window unordered.
  stop_signal::hold();
  std::unique_ptr<QApplication> app;
  {
    DisplayGuard guard;
    app = std::make_unique<QApplication>(argc, argv);
  }
  // Every line printed from here on goes through writer threads: a standard output nobody reads must not
  // stop the window. Made before the session's thread prints, ended after it (and the window) stopped.
  diag::UnblockedOutput output("vantrel-discovery");
  DiscoverySession session({{}, "this window"});
  WindowModel model(session, [&output] { return output.dropped(); });
  MainWindow window(model, session);
  window.placeOnScreen();
  window.show();
  // Discovery starts from the event loop, once the window's show has been laid out and painted: the
  // first probe's answers then find the GUI thread idle.
  QTimer::singleShot(0, &window, &MainWindow::startDiscovery);
  quit_on_termination_signals(app.get());
  QApplication::exec();
  return 0;  // the window stops the session it woke; then the model, the session, the output and Qt go
}
