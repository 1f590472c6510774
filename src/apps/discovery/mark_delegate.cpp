#include "mark_delegate.h"

#include <QApplication>
#include <QPainter>

#include "device_model.h"

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const QString tags = index.data(DeviceModel::kTagsRole).toString();
  if (tags.isEmpty()) return;
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  // Where the line's text ends, as the style laid it out: after the problem flag's room.
  const QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
  const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
  const int end =
      text.left() + item.fontMetrics.horizontalAdvance(item.text) + 2 * item.fontMetrics.averageCharWidth();
  QFont small = item.font;
  small.setItalic(true);
  painter->save();
  painter->setFont(small);
  painter->setPen(item.palette.color(QPalette::Disabled, QPalette::Text));
  painter->drawText(QRect(end, text.top(), std::max(0, option.rect.right() - end), text.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("[%1]").arg(tags));
  painter->restore();
}
