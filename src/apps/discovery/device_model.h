// The Qt views of the window model's device table: a list model over the rows (the table keeps them; this
// model holds no copy), then, with an inventory open, one row per planned device for its missing line,
// and a proxy that shows them as the window model says: the rows its find lets
// through, in its sort's order.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <optional>
#include <string>
#include <vector>

#include "vantrel/device_table.h"
#include "window_model.h"

class DeviceModel : public QAbstractListModel {
 public:
  // The row's problem::* bits.
  static constexpr int kProblemsRole = Qt::UserRole + 1;
  // The row's watch marks (row_mark::*), and their tags as drawn after the line ("gone").
  static constexpr int kMarksRole = Qt::UserRole + 2;
  static constexpr int kTagsRole = Qt::UserRole + 3;
  // "via gw" drawn after a far device's line, never part of it.
  static constexpr int kViaRole = Qt::UserRole + 4;

  // The marks come from the window model `model`, when given.
  explicit DeviceModel(const DeviceTable& table, QObject* parent = nullptr,
                       const WindowModel* model = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The table changed: rows [first, first + count) came; these rows' problems or marks changed; it was
  // emptied; the marks went; these missing lines (window rows) came or went; an inventory was opened or
  // closed.
  void rowsAdded(std::size_t first, std::size_t count);
  void rowsFlagged(const std::vector<std::size_t>& rows);
  void emptied();
  void allChanged();
  void missingChanged(const std::vector<std::size_t>& rows);
  void inventoryChanged();

  // The window model's row (a table row, or WindowModel::kMissingRow on) of this model's row `row`: the
  // missing lines follow the table rows announced so far.
  std::size_t windowRow(int row) const;

  const DeviceTable& table() const { return table_; }

 private:
  const DeviceTable& table_;
  const WindowModel* model_;
  int shown_ = 0;  // the rows this model has announced; the table may run ahead of it within a call
  QIcon flag_;
  QIcon blank_;  // as wide as the flag, so that every line starts at the same place
};

class DeviceViewProxy : public QSortFilterProxyModel {
 public:
  DeviceViewProxy(DeviceModel* source, const WindowModel& model, QObject* parent = nullptr);

  // The window model's find or sort changed: filter and sort again.
  void viewChanged();

  // The window rows shown (table rows and missing lines), in the order shown.
  std::vector<std::size_t> shownRows() const;

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  const DeviceModel* source_;
  const WindowModel& model_;
};
