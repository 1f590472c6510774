// "Discover through SSH host…": a window owned by the main window with a field and Add for one more host
// to discover through, the hosts added and Remove. What the window model refuses is said under the field
// and nothing is added. Modeless: the list goes on filling while it is open.
//
// It follows the scale of the screen it is on as the main window does: a font of its own at its DPI, and
// on WM_DPICHANGED that font and its measures anew, in the place Windows suggests.
//
// GUI thread only, like the model it changes.
#pragma once

#include <windows.h>

#include <functional>

#include "window_model.h"

class HostsDialog {
 public:
  // Adds to and removes from `model`, and has `show` show what that changed; both outlive the dialog.
  HostsDialog(WindowModel& model, std::function<void(const ModelChanges&)> show)
      : model_(model), show_(std::move(show)) {}
  ~HostsDialog();
  HostsDialog(const HostsDialog&) = delete;
  HostsDialog& operator=(const HostsDialog&) = delete;

  // Shows it over `owner`, made on first use at `dpi` (the owner's); brought forward when it is open.
  void open(HWND owner, int dpi);
  HWND window() const { return hwnd_; }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool create(HWND owner);
  void set_font();
  void on_dpi_changed(int dpi, const RECT& suggested);
  void lay_out();
  void add();
  void remove_selected();
  void list_hosts();

  WindowModel& model_;
  std::function<void(const ModelChanges&)> show_;
  HWND hwnd_ = nullptr;
  HWND note_ = nullptr;
  HWND field_ = nullptr;
  HWND add_ = nullptr;
  HWND refusal_ = nullptr;
  HWND list_ = nullptr;
  HWND remove_ = nullptr;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  HFONT font_ = nullptr;   // at dpi_, for every control
  bool own_font_ = false;  // font_ is ours to delete (not a stock object)
};
