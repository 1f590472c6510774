/*
 * Builds the discovery window and routes every change through it. The session's wake-ups, Refresh,
 * the find, the sort, the watch, inventories and hosts each ask the window model for a
 * ModelChanges. showChanges turns that into DeviceModel updates, a re-sorted proxy, the status
 * line, the empty-list note and the two timers. Wake-ups are queued to the GUI thread and paced by
 * pacer_ before pump reads more from the model. Copy, Copy all and Save read the proxy, so they
 * take only the rows the find shows, in the order shown.
 */
#include "main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "mark_delegate.h"
#include "sort_choices.h"
#include "vantrel/device_export.h"
#include "vantrel/file_save.h"
#include "window_texts.h"

namespace {

// The icon collects the embedded PNGs, one per size, so the platform can pick the closest size
// wherever it shows the icon.
QIcon appIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/IDI_ICON1/%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

// deviceModel_ is created before view_, which takes it as its source. flatList exists before
// emptyNote_, which sits over its viewport.
MainWindow::MainWindow(WindowModel& model, DiscoverySession& session)
    : model_(model),
      session_(session),
      deviceModel_(new DeviceModel(model.list(), this, &model)),
      view_(new DeviceViewProxy(deviceModel_, model, this)),
      refresh_(new QPushButton(texts::kRefresh, this)),
      flatList(new QListView(this)),
      emptyNote_(new EmptyListNote(flatList)),
      find_(new QLineEdit(this)),
      statusBar_(new QStatusBar(this)),
      status_(new StatusLabel(statusBar_)),
      silence_(new QTimer(this)),
      watch_(new QTimer(this)) {
  silence_->setSingleShot(true);
  // pacing_ is single-shot, so a paced pump runs once per start.
  pacing_.setSingleShot(true);
  connect(&pacing_, &QTimer::timeout, this, &MainWindow::woken);
  setWindowTitle(texts::kWindowTitle);
  setWindowIcon(appIcon());
  setAcceptDrops(true);
  flatList->setModel(view_);
  buildLayout();
  addShortcuts();
  connect(refresh_, &QPushButton::clicked, this, &MainWindow::btn_exit_cb);
  connect(find_, &QLineEdit::textChanged, this, &MainWindow::findChanged);
  connect(silence_, &QTimer::timeout, this, [this] { showChanges(model_.silence_elapsed()); });
  connect(watch_, &QTimer::timeout, this, [this] { showChanges(model_.watch_elapsed()); });
  ModelChanges initial;
  initial.status = true;  // the status line says something before discovery has started
  showChanges(initial);
}

MainWindow::~MainWindow() {
  model_.stop_hosts();  // their news wakes this window through the session
  session_.stop();
}

// This runs once, from the event loop after the window is shown; every later wake-up reaches
// woken.
void MainWindow::startDiscovery() {
  session_.start([this] {
    // Within start() and on the receiving thread: only queues the call; the window is not touched here.
    QMetaObject::invokeMethod(this, &MainWindow::woken, Qt::QueuedConnection);
  });
}

void MainWindow::woken() {
  // The pacer decides how long to wait, from the last pump and whether replies are still flowing;
  // zero pumps at once. A running pacing_ timer is left alone, so a burst of wake-ups does not
  // keep pushing the pump later.
  const auto delay = pacer_.delay(PumpPacer::Clock::now(), session_.replies_flowing());
  if (delay.count() == 0) {
    pump();
  } else if (!pacing_.isActive()) {
    pacing_.start(delay);
  }
}

// One pass of listing per turn of the event loop, queued again (through the pacer) while more wait.
void MainWindow::pump() {
  const ModelChanges changes = model_.pump();
  // The pacer learns what this pump did before the next wake-up asks it for a delay.
  pacer_.pumped(changes, PumpPacer::Clock::now());
  showChanges(changes);
  // While the model reports more waiting, another wake-up is queued instead of pumping in a loop,
  // so painting and input run between passes.
  if (changes.more) QMetaObject::invokeMethod(this, &MainWindow::woken, Qt::QueuedConnection);
}

// Both the Refresh button and F5 come here.
int MainWindow::btn_exit_cb() {
  showChanges(model_.refresh());
  return -4;  // continue: Refresh never closes the window
}

void MainWindow::showChanges(const ModelChanges& changes) {
  // Order matters. A clear resets the row count to 0 before the batch's new rows are announced
  // from first_new. An inventory reset also comes before them. The proxy re-sorts only after all
  // rows are in place.
  if (changes.cleared) deviceModel_->emptied();
  if (changes.inventory) deviceModel_->inventoryChanged();
  deviceModel_->rowsAdded(changes.first_new, changes.new_rows);
  if (!changes.reflagged.empty()) deviceModel_->rowsFlagged(changes.reflagged);
  if (!changes.missing_changed.empty()) deviceModel_->missingChanged(changes.missing_changed);
  if (changes.view) {
    view_->viewChanged();
    deviceModel_->allChanged();  // marks that came or went, a line replaced in place
  }
  if (changes.status) {
    const StatusText text = model_.status_text();
    status_->setStatus(QString::fromStdString(text.line), QString::fromStdString(text.details));
    emptyNote_->setReason(QString::fromStdString(text.empty_list));
  }
  // Each value restarts the single-shot silence timer; no value leaves it running.
  if (changes.silence_timer_ms) silence_->start(*changes.silence_timer_ms);
  // A watch_timer_ms holding 0 stops the watch, a positive value restarts it, and no value leaves
  // it as it is.
  if (changes.watch_timer_ms == 0) watch_->stop();
  if (changes.watch_timer_ms.value_or(0) > 0) watch_->start(*changes.watch_timer_ms);
}

void MainWindow::setWatching(bool on) {
  showChanges(model_.set_watching(on));
}

void MainWindow::buildLayout() {
  using layout::kButtonPadding;
  using layout::kGap;
  using layout::kMargin;
  // The status bar spans the window's foot; above it, inside the margins, the button, the list and the
  // find field.
  auto* window = new QVBoxLayout(this);
  // The outer layout has no margins, so the status bar meets the window's edges; the inner box
  // carries the margins.
  window->setContentsMargins(0, 0, 0, 0);
  window->setSpacing(0);
  auto* box = new QVBoxLayout;
  box->setContentsMargins(kMargin, kMargin, kMargin, kGap);
  box->setSpacing(kGap);
  window->addLayout(box, 1);
  statusBar_->setSizeGripEnabled(false);
  status_->setContentsMargins(kMargin / 2, 0, kMargin / 2, 0);  // the text clear of the window's edges
  statusBar_->addWidget(status_, 1);
  window->addWidget(statusBar_);
  // The button keeps its natural size plus the padding on every side, centred; the list takes the rest.
  refresh_->setFixedSize(refresh_->sizeHint() + QSize(2 * kButtonPadding, 2 * kButtonPadding));
  box->addWidget(refresh_, 0, Qt::AlignHCenter);
  box->addWidget(flatList, 1);
  box->addWidget(find_);
  find_->hide();
  find_->setPlaceholderText(texts::kFindHint);
  find_->setClearButtonEnabled(true);
  find_->setAccessibleName(texts::kFind);
  find_->installEventFilter(this);
  flatList->setAccessibleName(texts::kListName);
  flatList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  flatList->setUniformItemSizes(true);   // keeps layout cheap with many thousands of lines
  flatList->setIconSize(QSize(16, 16));  // the problem flag: a line's height
  flatList->setItemDelegate(new MarkDelegate(flatList));
  flatList->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter catches the list's key presses, for type-to-find and Esc.
  flatList->installEventFilter(this);
  connect(flatList, &QWidget::customContextMenuRequested, this, &MainWindow::showContextMenu);
  setTabOrder(refresh_, flatList);
  setTabOrder(flatList, find_);
}

void MainWindow::addShortcuts() {
  auto* copy = new QAction(texts::kCopy, flatList);
  copy->setShortcut(QKeySequence::Copy);
  // Copy acts only while the focus is in the list, leaving Ctrl+C to the find field when that
  // field has the focus.
  copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  copy->setAutoRepeat(false);
  connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(selectedText()); });
  flatList->addAction(copy);

  // A key held down acts once: an auto-repeated F5 would probe every device some 30 times a second.
  const auto shortcut = [this](const QKeySequence& keys, auto&& action) {
    // The shortcuts belong to the window, so they work whichever child has the focus.
    auto* key = new QShortcut(keys, this);
    key->setAutoRepeat(false);
    connect(key, &QShortcut::activated, this, action);
  };
  shortcut(QKeySequence(Qt::Key_F5), [this] { btn_exit_cb(); });
  shortcut(QKeySequence::Find, [this] { openFind(); });
  shortcut(QKeySequence::Save, [this] { askWhereToSave(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { setWatching(!model_.watching()); });
  // A new dialog is made each time, and it deletes itself when closed.
  shortcut(QKeySequence::Open, [this] { makeOpenInventoryDialog()->open(); });
}

// Typing while the list has the focus starts a find; Esc in the find field ends it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // Esc in the find field closes the find before the field sees the key.
  if (watched == find_ && key->key() == Qt::Key_Escape) {
    closeFind();
    return true;
  }
  // Shift and the keypad flag still count as plain typing. Any other modifier, such as Control,
  // leaves the key to the list and its shortcuts.
  const bool plain = (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
  // The printable character is appended to what the find already holds, so typing on from the list
  // continues the same search.
  if (watched == flatList && plain && !key->text().isEmpty() && key->text().at(0).isPrint()) {
    openFind(find_->text() + key->text());
    return true;
  }
  if (watched == flatList && key->key() == Qt::Key_Escape && find_->isVisible()) {
    closeFind();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::openFind(const QString& typed) {
  find_->show();
  if (!typed.isNull()) find_->setText(typed);
  find_->setFocus();
  findChanged();
}

void MainWindow::closeFind() {
  find_->hide();
  // The field is cleared so that the next type-to-find starts from empty.
  find_->clear();
  flatList->setFocus();
  findChanged();
}

void MainWindow::findChanged() {
  std::optional<std::string> text;
  // A hidden field sends std::nullopt, and a shown one sends its text even when empty, so opening
  // and closing the find both reach the model.
  if (find_->isVisible()) text = find_->text().toStdString();
  showChanges(model_.set_find(std::move(text)));
}

void MainWindow::sortBy(SortKey key) {
  showChanges(model_.set_sort(key));
}

void MainWindow::showContextMenu(const QPoint& where) {
  QMenu menu(this);
  // The model, and whether the list has a selection, decide which items are enabled.
  const MenuState state = menu_state(model_, flatList->selectionModel()->hasSelection());
  QAction* copy = menu.addAction(texts::kCopy);
  copy->setEnabled(state.copy);
  QAction* copyAll = menu.addAction(texts::kCopyAll);
  copyAll->setEnabled(state.copy_all);
  QMenu* sort = menu.addMenu(texts::kSortBy);
  // The group makes the sort choices exclusive. Each choice acts through its own connection, not
  // through the checks after exec.
  auto* choices = new QActionGroup(sort);
  for (const words::SortChoice& choice : words::kSortChoices) {
    QAction* item = sort->addAction(QString::fromUtf8(choice.words));
    item->setCheckable(true);
    item->setChecked(model_.sort_key() == choice.key);
    choices->addAction(item);
    connect(item, &QAction::triggered, this, [this, key = choice.key] { sortBy(key); });
  }
  QAction* save = menu.addAction(texts::kSaveList);
  save->setEnabled(state.save);
  menu.addSeparator();
  QAction* watch = menu.addAction(texts::kKeepWatching);
  watch->setCheckable(true);
  watch->setChecked(model_.watching());
  watch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  QAction* open = menu.addAction(texts::kOpenInventory);
  open->setShortcut(QKeySequence::Open);
  QAction* close = menu.addAction(texts::kCloseInventory);
  close->setEnabled(state.close_inventory);
  menu.addSeparator();
  QAction* hosts = menu.addAction(texts::kDiscoverThrough);
  // exec blocks until the menu closes and returns the chosen action or null; a chosen sort item
  // has already acted by then.
  QAction* chosen = menu.exec(flatList->viewport()->mapToGlobal(where));
  if (chosen == hosts) showHostsDialog();
  if (chosen == open) makeOpenInventoryDialog()->open();
  if (chosen == close) closeInventory();
  if (chosen == copy) QGuiApplication::clipboard()->setText(selectedText());
  if (chosen == copyAll) QGuiApplication::clipboard()->setText(allText());
  if (chosen == save) askWhereToSave();
  // A checkable action chosen from the menu has already toggled, so its new state is the wanted
  // one.
  if (chosen == watch) setWatching(watch->isChecked());
}

namespace {

// The extension, without its dot, of the file type the dialog offers as `filter`; the first type's for
// one it does not know.
QString extensionFor(const QString& filter) {
  for (const words::FileType& type : words::kFileTypes) {
    // mid(1) drops the dot the stored extension starts with.
    if (filter == QString::fromUtf8(type.words)) return QString::fromUtf8(type.extension).mid(1);
  }
  return QString::fromUtf8(words::kFileTypes.front().extension).mid(1);
}

}  // namespace

QFileDialog* MainWindow::makeSaveDialog() {
  auto* dialog = new QFileDialog(this, texts::kSaveTitle);
  // The dialog is deleted when closed, so each save opens a fresh one. open() does not wait; the
  // path arrives through fileSelected.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  QStringList types;
  for (const words::FileType& type : words::kFileTypes) types << QString::fromUtf8(type.words);
  dialog->setNameFilters(types);
  // The dialog adds the type's extension to a name typed without one before it asks whether to replace
  // the file, so that it asks about the file that would be replaced.
  dialog->setDefaultSuffix(extensionFor(dialog->selectedNameFilter()));
  // The suffix is kept in step with the chosen type, so switching types changes the extension
  // added.
  connect(dialog, &QFileDialog::filterSelected, dialog,
          [dialog](const QString& filter) { dialog->setDefaultSuffix(extensionFor(filter)); });
  connect(dialog, &QFileDialog::fileSelected, this,
          [this, dialog](const QString& path) { saveChosen(path, dialog->selectedNameFilter()); });
  return dialog;
}

QFileDialog* MainWindow::makeOpenInventoryDialog() {
  auto* dialog = new QFileDialog(this, texts::kOpenInventoryTitle);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilters({QString::fromUtf8(words::kInventoryFiles), QString::fromUtf8(words::kAllFiles)});
  // A chosen file goes through openInventory, the same path as a dropped file.
  connect(dialog, &QFileDialog::fileSelected, this, &MainWindow::openInventory);
  return dialog;
}

void MainWindow::openInventory(const QString& path) {
  const InventoryOpened opened = model_.open_inventory(path.toStdString());
  showChanges(opened.changes);
  // An error and notes may both come, and each gets its own non-blocking message.
  if (!opened.error.empty()) tell(QString::fromStdString(opened.error));
  if (!opened.notes.empty()) tell(QString::fromStdString(opened.notes));
}

HostsDialog* MainWindow::showHostsDialog() {
  // A new dialog is made only when hosts_ is null; otherwise the existing one is brought to the
  // front.
  if (!hosts_) {
    hosts_ = new HostsDialog(
        model_, [this](const ModelChanges& changes) { showChanges(changes); }, this);
    hosts_->setAttribute(Qt::WA_DeleteOnClose);
  }
  hosts_->show();
  hosts_->raise();
  hosts_->activateWindow();
  return hosts_;
}

void MainWindow::closeInventory() {
  showChanges(model_.close_inventory());
}

// Not waited for: the window goes on listing while the message shows.
void MainWindow::tell(const QString& message) {
  // The box deletes itself when closed, so repeated messages leave nothing behind.
  auto* box = new QMessageBox(QMessageBox::Warning, texts::kWindowTitle, message, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

namespace {

// The one local file a drop carries, or an empty string.
QString droppedFile(const QMimeData* data) {
  // Exactly one URL is required. Several files, none, or a non-local URL give an empty string.
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl& url = data->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Because the drag is refused unless it carries one local file, dropEvent only receives such
  // drags.
  if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString path = droppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  openInventory(path);
}

void MainWindow::askWhereToSave() {
  makeSaveDialog()->open();
}

void MainWindow::saveChosen(QString path, const QString& type) {
  // A platform's own dialog may hand the name back as typed: the extension is added here then, and the
  // question whether to replace that file asked here.
  if (QFileInfo(path).suffix().isEmpty()) {
    // Example: a typed name devices becomes devices, a dot and the chosen type's extension. The
    // replace question defaults to No, so dismissing it saves nothing.
    path += QLatin1Char('.') + extensionFor(type);
    if (QFileInfo::exists(path) &&
        QMessageBox::question(this, texts::kSaveTitle,
                              texts::kReplaceQuestion.arg(QFileInfo(path).fileName()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
  }
  // saveTo gives back the failure's message, which goes into the warning.
  if (const std::optional<QString> failed = saveTo(path)) {
    QMessageBox::warning(this, texts::kWindowTitle, texts::kSaveFailed.arg(*failed));
  }
}

std::optional<QString> MainWindow::saveTo(const QString& path) const {
  const std::string file = path.toStdString();
  // Only the rows the proxy shows are exported, in its order; format_for chooses the format from
  // the path.
  const std::string contents = model_.export_rows(view_->shownRows(), format_for(file));
  if (const std::optional<std::string> failed = save_file(file, contents))
    return QString::fromStdString(*failed);
  return std::nullopt;
}

void MainWindow::placeOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, the window keeps its default size and place.
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  // The window takes a quarter of the screen each way, centred. Example: a 1920×1080 screen gives
  // 480×270, placed with its middle at the screen's middle.
  resize(area.width() / 4, area.height() / 4);
  move(area.center() - QPoint(width() / 2, height() / 2));
}

QString MainWindow::selectedText() const {
  QModelIndexList rows = flatList->selectionModel()->selectedRows();
  // selectedRows follows the selection order; sorting by proxy row gives the lines in the order
  // shown.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList lines;
  // Each line is the row's display text, which with a window model is its row_text.
  for (const QModelIndex& row : rows) lines << row.data().toString();
  return lines.join(QLatin1Char('\n'));
}

QString MainWindow::allText() const {
  QStringList lines;
  // Only proxy rows are read, so lines hidden by the find are left out.
  for (int row = 0; row < view_->rowCount(); ++row) lines << view_->index(row, 0).data().toString();
  return lines.join(QLatin1Char('\n'));
}
