// Why the list is empty (the status line's problems in full), wrapped to the list's width over its
// viewport, shown only while there is something to say. A note over the view, not a row: the list's row
// count stays 0, and Copy, Save and the find never see it. Taller than the list (a small window, many
// problems), it scrolls, so that every line can be read: by its scroll bar, the wheel, and the list's
// arrow, page, Home and End keys, while the list keeps the focus.
#pragma once

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollArea>

class EmptyListNote : public QScrollArea {
 public:
  // Lies over `list`'s viewport and follows its size.
  explicit EmptyListNote(QAbstractScrollArea* list);

  // Empty hides the note; new words show from their first line.
  void setReason(const QString& reason);
  QString text() const { return words_->text(); }
  // The words, as tall as they wrap to the note's width.
  QLabel* words() const { return words_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit();
  bool scrollByKey(const QKeyEvent& key);

  QAbstractScrollArea* list_;
  QLabel* words_;
};
