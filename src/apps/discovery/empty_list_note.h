// Why the list is empty (the status line's problems in full), wrapped to the list's width over its
// viewport, shown only while there is something to say. A label over the view, not a row: the list's row
// count stays 0, and Copy, Save and the find never see it.
#pragma once

#include <QAbstractScrollArea>
#include <QLabel>

class EmptyListNote : public QLabel {
 public:
  // Lies over `list`'s viewport and follows its size.
  explicit EmptyListNote(QAbstractScrollArea* list);

  // Empty hides the note.
  void setReason(const QString& reason);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit();
};
