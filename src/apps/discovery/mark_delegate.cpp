/*
 * Paints a list item in two parts: the style draws the item's text up to its first tab, then the
 * words after the tab, the row's via text and its bracketed tags are joined by two spaces. They
 * are drawn after the line in italic, in the disabled text colour, on a copy of the option, so the
 * model's text is untouched.
 */
#include "mark_delegate.h"

#include <QApplication>
#include <QPainter>

#include "device_model.h"

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
  const QString words = tab < 0 ? QString() : item.text.mid(tab + 1);
  if (tab >= 0) item.text.truncate(tab);
  const QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
  const QString tags = index.data(DeviceModel::kTagsRole).toString();
  QString after = index.data(DeviceModel::kViaRole).toString();
  if (!words.isEmpty()) after += (after.isEmpty() ? QString() : QStringLiteral("  ")) + words;
  if (!tags.isEmpty())
    after += (after.isEmpty() ? QString() : QStringLiteral("  ")) + QStringLiteral("[%1]").arg(tags);
  if (after.isEmpty()) return;
  // Where the line's text ends, as the style laid it out: after the problem flag's room.
  const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
  // The extra text starts two average character widths past the drawn line; its width is clamped
  // at zero when the line already reaches the row's right edge.
  const int end =
      text.left() + item.fontMetrics.horizontalAdvance(item.text) + 2 * item.fontMetrics.averageCharWidth();
  QFont small = item.font;
  small.setItalic(true);
  painter->save();
  painter->setFont(small);
  painter->setPen(item.palette.color(QPalette::Disabled, QPalette::Text));
  painter->drawText(QRect(end, text.top(), std::max(0, option.rect.right() - end), text.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, after);
  painter->restore();
}
