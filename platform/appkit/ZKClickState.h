#pragma once
// A snapshot of one mouse-down: which button, how many clicks in a row, the modifier keys, where,
// plus two marks the view sets while it handles the click (handled, the index to rename on
// mouse-up).
//
// Qt reports a second press as a double-click event but never counts further; the click count here
// is counted across presses: a press of the same button within the system's double-click interval
// and within its drag distance of the last one adds one (so the third press of a triple click
// counts 3). A snapshot taken again of the same mouse-down (same time, place and button) answers
// the same count and number, so a view and the helper it hands the event to agree on the click.
//
// The keys keep the names the browsers reason in: the command key is Ctrl, the option key Alt, the
// control key Meta. A contextual-menu click is a right-button press.
// Main thread.

#include <QPointF>
#include <Qt>
#include <memory>

class QMouseEvent;
class QWidget;

class ZKClickState {
public:
    // A snapshot of a press or double-click event (other events give a click count of 0).
    static std::shared_ptr<ZKClickState> clickState(const QMouseEvent *event, const QWidget *view);
    // A snapshot from given values (synthetic clicks, tests); the click count is as given.
    static std::shared_ptr<ZKClickState> clickState(const QPointF &globalPos, Qt::MouseButton button, int clickCount,
                                                    Qt::KeyboardModifiers modifiers);

    int clickCount() const { return m_clickCount; }
    bool isSingleClick() const { return m_clickCount == 1; }
    bool isDoubleClick() const { return m_clickCount == 2; }
    Qt::MouseButton button() const { return m_button; }
    Qt::KeyboardModifiers modifierFlags() const { return m_modifiers; }
    bool shiftKey() const { return m_modifiers & Qt::ShiftModifier; }
    bool commandKey() const { return m_modifiers & Qt::ControlModifier; }
    bool optionKey() const { return m_modifiers & Qt::AltModifier; }
    bool controlKey() const { return m_modifiers & Qt::MetaModifier; }

    // A right-button press whose point lies inside `view`.
    bool isContextualMenuClickInView(const QWidget *view) const;
    // The click's point in `view`'s coordinates.
    QPointF mousePointForView(const QWidget *view) const;
    QPointF globalPosition() const { return m_global; }
    // A process-wide number that tells one mouse-down from another: one greater for every new
    // mouse-down (and for every snapshot of another kind of event).
    quint64 eventNumber() const { return m_eventNumber; }

    bool handled() const { return m_handled; }
    void setHandled(bool h) { m_handled = h; }
    // The item to rename when the mouse goes up on its title; -1 for none.
    qint64 renameIndex() const { return m_renameIndex; }
    void setRenameIndex(qint64 index) { m_renameIndex = index; }

private:
    QPointF m_global;
    Qt::MouseButton m_button = Qt::NoButton;
    Qt::KeyboardModifiers m_modifiers;
    int m_clickCount = 0;
    quint64 m_eventNumber = 0;
    bool m_handled = false;
    qint64 m_renameIndex = -1;
};

using ZKClickStatePtr = std::shared_ptr<ZKClickState>;
