/*
 * Builds click snapshots and counts clicks in a row by comparing each press with one file-wide
 * record of the last press. The event-based builder reads and rewrites that record, while the one
 * that takes plain values only draws a number, so a synthetic click neither extends nor ends a
 * run. Both draw their numbers from the same counter.
 */
#include "ZKClickState.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QStyleHints>

namespace {

quint64 s_eventNumber = 0;

// The last press, for counting clicks in a row.
struct LastPress {
    quint64 timestamp = 0;
    QPointF global;
    Qt::MouseButton button = Qt::NoButton;
    int count = 0;
    quint64 eventNumber = 0;
};
LastPress s_last;

}  // namespace

std::shared_ptr<ZKClickState> ZKClickState::clickState(const QMouseEvent *event, const QWidget *view)
{
    auto s = std::make_shared<ZKClickState>();
    // Without an event the snapshot keeps its defaults, with no button and a click count of 0, but
    // still gets a number of its own.
    if (!event) {
        s->m_eventNumber = ++s_eventNumber;
        return s;
    }
    s->m_global = event->globalPosition();
    s->m_button = event->button();
    s->m_modifiers = event->modifiers();
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    // Other events leave before s_last is touched, so the release between two presses does not
    // break the run.
    if (!press && !doubleClick) {
        s->m_eventNumber = ++s_eventNumber;
        return s;
    }
    // The same mouse-down seen again (a view and its helper each take a snapshot of it) is not
    // another click: it keeps its count and its number.
    if (s_last.count > 0 && s_last.timestamp == event->timestamp() && s_last.button == event->button()
        && s_last.global == event->globalPosition()) {
        s->m_clickCount = s_last.count;
        s->m_eventNumber = s_last.eventNumber;
        return s;
    }
    s->m_eventNumber = ++s_eventNumber;

    const QStyleHints *hints = QGuiApplication::styleHints();
    const quint64 interval = quint64(hints->mouseDoubleClickInterval());
    const qreal distance = hints->mouseDoubleClickDistance();
    // Each press is measured from the one before it, not from the first. With an interval of 400
    // ms, presses at 1000, 1300 and 1600 on one spot count 1, 2 and 3. The distance is checked per
    // axis, so the allowed area is a square.
    const bool inRow = s_last.button == event->button() && event->timestamp() >= s_last.timestamp
        && event->timestamp() - s_last.timestamp <= interval
        && qAbs(event->globalPosition().x() - s_last.global.x()) <= distance
        && qAbs(event->globalPosition().y() - s_last.global.y()) <= distance;
    int count = inRow ? s_last.count + 1 : 1;
    // Qt already decided this press is the second of a pair, whatever the clock says.
    if (doubleClick && count < 2)
        count = 2;
    s->m_clickCount = count;
    // The number is stored with the count so that a second snapshot of this press can return both.
    s_last = {event->timestamp(), event->globalPosition(), event->button(), count, s->m_eventNumber};
    return s;
}

std::shared_ptr<ZKClickState> ZKClickState::clickState(const QPointF &globalPos, Qt::MouseButton button, int clickCount,
                                                       Qt::KeyboardModifiers modifiers)
{
    auto s = std::make_shared<ZKClickState>();
    s->m_eventNumber = ++s_eventNumber;
    s->m_global = globalPos;
    s->m_button = button;
    s->m_clickCount = clickCount;
    s->m_modifiers = modifiers;
    return s;
}

bool ZKClickState::isContextualMenuClickInView(const QWidget *view) const
{
    return m_button == Qt::RightButton && view && view->rect().contains(mousePointForView(view).toPoint());
}

QPointF ZKClickState::mousePointForView(const QWidget *view) const
{
    // Without a view the point stays in global coordinates.
    return view ? view->mapFromGlobal(m_global) : m_global;
}
