#pragma once
// Driving a split view's divider with real mouse events in tests.

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// Real mouse events, sent where the window would send them: to the widget under the pointer when
// the button goes down, then to that widget until it comes up.
struct Mouse {
    QWidget *top;
    QWidget *grabber = nullptr;

    QPoint local(QPoint p) const { return grabber->mapFrom(top, p); }
    void press(QPoint p)
    {
        grabber = top->childAt(p);
        ASSERT_NE(grabber, nullptr);
        QTest::mousePress(grabber, Qt::LeftButton, {}, local(p));
    }
    // A widget that hides loses the mouse: the window system sends it nothing more.
    void move(QPoint p)
    {
        ASSERT_TRUE(grabber->isVisible());
        QTest::mouseMove(grabber, local(p));
    }
    void release(QPoint p)
    {
        ASSERT_TRUE(grabber->isVisible());
        QTest::mouseRelease(grabber, Qt::LeftButton, {}, local(p));
    }
    void doubleClickPress(QPoint p) { QTest::mouseDClick(grabber, Qt::LeftButton, {}, local(p)); }
};
