#pragma once
// The rubber band of a selection drag: the rectangle from the mouse-down to the pointer, the
// selection it began with, the modifier keys of the mouse-down, and its drawing.
//
// Qt is event-driven, so there is no tracking loop: the view makes a band at the mouse-down that
// may become one (after the pointer moved more than the drag slop), feeds it every mouse-move with
// updateMousePoint(), and drops it at the mouse-up. Points are in the view's content coordinates
// (those of the item geometry, scroll offset included), so the band's corner stays on the spot
// where it began while the view scrolls.
//
// While the pointer rests beyond the view's edge the view must keep scrolling: between start()
// and stop() the band fires autoscrollTimerFired() every kAutoscrollInterval; the view then
// scrolls towards the pointer and updates the band with the pointer's last position.
//
// Selection: with Shift or the command key (Ctrl) held at the mouse-down the items under the band
// flip against the starting selection (symmetric difference), otherwise exactly the items under
// the band are selected (selectionForItemsUnderBand). Main thread.

#include "ZKClickState.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QTimer>
#include <memory>

class QPainter;
class QWidget;

using ZKIndexSet = QSet<qint64>;

class ZKRubberbandSelector : public QObject {
    Q_OBJECT
public:
    static constexpr double kAutoscrollInterval = 0.05;   // seconds between autoscroll steps

    // A band in `view` starting at `startPoint` (content coordinates), for the click and the
    // selection at the mouse-down.
    static std::unique_ptr<ZKRubberbandSelector> rubberbandWithView(QWidget *view, const ZKClickState &clickState,
                                                                    const QPointF &startPoint, ZKIndexSet selection);
    ZKRubberbandSelector(QWidget *view, Qt::KeyboardModifiers modifiers, const QPointF &startPoint, ZKIndexSet selection);
    ~ZKRubberbandSelector() override;

    void updateMousePoint(const QPointF &point);
    QPointF startPoint() const { return m_start; }
    QPointF currentPoint() const { return m_current; }
    QPointF previousPoint() const { return m_previous; }
    bool pointChanged() const { return m_current != m_previous; }

    // The band: the rectangle spanned by the start point and the current point.
    QRectF rect() const;
    // The band for hit tests: a zero width or height becomes 1, so a line-thin band still selects.
    QRectF selectionRect() const;

    const ZKIndexSet &selection() const { return m_selection; }   // at the mouse-down
    Qt::KeyboardModifiers modifierFlags() const { return m_modifiers; }
    bool togglesSelection() const { return m_modifiers & (Qt::ShiftModifier | Qt::ControlModifier); }
    // The selection to show for the items now under the band (see above).
    ZKIndexSet selectionForItemsUnderBand(const ZKIndexSet &underBand) const;
    // The items in exactly one of the two sets.
    static ZKIndexSet toggledSelection(const ZKIndexSet &selection, const ZKIndexSet &toggled);

    bool didSelectWhileDragging() const { return m_didSelect; }
    void setDidSelectWhileDragging(bool b) { m_didSelect = b; }

    // Draws the band (in the painter's coordinates, those of the points): with `grayFill` the
    // translucent fill, without it the frame; views draw both, fill first.
    void drawInRect(QPainter *painter, const QRectF &dirtyRect, bool grayFill) const;

    void start();
    void stop();
    bool isAutoscrolling() const { return m_timer.isActive(); }

Q_SIGNALS:
    void autoscrollTimerFired();

private:
    QPointer<QWidget> m_view;
    Qt::KeyboardModifiers m_modifiers;
    QPointF m_start, m_current, m_previous;
    ZKIndexSet m_selection;
    bool m_didSelect = false;
    QTimer m_timer;
};
