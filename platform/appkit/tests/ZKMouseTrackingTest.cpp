// The click state (clicks in a row, keys, contextual clicks, points) and the rubber band
// (geometry, selection rules, drawing, the autoscroll timer).

#include "ZKClickState.h"
#include "ZKRubberbandSelector.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleHints>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Checks the click snapshots and the rubber band with hand-made events and points, so no real
// pointer is needed. Click counts depend on the calls made before, which is why clicksOf sends one
// event with a chosen timestamp and its callers must keep their steps in time order. The band
// tests pass a null view and move the band through updateMousePoint, then compare its rectangles,
// its index sets or the pixels it paints. Only the autoscroll test has to run the event loop,
// because it waits for a timer.
int clicksOf(QEvent::Type type, Qt::MouseButton button, QPointF global, quint64 timestamp, const QWidget *view)
{
    QMouseEvent e(type, view->mapFromGlobal(global), global, button, button, Qt::NoModifier);
    e.setTimestamp(timestamp);
    return ZKClickState::clickState(&e, view)->clickCount();
}

}  // namespace

TEST(ZKClickState, CountsClicksInARow)
{
    QWidget view;
    view.setGeometry(50, 60, 300, 200);
    // The limit is the platform's own setting, so the late steps below are written relative to it;
    // a fixed number could fall on the wrong side elsewhere.
    const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const QPointF p(100, 100);
    struct Step { QEvent::Type type; Qt::MouseButton button; QPointF at; quint64 time; int count; };
    // The rows share one click history, so their order matters. The press at 100200 comes 100
    // after the double click and makes 3, while the one at 100200 + interval + 1 is just past the
    // limit and starts again at 1. A move is no click and counts 0.
    const Step steps[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, p, 100000, 1},
        {QEvent::MouseButtonDblClick, Qt::LeftButton, p, 100100, 2},
        {QEvent::MouseButtonPress, Qt::LeftButton, p, 100200, 3},   // a triple click
        {QEvent::MouseButtonPress, Qt::LeftButton, p, 100200, 3},   // the same press seen again
        {QEvent::MouseButtonPress, Qt::LeftButton, p, 100200 + interval + 1, 1},
        {QEvent::MouseButtonPress, Qt::RightButton, p, 100200 + interval + 50, 1},   // another button
        {QEvent::MouseButtonPress, Qt::RightButton, p + QPointF(40, 0), 100200 + interval + 100, 1},   // moved away
        {QEvent::MouseButtonDblClick, Qt::LeftButton, p, 900000, 2},   // Qt's word wins over a late clock
        {QEvent::MouseMove, Qt::NoButton, p, 900010, 0},
    };
    for (const Step &s : steps)
        EXPECT_EQ(clicksOf(s.type, s.button, s.at, s.time, &view), s.count) << s.time;

    // A view and its helper each take a snapshot of one mouse-down: one number; the next press
    // has another.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event object stays the same and only its timestamp changes, so the timestamp alone has
    // to tell one mouse-down from the next.
    press.setTimestamp(2000000);
    const quint64 first = ZKClickState::clickState(&press, &view)->eventNumber();
    EXPECT_EQ(ZKClickState::clickState(&press, &view)->eventNumber(), first);
    press.setTimestamp(2000000 + interval + 1);
    EXPECT_NE(ZKClickState::clickState(&press, &view)->eventNumber(), first);
}

TEST(ZKClickState, KeysPointsAndContextualClicks)
{
    QWidget view;
    view.setGeometry(50, 60, 300, 200);
    // Worked out from the view, so that the local and global points of the event agree and
    // mousePointForView must give back (10, 20).
    const QPointF global = view.mapToGlobal(QPointF(10, 20));
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 20), global, Qt::LeftButton, Qt::LeftButton,
                  Qt::ShiftModifier | Qt::AltModifier);
    const ZKClickStatePtr s = ZKClickState::clickState(&e, &view);
    EXPECT_TRUE(s->shiftKey());
    EXPECT_TRUE(s->optionKey());
    EXPECT_FALSE(s->commandKey());
    EXPECT_FALSE(s->controlKey());
    EXPECT_EQ(s->mousePointForView(&view), QPointF(10, 20));
    EXPECT_FALSE(s->isContextualMenuClickInView(&view));
    EXPECT_FALSE(s->handled());
    // A fresh snapshot is unhandled and carries -1 as its rename index until something sets it.
    EXPECT_EQ(s->renameIndex(), -1);

    // This overload takes the global point, button, count and keys directly, without an event. The
    // point lies inside the view, so the right button makes it contextual there, but never for a
    // null view.
    const ZKClickStatePtr right = ZKClickState::clickState(global, Qt::RightButton, 1, Qt::NoModifier);
    EXPECT_TRUE(right->isContextualMenuClickInView(&view));
    EXPECT_FALSE(right->isContextualMenuClickInView(nullptr));
    // x = -5 lies left of the view's edge: the right button alone is not enough, the point must be
    // inside too.
    const ZKClickStatePtr outside = ZKClickState::clickState(view.mapToGlobal(QPointF(-5, 20)), Qt::RightButton, 1, {});
    EXPECT_FALSE(outside->isContextualMenuClickInView(&view));
    // Every snapshot is a different mouse-down.
    EXPECT_LT(s->eventNumber(), right->eventNumber());
    EXPECT_LT(right->eventNumber(), outside->eventNumber());
}

TEST(ZKRubberbandSelector, TheBandSpansFromTheMouseDownToThePointer)
{
    const ZKClickStatePtr click = ZKClickState::clickState({0, 0}, Qt::LeftButton, 1, Qt::NoModifier);
    auto band = ZKRubberbandSelector::rubberbandWithView(nullptr, *click, {100, 80}, {});
    EXPECT_TRUE(band->rect().isEmpty());

    // From (100, 80) to (40, 120) the corner is the smaller of each coordinate, (40, 80), and the
    // size is 60 by 40, so the rectangle never turns negative.
    band->updateMousePoint({40, 120});
    EXPECT_EQ(band->rect(), QRectF(40, 80, 60, 40));   // dragged left and down
    EXPECT_EQ(band->previousPoint(), QPointF(100, 80));
    EXPECT_TRUE(band->pointChanged());

    band->updateMousePoint({40, 120});   // a timer round without a move
    EXPECT_FALSE(band->pointChanged());

    // The height is 80 - 20 = 60. rect() keeps the true width 0, and only selectionRect() widens
    // it to 1, as an empty rectangle would intersect nothing.
    band->updateMousePoint({100, 20});   // a vertical line still selects what it crosses
    EXPECT_EQ(band->rect().width(), 0);
    EXPECT_EQ(band->selectionRect(), QRectF(100, 20, 1, 60));
    EXPECT_EQ(band->startPoint(), QPointF(100, 80));
}

TEST(ZKRubberbandSelector, ShiftOrCtrlFlipTheItemsUnderTheBand)
{
    // With Shift or Ctrl the result is the start selection with the items under the band flipped.
    // From {3, 5} and {2, 3, 4}, 3 drops out, 2 and 4 come in and 5 is untouched: {2, 4, 5}.
    // Without them, the items under the band replace the selection.
    struct Case { Qt::KeyboardModifiers keys; ZKIndexSet under; ZKIndexSet expected; };
    const ZKIndexSet start{3, 5};
    const Case cases[] = {
        {Qt::NoModifier, {2, 3, 4}, {2, 3, 4}},
        {Qt::ShiftModifier, {2, 3, 4}, {2, 4, 5}},
        {Qt::ControlModifier, {2, 3, 4}, {2, 4, 5}},
        {Qt::ShiftModifier, {2}, {2, 3, 5}},   // moved back off 3 and 4: their first state returns
        {Qt::ShiftModifier, {}, {3, 5}},
        {Qt::AltModifier, {2}, {2}},
    };
    for (const Case &c : cases) {
        ZKRubberbandSelector band(nullptr, c.keys, {0, 0}, start);
        EXPECT_EQ(band.selectionForItemsUnderBand(c.under), c.expected) << int(c.keys);
        // Asking for a result leaves the stored selection alone, so each round flips against the
        // first state and not against the last result.
        EXPECT_EQ(band.selection(), start);
    }
}

TEST(ZKRubberbandSelector, DrawsAFillAndAFrame)
{
    // The band covers (10, 10) to (30, 30): below, (20, 20) is its middle, (10, 20) its left edge
    // and (5, 5) lies outside.
    ZKRubberbandSelector band(nullptr, Qt::NoModifier, {10, 10}, {});
    band.updateMousePoint({30, 30});
    // Each call paints on a new transparent image, so any alpha found later comes from the band.
    auto draw = [&](bool fill) {
        QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        band.drawInRect(&p, QRectF(0, 0, 40, 40), fill);
        return img;
    };
    const QImage filled = draw(true);
    EXPECT_GT(qAlpha(filled.pixel(20, 20)), 0);
    EXPECT_LT(qAlpha(filled.pixel(20, 20)), 255);   // see-through
    EXPECT_EQ(qAlpha(filled.pixel(5, 5)), 0);
    const QImage framed = draw(false);
    EXPECT_EQ(qAlpha(framed.pixel(20, 20)), 0);
    EXPECT_GT(qAlpha(framed.pixel(10, 20)), 0);
    // Outside the dirty rectangle nothing is drawn.
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The braces end the painter before the image is read.
        QPainter p(&img);
        band.drawInRect(&p, QRectF(32, 32, 5, 5), true);
    }
    EXPECT_EQ(qAlpha(img.pixel(20, 20)), 0);
}

TEST(ZKRubberbandSelector, KeepsAutoscrollingWhileThePointerRests)
{
    ZKRubberbandSelector band(nullptr, Qt::NoModifier, {0, 0}, {});
    QSignalSpy ticks(&band, &ZKRubberbandSelector::autoscrollTimerFired);
    band.start();
    EXPECT_TRUE(band.isAutoscrolling());
    // The second wait proves that the timer repeats, although updateMousePoint is never called in
    // between.
    ASSERT_TRUE(ticks.wait(5000));
    ASSERT_TRUE(ticks.wait(5000));
    band.stop();
    EXPECT_FALSE(band.isAutoscrolling());
}
