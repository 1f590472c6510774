// Draws a watched line's tags ("gone", "new", "changed") after its text, small and grey: the marks are
// drawn, never part of the line, which Copy and the find take as it is.
#pragma once

#include <QStyledItemDelegate>

class MarkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
