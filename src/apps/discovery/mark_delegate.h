// Draws a line as the list shows it: the device line, then, small and grey, the inventory's words (the
// text after its tab) and the watch's tags ("gone", "new", "changed"). The words and tags are drawn apart
// from the line; Copy and the find take the item's text as it is.
#pragma once

#include <QStyledItemDelegate>

class MarkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
