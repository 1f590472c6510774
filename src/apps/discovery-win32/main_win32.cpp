// Vantrel Discovery: the window, Win32 front end. Lists every device that answers the discovery probe;
// Refresh asks again.
#include <windows.h>

#include "main_window_win32.h"
#include "vantrel/discovery_session.h"
#include "vantrel/unblocked_output.h"
#include "window_model.h"

namespace {

// Until WM_QUIT. The window's keys (F5, Ctrl+C, Tab) are taken before the focused control sees them.
void run_message_loop(MainWindow& window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.translate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  // Destroyed in reverse: the window (which first stops the session, whose thread posts to it), then the
  // model, then the session, then the output. Every line printed goes through the output's writer
  // threads: a standard output nobody reads must not stop the window.
  diag::UnblockedOutput output("vantrel-discovery");
  DiscoverySession session(SessionOptions{{}, "this window"});
  WindowModel model(session, [&output] { return output.dropped(); });
  MainWindow window(model, session);
  if (!window.create(instance)) return 1;
  ShowWindow(window.window(), show_command);
  // UpdateWindow paints at once, so the receiving thread starts with the window on screen and painted,
  // and the first probe's answers find the GUI thread idle (the Qt window waits for its event loop
  // instead).
  UpdateWindow(window.window());
  window.start_discovery();
  run_message_loop(window);
  return 0;
}
