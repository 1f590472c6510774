/*
 * Shows the window model's device table to Qt item views. DeviceModel lists the table rows
 * announced so far (shown_), then one row per missing line the window model reports, and turns
 * each row's line, problems and marks into roles. Model row r below shown_ is table row r; later
 * rows map to WindowModel::kMissingRow onward. The update methods bracket each batch of changes in
 * Qt's insert, reset and dataChanged signals. DeviceViewProxy asks the window model, by window
 * row, which rows to show and in what order.
 */
#include "device_model.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>

#include "mark_words.h"
#include "vantrel/device_export.h"
#include "vantrel/shown_form.h"

namespace {
// Side of the transparent blank icon drawn for lines without problems.
constexpr int kIconSize = 16;
// The marks drawn as tags; the inventory's are said by the words after the line.
constexpr std::uint8_t kWatchMarks = row_mark::gone | row_mark::fresh | row_mark::changed;

// The length is passed explicitly, so the whole string is converted rather than only up to a
// terminator.
QString utf8(const std::string& text) {
  // Device strings are UTF-8; invalid sequences show as replacement characters.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

// shown_ starts at the table's current size, so rows already in the table count as announced;
// later rows arrive through rowsAdded.
DeviceModel::DeviceModel(const DeviceTable& table, QObject* parent, const WindowModel* model)
    : QAbstractListModel(parent), table_(table), model_(model), shown_(static_cast<int>(table.size())) {
  flag_ = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  QPixmap clear(kIconSize, kIconSize);
  clear.fill(Qt::transparent);
  blank_ = QIcon(clear);
}

// List rows have no children. Without a window model there are no missing lines. Example: 5
// announced rows and 2 missing lines give 7.
int DeviceModel::rowCount(const QModelIndex& parent) const {
  const auto missing = static_cast<int>(model_ != nullptr ? model_->missing_rows() : 0);
  return parent.isValid() ? 0 : shown_ + missing;
}

// Example: with shown_ = 5, rows 0–4 are table rows 0–4, and row 6 is kMissingRow + 1.
std::size_t DeviceModel::windowRow(int row) const {
  if (row < shown_) return static_cast<std::size_t>(row);
  return WindowModel::kMissingRow + static_cast<std::size_t>(row - shown_);
}

QVariant DeviceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const std::size_t row = windowRow(index.row());
  const bool missing = WindowModel::is_missing_row(row);
  // Missing lines have no table row, so they carry no problems, and table_ is never indexed with a
  // missing row.
  const std::uint8_t problems = missing ? 0 : table_[row].problems();
  const std::uint8_t marks = model_ != nullptr ? model_->row_marks(row) : 0;
  switch (role) {
    case Qt::DisplayRole:  // Copy takes it as it is: with a plan, the line, a tab and the inventory's words
      return utf8(model_ != nullptr ? model_->row_text(row) : shown_form(table_[row].line()));
    case Qt::DecorationRole:
      return problems != 0 ? flag_ : blank_;
    case kProblemsRole:
      return problems;
    case kMarksRole:
      return marks;
    case kTagsRole:
      return (marks & kWatchMarks) != 0 ? QVariant(utf8(watch_tags(marks))) : QVariant();
    case Qt::ForegroundRole:  // a gone line and a missing one are greyed
      return (marks & (row_mark::gone | row_mark::missing)) != 0
                 ? QVariant(QApplication::palette().color(QPalette::Disabled, QPalette::Text))
                 : QVariant();
    case kViaRole: {
      const std::string via = model_ != nullptr ? model_->via_words(row) : std::string();
      return via.empty() ? QVariant() : QVariant(utf8(via));
    }
    case Qt::ToolTipRole: {
      std::string tip = model_ != nullptr ? model_->arrival_words(row) : std::string();
      // marks is nonzero only when model_ is set, so model_ is not null here.
      if (marks != 0) tip += (tip.empty() ? "" : "\n") + model_->mark_words(row);
      if (problems != 0)
        tip += (tip.empty() ? "" : "\n") + problem_words(problems, interface_text(table_[row]));
      return tip.empty() ? QVariant() : QVariant(utf8(tip));
    }
    default:
      return {};
  }
}

void DeviceModel::rowsAdded(std::size_t first, std::size_t count) {
  // This is called with every batch of changes, so an empty batch must emit nothing.
  if (count == 0) return;
  // Setting shown_ between begin and end lets rowCount grow inside the insertion. Example: first
  // 10 and count 3 insert rows 10–12 and set shown_ to 13, ahead of the missing lines.
  beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + count - 1));
  shown_ = static_cast<int>(first + count);
  endInsertRows();
}

void DeviceModel::rowsFlagged(const std::vector<std::size_t>& rows) {
  for (const std::size_t row : rows) {
    const QModelIndex at = index(static_cast<int>(row));
    emit dataChanged(at, at);
  }
}

void DeviceModel::allChanged() {
  // With no rows, index(-1) would not be valid, so nothing is emitted.
  if (rowCount() == 0) return;
  emit dataChanged(index(0), index(rowCount() - 1));
}

void DeviceModel::missingChanged(const std::vector<std::size_t>& rows) {
  for (const std::size_t row : rows) {
    // Missing window row kMissingRow + k sits at model row shown_ + k.
    const QModelIndex at = index(shown_ + static_cast<int>(row - WindowModel::kMissingRow));
    emit dataChanged(at, at);  // the proxy asks again whether it shows it
  }
}

void DeviceModel::inventoryChanged() {
  beginResetModel();  // the missing lines came or went, every line's text changed
  endResetModel();
}

void DeviceModel::emptied() {
  beginResetModel();
  // shown_ is zeroed inside the reset, so the view sees no rows once it ends; rowsAdded then
  // announces rows from 0.
  shown_ = 0;
  endResetModel();
}

DeviceViewProxy::DeviceViewProxy(DeviceModel* source, const WindowModel& model, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source), model_(model) {
  setSourceModel(source);
  setDynamicSortFilter(true);  // rows that arrive go to their place at once
  // This applies the window model's current sort before any view reads the proxy.
  viewChanged();
}

void DeviceViewProxy::viewChanged() {
  // Arrival is the table's own order: no sorting at all.
  if (model_.sort_key() == SortKey::arrival) {
    // Sorting by column -1 restores the source order, and invalidate reruns the filter for a new
    // find.
    sort(-1);
    invalidate();
  } else {
    invalidate();
    // The proxy filters first, then sorts column 0 through lessThan.
    sort(0);
  }
}

std::vector<std::size_t> DeviceViewProxy::shownRows() const {
  std::vector<std::size_t> rows;
  rows.reserve(static_cast<std::size_t>(rowCount()));
  for (int row = 0; row < rowCount(); ++row) {
    // Each proxy row maps to its source row, then to the window row that the export and the window
    // model use.
    rows.push_back(source_->windowRow(mapToSource(index(row, 0)).row()));
  }
  return rows;
}

bool DeviceViewProxy::filterAcceptsRow(int row, const QModelIndex&) const {
  // Rows reach the window model as window rows, so missing lines are filtered by the same call.
  return model_.shows(source_->windowRow(row));
}

bool DeviceViewProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  return model_.goes_before(source_->windowRow(left.row()), source_->windowRow(right.row()));
}
