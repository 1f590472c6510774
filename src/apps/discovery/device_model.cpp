#include "device_model.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>

#include "vantrel/device_export.h"
#include "vantrel/shown_form.h"

namespace {
constexpr int kIconSize = 16;

QString utf8(const std::string& text) {
  // Device strings are UTF-8; invalid sequences show as replacement characters.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

DeviceModel::DeviceModel(const DeviceTable& table, QObject* parent, const WindowModel* window)
    : QAbstractListModel(parent), table_(table), window_(window), shown_(static_cast<int>(table.size())) {
  flag_ = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  QPixmap clear(kIconSize, kIconSize);
  clear.fill(Qt::transparent);
  blank_ = QIcon(clear);
}

int DeviceModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

QVariant DeviceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const DeviceRecord& record = table_[row];
  const std::uint8_t marks = window_ != nullptr ? window_->row_marks(row) : 0;
  switch (role) {
    case Qt::DisplayRole:  // Copy takes it as it is
      return utf8(shown_form(record.line()));
    case Qt::DecorationRole:
      return record.problems() != 0 ? flag_ : blank_;
    case kProblemsRole:
      return record.problems();
    case kMarksRole:
      return marks;
    case kTagsRole:
      return marks != 0 ? QVariant(utf8(Watch::tags(marks))) : QVariant();
    case Qt::ForegroundRole:  // a gone line is greyed
      return (marks & row_mark::gone) != 0
                 ? QVariant(QApplication::palette().color(QPalette::Disabled, QPalette::Text))
                 : QVariant();
    case Qt::ToolTipRole: {
      std::string tip = marks != 0 ? window_->mark_words(row) : std::string();
      if (record.problems() != 0)
        tip += (tip.empty() ? "" : "\n") + problem_words(record.problems(), interface_text(record));
      return tip.empty() ? QVariant() : QVariant(utf8(tip));
    }
    default:
      return {};
  }
}

void DeviceModel::rowsAdded(std::size_t first, std::size_t count) {
  if (count == 0) return;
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
  if (shown_ == 0) return;
  emit dataChanged(index(0), index(shown_ - 1));
}

void DeviceModel::emptied() {
  beginResetModel();
  shown_ = 0;
  endResetModel();
}

DeviceViewProxy::DeviceViewProxy(DeviceModel* source, const WindowModel& window, QObject* parent)
    : QSortFilterProxyModel(parent), window_(window) {
  setSourceModel(source);
  setDynamicSortFilter(true);  // rows that arrive go to their place at once
  viewChanged();
}

void DeviceViewProxy::viewChanged() {
  // Arrival is the table's own order: no sorting at all.
  if (window_.sort_key() == SortKey::arrival) {
    sort(-1);
    invalidate();
  } else {
    invalidate();
    sort(0);
  }
}

std::vector<std::size_t> DeviceViewProxy::shownRows() const {
  std::vector<std::size_t> rows;
  rows.reserve(static_cast<std::size_t>(rowCount()));
  for (int row = 0; row < rowCount(); ++row) {
    rows.push_back(static_cast<std::size_t>(mapToSource(index(row, 0)).row()));
  }
  return rows;
}

bool DeviceViewProxy::filterAcceptsRow(int row, const QModelIndex&) const {
  return window_.shows(static_cast<std::size_t>(row));
}

bool DeviceViewProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  return window_.goes_before(static_cast<std::size_t>(left.row()), static_cast<std::size_t>(right.row()));
}
