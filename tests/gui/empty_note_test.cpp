// The empty list's note when it says more than the list has room for: it wraps to the list's width and
// scrolls, so that every line can be read, while the list keeps the focus and its context menu. Without
// any network: the note is given its words as the window gives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <functional>

#include "pump.h"
#include "window_under_test.h"

namespace {

// Several problems, a paragraph each, as the status line's details give them.
const QString kManyProblems = QStringLiteral(
    "No device has answered. Check that the devices are powered and on this network, and that the "
    "firewall lets UDP port 5556 in.\n\n"
    "Another program is using UDP port 5556 (vantrel-discover, process 4242); devices' answers may reach "
    "it instead of this window.\n\n"
    "Replies lost: 12 longer than 2,048 bytes (not replies of this protocol).\n\n"
    "The last line of the note: it must be reachable.");

class EmptyNote : public testing::Test {
 protected:
  void SetUp() override {
    note_ = ui_.window.emptyListNote();
    list_ = ui_.window.deviceList();
  }

  // The window at `size`, the note saying `words`.
  void show(const QSize& size, const QString& words) {
    ui_.window.resize(size);
    note_->setReason(words);
    pump_for(50);
  }

  QScrollBar* bar() const { return note_->verticalScrollBar(); }
  // Where the words' last pixel row is, in the note's viewport.
  int wordsBottom() const { return note_->words()->mapTo(note_->viewport(), QPoint(0, note_->words()->height())).y(); }
  int wordsTop() const { return note_->words()->mapTo(note_->viewport(), QPoint(0, 0)).y(); }
  bool lastLineShows() const { return wordsBottom() == note_->viewport()->height(); }
  std::string seen() const {
    return "words " + std::to_string(wordsTop()) + ".." + std::to_string(wordsBottom()) + " in a viewport of " +
           std::to_string(note_->viewport()->height()) + ", scrolled " + std::to_string(bar()->value()) + " of " +
           std::to_string(bar()->maximum());
  }

  WindowUnderTest ui_;
  EmptyListNote* note_ = nullptr;
  QListView* list_ = nullptr;
};

// At a small window's size the note is wrapped whole to the list's width, taller than the list, with a
// scroll bar; at a large one the same words fit without one.
TEST_F(EmptyNote, WrapsWholeAndScrollsOnlyWhenTallerThanTheList) {
  struct Case {
    QSize window;
    bool scrolls;
  };
  for (const Case c : {Case{{320, 200}, true}, Case{{900, 700}, false}}) {
    SCOPED_TRACE(c.window.width());
    show(c.window, kManyProblems);
    EXPECT_EQ(note_->geometry(), list_->viewport()->rect());
    const QLabel* words = note_->words();
    EXPECT_EQ(words->width(), note_->viewport()->width()) << "not wrapped to the list's width";
    EXPECT_GE(words->height(), words->heightForWidth(words->width())) << "the words are cut: " << seen();
    EXPECT_EQ(bar()->isVisible(), c.scrolls) << seen();
    EXPECT_EQ(bar()->maximum() > 0, c.scrolls) << seen();
    EXPECT_FALSE(note_->horizontalScrollBar()->isVisible());
    EXPECT_EQ(wordsTop(), 0) << "the note does not start at its first line: " << seen();
  }
}

// Each way a person scrolls brings the last line into sight, and stops there; Home brings the first back.
TEST_F(EmptyNote, EveryWayOfScrollingReachesTheLastLine) {
  const auto key = [this](Qt::Key pressed) { return [this, pressed] { QTest::keyClick(list_, pressed); }; };
  // To the note's viewport: a wheel turned over the words reaches it so (an event sent, not turned, is
  // not passed on from the words).
  const auto wheel = [this] {
    const QPointF at(note_->viewport()->width() / 2.0, 5.0);
    QWheelEvent turn(at, note_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(note_->viewport(), &turn);
  };
  const auto page_bar = [this] { bar()->triggerAction(QAbstractSlider::SliderPageStepAdd); };
  struct Way {
    const char* what;
    std::function<void()> step;
  };
  const Way ways[] = {{"End in the list", key(Qt::Key_End)},
                      {"Page Down in the list", key(Qt::Key_PageDown)},
                      {"Down in the list", key(Qt::Key_Down)},
                      {"the wheel over the note", wheel},
                      {"the scroll bar's page", page_bar}};
  show({320, 200}, kManyProblems);
  list_->setFocus();
  ASSERT_GT(bar()->maximum(), 0) << seen();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    for (int step = 0; step < 200 && !lastLineShows(); ++step) way.step();
    EXPECT_TRUE(lastLineShows()) << seen();
    way.step();
    EXPECT_TRUE(lastLineShows()) << "past the last line: " << seen();
    QTest::keyClick(list_, Qt::Key_Home);
    EXPECT_EQ(wordsTop(), 0) << "Home did not bring the first line back: " << seen();
    EXPECT_TRUE(list_->hasFocus()) << "the note took the focus";
  }
}

// New words start at their first line, however far the last ones were scrolled.
TEST_F(EmptyNote, NewWordsShowFromTheirFirstLine) {
  show({320, 200}, kManyProblems);
  QTest::keyClick(list_, Qt::Key_End);
  ASSERT_GT(bar()->value(), 0);
  note_->setReason(kManyProblems + QStringLiteral("\n\nOne more problem."));
  pump_for(20);
  EXPECT_EQ(bar()->value(), 0) << seen();
}

// A right click on the note is the list's: its menu, at the place clicked in the list's viewport.
TEST_F(EmptyNote, TheListsContextMenuWorksOnTheNote) {
  show({320, 200}, kManyProblems);
  QObject::disconnect(list_, &QWidget::customContextMenuRequested, &ui_.window, nullptr);  // no modal menu
  QSignalSpy asked(list_, &QWidget::customContextMenuRequested);
  const QPoint at(30, 20);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, note_->words()->mapToGlobal(at));
  QApplication::sendEvent(note_->words(), &click);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.front().front().toPoint(), note_->words()->mapTo(list_->viewport(), at));
}

}  // namespace
