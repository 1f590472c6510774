// The one window: the Refresh button centred at the top, the list of device lines below it, the status
// line (a status bar) at the bottom. It renders the window model: each of the model's calls says what
// changed, and show() puts exactly that on screen.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "clipboard.h"
#include "empty_list_note.h"
#include "hosts_dialog.h"
#include "pump_pacer.h"
#include "vantrel/discovery_session.h"
#include "win32_list.h"
#include "window_model.h"
#include "window_scale.h"

class MainWindow {
 public:
  // Posted to window() by the receiving thread when news starts waiting in the session.
  static constexpr UINT kRepliesWaiting = WM_APP + 1;

  // Both must outlive the window; `model` takes its news from `session`.
  MainWindow(WindowModel& model, DiscoverySession& session);
  // Stops the session first: it is this window that the receiving thread posts to.
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // A step of the window's creation that Windows refused, with the error it gave right then.
  struct Failure {
    const char* step = nullptr;  // as in "cannot <step>"
    DWORD code = 0;
  };

  // Registers the class and creates the window, hidden, at a quarter of the screen, centred. False (with
  // a diagnostic line naming the step and its error) when Windows refuses.
  bool create(HINSTANCE instance);

  // Starts the session's receiving thread, which wakes this window with kRepliesWaiting. After create().
  void start_discovery();

  // F5, Ctrl+F, Ctrl+S, Ctrl+K, Ctrl+O, Ctrl+C, Ctrl+A, Esc and Tab between the controls, wherever the focus
  // is. True when `message` was used; F5's auto-repeats are used up without a Refresh.
  bool translate(MSG& message);

  HWND window() const { return hwnd_; }
  HWND list() const { return list_.handle(); }

  // Refresh, for the button and F5: empties the list, probes again. Returns -4 ("continue"): Refresh
  // never closes the window.
  int btn_exit_cb();

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool on_timer(UINT_PTR timer);
  bool create_controls(HINSTANCE instance);
  bool create_list(HINSTANCE instance);
  void create_tooltip(HINSTANCE instance);
  bool failed(const char* step);  // records the step with the last error; false
  void apply_scale();             // font_ and measures_ to every control, for dpi_
  void on_dpi_changed(int dpi, const RECT& suggested);
  void lay_out(int width, int height);
  void lay_out();  // for the client area as it is
  void show(const ModelChanges& changes);
  void show_status();
  void on_command(WORD id);
  void copy(const std::vector<std::wstring>& lines);
  void try_copy();
  void tell_copy_failed(const ClipboardResult& result);
  void show_context_menu(LPARAM where);
  void replies_waiting();
  void open_find(wchar_t first = 0);  // `first`: a character typed into the list, carried over
  void close_find();
  void find_changed();
  void save_list();
  void open_inventory();  // asks which file
  void open_inventory(const std::wstring& path);
  void on_drop(HDROP drop);
  void tell(const std::string& message);
  void tell_save_failed(const std::string& reason);
  void on_list_mouse_move(LPARAM where);
  LRESULT on_notify(const NMHDR& header);
  static LRESULT CALLBACK list_proc(HWND list_box, UINT message, WPARAM wparam, LPARAM lparam);
  void relay_to_tooltip(UINT message, WPARAM wparam, LPARAM lparam);

  // GUI thread only: made, used and destroyed by the thread that runs the message loop.
  WindowModel& model_;
  PumpPacer pacer_;  // when the replies of a trickle are listed
  DiscoverySession& session_;
  Win32List list_;
  EmptyListNote empty_note_;  // over the list while it is empty: why
  HWND hwnd_ = nullptr;
  HWND refresh_ = nullptr;
  HWND status_ = nullptr;
  HWND find_ = nullptr;              // the find field, shown while a find is open
  HWND tooltip_ = nullptr;           // explains a flagged line under the mouse
  HostsDialog hosts_;                // Discover through SSH host…: made on first use, then hidden and shown
  WNDPROC list_box_proc_ = nullptr;  // the list box's own procedure, which list_proc passes messages on to
  bool find_open_ = false;           // the find's text itself lives in the model
  int find_height_ = 0;
  int tip_item_ = -1;      // the item the tooltip last spoke of
  std::wstring tip_;       // its text, kept while the tooltip shows it
  int dpi_ = kDefaultDpi;  // of the screen the window is on
  Measures measures_ = Measures::at(kDefaultDpi);
  HFONT font_ = nullptr;
  bool own_font_ = false;  // made from the system message font, not a stock object
  SIZE button_{};          // the button's size: its text's extent plus the padding
  HACCEL accelerators_ = nullptr;
  Failure failure_;            // the step of create() that failed
  std::wstring pending_copy_;  // the text of a copy still trying to open the clipboard
  int copy_tries_ = 0;
};
