// The one window: the Refresh button centred at the top, the list of device lines below it, the find
// field (on demand) under the list, the status line at the bottom.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "device_model.h"
#include "empty_list_note.h"
#include "hosts_dialog.h"
#include "pump_pacer.h"
#include "status_label.h"
#include "vantrel/discovery_session.h"
#include "window_model.h"

class MainWindow : public QWidget {
 public:
  // The window shows `model`, which `session` feeds once startDiscovery() has started it. Both outlive
  // the window.
  MainWindow(WindowModel& model, DiscoverySession& session);
  // Stops the session first: its receiving thread wakes this window.
  ~MainWindow() override;

  // Starts the session's receiving thread, which sets up discovery and probes; its news reaches the
  // window through a queued call.
  void startDiscovery();

  // Refresh, for the button and F5: empties the list and probes again. Always -4: it never closes the
  // window.
  int btn_exit_cb();

  // Shows what a change of the model asks for: new, re-flagged or removed rows, a new view, the status.
  void showChanges(const ModelChanges& changes);

  QListView* deviceList() const { return flatList; }
  // Over the list while it is empty: why (the status line's problems in full).
  EmptyListNote* emptyListNote() const { return emptyNote_; }
  QPushButton* refreshButton() const { return refresh_; }
  QLineEdit* findField() const { return find_; }
  QStatusBar* statusBar() const { return statusBar_; }
  StatusLabel* statusLine() const { return status_; }
  DeviceModel* deviceModel() const { return deviceModel_; }
  DeviceViewProxy* deviceView() const { return view_; }
  // Single-shot: brings the hint that nobody answered a probe.
  QTimer* silenceTimer() const { return silence_; }
  // Repeating while the window keeps watching: the next probe round.
  QTimer* watchTimer() const { return watch_; }
  // Keep watching on or off: the context menu's checkable entry and Ctrl+K.
  void setWatching(bool on);

  // Open inventory… (Ctrl+O, the context menu): the dialog, made but not shown; it deletes itself once
  // closed, and opens what it was given through openInventory.
  QFileDialog* makeOpenInventoryDialog();
  // Reads `path` as the plan. A file that cannot be read, or serial numbers planned twice, are said in a
  // message box (window modal, not waited for).
  void openInventory(const QString& path);
  void closeInventory();

  // Discover through SSH host… (the context menu): the one dialog, shown and raised. It deletes itself
  // once closed; the hosts stay with the model.
  HostsDialog* showHostsDialog();

  // A quarter of the screen's width and height, centred on it.
  void placeOnScreen();

  // The selected lines (or all shown), in the order shown, one per line, exactly as shown.
  QString selectedText() const;
  QString allText() const;

  void openFind(const QString& typed = QString());
  void closeFind();
  void sortBy(SortKey key);
  // Writes what is shown to `path` in the format its extension names. The reason when it could not.
  std::optional<QString> saveTo(const QString& path) const;
  // The save dialog (Ctrl+S, and Save list in the menu), made but not shown; it deletes itself once closed,
  // and saves what it was given through saveChosen.
  QFileDialog* makeSaveDialog();
  // Saves to what the dialog chose, of file type `type` (a name the dialog offers): a name without an
  // extension gets the type's, after asking whether to replace a file of that name.
  void saveChosen(QString path, const QString& type);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A local file dropped on the window is opened as the inventory.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildLayout();
  void addShortcuts();
  void showContextMenu(const QPoint& where);
  void askWhereToSave();
  void tell(const QString& message);
  void findChanged();
  void woken();  // the session has news: pump now, or once the pacer's delay has passed
  void pump();

  WindowModel& model_;
  DiscoverySession& session_;
  DeviceModel* deviceModel_;
  DeviceViewProxy* view_;
  QPushButton* refresh_;
  QListView* flatList;  // the list control that shows the device lines
  EmptyListNote* emptyNote_;
  QLineEdit* find_;
  QStatusBar* statusBar_;
  StatusLabel* status_;
  QTimer* silence_;
  QTimer* watch_;
  PumpPacer pacer_;
  QTimer pacing_;                // single-shot: the pump that a trickle's replies wait for
  QPointer<HostsDialog> hosts_;  // while it is open
};
