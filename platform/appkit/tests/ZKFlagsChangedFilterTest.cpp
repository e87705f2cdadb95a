// What the application-wide filter tells of the latest input: a keystroke or a click.

#include "ZKFlagsChangedFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Returned as a plain QEvent so that keys and clicks fit in one table of steps.
std::unique_ptr<QEvent> key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers)
{
    return std::make_unique<QKeyEvent>(type, code, modifiers);
}

std::unique_ptr<QEvent> mouse(QEvent::Type type, Qt::KeyboardModifiers modifiers)
{
    return std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, modifiers);
}

} // namespace

TEST(ZKFlagsChangedFilter, TellsWhetherTheLatestInputWasAKeystroke)
{
    // The filter must be in place before the first event is sent, as it can tell only of input
    // that passed through it.
    ZKFlagsChangedFilter::install();
    QWidget widget;
    struct Step {
        const char *what;
        std::unique_ptr<QEvent> event;
        bool keyDown;
    };
    // The steps share one state and run in order. Ctrl+O counts from its ShortcutOverride, since a
    // shortcut may swallow the press itself; the release after it leaves the answer true, and a
    // modifier pressed alone after a click leaves it false.
    Step steps[] = {
        {"a click", mouse(QEvent::MouseButtonPress, Qt::NoModifier), false},
        {"Ctrl+O taken by a shortcut", key(QEvent::ShortcutOverride, Qt::Key_O, Qt::ControlModifier), true},
        {"its release", key(QEvent::KeyRelease, Qt::Key_O, Qt::ControlModifier), true},
        {"a Ctrl-click", mouse(QEvent::MouseButtonPress, Qt::ControlModifier), false},
        {"Ctrl held down alone", key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier), false},
        {"Return typed into a view", key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier), true},
        {"a double click", mouse(QEvent::MouseButtonDblClick, Qt::ControlModifier), false},
        {"Shift held for a click", key(QEvent::ShortcutOverride, Qt::Key_Shift, Qt::ShiftModifier), false},
        {"the button let go", mouse(QEvent::MouseButtonRelease, Qt::NoModifier), false},
    };
    for (Step &step : steps) {
        // sendEvent delivers at once, through the application's event filters, so the answer can
        // be read on the next line. It does not take ownership; the step keeps its event.
        QApplication::sendEvent(&widget, step.event.get());
        EXPECT_EQ(ZKFlagsChangedFilter::currentEventIsKeyDown(), step.keyDown) << step.what;
    }
}
