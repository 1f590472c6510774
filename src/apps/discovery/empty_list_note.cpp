#include "empty_list_note.h"

#include <QEvent>

#include "window_words.h"

EmptyListNote::EmptyListNote(QAbstractScrollArea* list) : QLabel(list->viewport()) {
  setObjectName(QStringLiteral("emptyListReason"));
  setTextFormat(Qt::PlainText);  // interface names and program names come from outside: never markup
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setMargin(layout::kMargin);
  // Clicks and the context menu reach the list beneath, as they do on an empty list without a note.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setForegroundRole(QPalette::Text);  // the list's own colours: text on its base
  hide();
  list->viewport()->installEventFilter(this);
  fit();
}

void EmptyListNote::setReason(const QString& reason) {
  setText(reason);
  setVisible(!reason.isEmpty());
}

bool EmptyListNote::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) fit();
  return QLabel::eventFilter(watched, event);
}

void EmptyListNote::fit() {
  setGeometry(parentWidget()->rect());
}
