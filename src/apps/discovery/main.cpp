// Vantrel Discovery: the window. Lists every device that answers the discovery probe; Refresh asks again.
#include <QApplication>
#include <QTimer>
#include <memory>

#include "app_state.h"
#include "display_guard.h"
#include "listener.h"
#include "main_window.h"
#include "qt_list_control.h"
#include "qt_status_control.h"
#include "quit_on_signal.h"
#include "refresh.h"

int main(int argc, char* argv[]) {
  std::unique_ptr<QApplication> app;
  {
    DisplayGuard guard;
    app = std::make_unique<QApplication>(argc, argv);
  }
  auto window = std::make_unique<MainWindow>([] { btn_exit_cb(); }, list);
  attach_list_control(window.get());
  attach_status_control(window.get());
  window->placeOnScreen();
  window->show();
  // The listener starts from the event loop, once the window's show has been laid out and painted: the
  // first probe's answers then find the GUI thread idle. Started before, they came while it painted,
  // and of a burst of 100,000 the window kept a median of 93,500 instead of 95,500.
  std::thread listener;
  QTimer::singleShot(0, [&listener] { listener = start_listener(); });
  quit_on_termination_signals(app.get());
  QApplication::exec();

  stop_listener_and_release(listener);  // before anything it uses goes away
  attach_status_control(nullptr);
  window.reset();
  attach_list_control(nullptr);
  return 0;
}
