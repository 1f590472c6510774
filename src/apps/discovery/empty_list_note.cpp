#include "empty_list_note.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

#include "window_words.h"

namespace {

QLabel* makeWords() {
  auto* words = new QLabel;
  words->setTextFormat(Qt::PlainText);  // interface names and program names come from outside: never markup
  words->setWordWrap(true);
  words->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  words->setMargin(layout::kMargin);
  words->setForegroundRole(QPalette::Text);  // the list's own colours: text on its base
  return words;
}

}  // namespace

EmptyListNote::EmptyListNote(QAbstractScrollArea* list)
    : QScrollArea(list->viewport()), list_(list), words_(makeWords()) {
  setObjectName(QStringLiteral("emptyListReason"));
  setWidget(words_);
  setWidgetResizable(true);
  words_->setAutoFillBackground(false);  // setWidget turns it on; the note's viewport paints the list's base
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // wrapped: never wider than the list
  // The list keeps the focus; its keys scroll the note. Clicks, the context menu and a wheel at an end
  // are not taken here: they go on to the list beneath, as on an empty list without a note.
  setFocusPolicy(Qt::NoFocus);
  hide();
  list->viewport()->installEventFilter(this);
  list->installEventFilter(this);
  fit();
}

void EmptyListNote::setReason(const QString& reason) {
  words_->setText(reason);
  verticalScrollBar()->setValue(0);
  setVisible(!reason.isEmpty());
}

bool EmptyListNote::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) fit();
  if (watched == list_ && event->type() == QEvent::KeyPress && isVisible() &&
      scrollByKey(*static_cast<QKeyEvent*>(event)))
    return true;
  return QScrollArea::eventFilter(watched, event);
}

void EmptyListNote::fit() {
  setGeometry(list_->viewport()->rect());
}

bool EmptyListNote::scrollByKey(const QKeyEvent& key) {
  if (key.modifiers() != Qt::NoModifier) return false;
  QScrollBar* bar = verticalScrollBar();
  switch (key.key()) {
    case Qt::Key_Up:
      bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      return true;
    case Qt::Key_Down:
      bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      return true;
    case Qt::Key_PageUp:
      bar->triggerAction(QAbstractSlider::SliderPageStepSub);
      return true;
    case Qt::Key_PageDown:
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      return true;
    case Qt::Key_Home:
      bar->triggerAction(QAbstractSlider::SliderToMinimum);
      return true;
    case Qt::Key_End:
      bar->triggerAction(QAbstractSlider::SliderToMaximum);
      return true;
    default:
      return false;
  }
}
