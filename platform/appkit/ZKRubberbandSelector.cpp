/*
 * Keeps the geometry and starting selection of one band and derives from them the rectangle, the
 * resulting selection and the drawing. The view reports pointer moves through updateMousePoint()
 * and works out which items lie under selectionRect(). It then passes those to
 * selectionForItemsUnderBand(). The timer merely emits a signal; the scrolling is left to the
 * receiver.
 */
#include "ZKRubberbandSelector.h"

#include "ZKStandardColors.h"

#include <QPainter>
#include <QWidget>

std::unique_ptr<ZKRubberbandSelector> ZKRubberbandSelector::rubberbandWithView(QWidget *view, const ZKClickState &clickState,
                                                                               const QPointF &startPoint, ZKIndexSet selection)
{
    return std::make_unique<ZKRubberbandSelector>(view, clickState.modifierFlags(), startPoint, std::move(selection));
}

ZKRubberbandSelector::ZKRubberbandSelector(QWidget *view, Qt::KeyboardModifiers modifiers, const QPointF &startPoint,
                                           ZKIndexSet selection)
    : m_view(view), m_modifiers(modifiers), m_start(startPoint), m_current(startPoint), m_previous(startPoint),
      m_selection(std::move(selection))
{
    m_timer.setInterval(int(kAutoscrollInterval * 1000));
    connect(&m_timer, &QTimer::timeout, this, &ZKRubberbandSelector::autoscrollTimerFired);
}

ZKRubberbandSelector::~ZKRubberbandSelector() = default;

void ZKRubberbandSelector::updateMousePoint(const QPointF &point)
{
    m_previous = m_current;
    m_current = point;
}

QRectF ZKRubberbandSelector::rect() const
{
    // Normalizing allows drags up or to the left: from (50, 40) to (20, 10) gives origin (20, 10)
    // and size 30 by 30.
    return QRectF(m_start, m_current).normalized();
}

QRectF ZKRubberbandSelector::selectionRect() const
{
    QRectF r = rect();
    if (r.width() == 0)
        r.setWidth(1);
    if (r.height() == 0)
        r.setHeight(1);
    return r;
}

ZKIndexSet ZKRubberbandSelector::toggledSelection(const ZKIndexSet &selection, const ZKIndexSet &toggled)
{
    ZKIndexSet out = selection;
    // Membership is tested against the untouched input: {1, 2, 3} toggled by {3, 4} gives {1, 2,
    // 4}.
    for (qint64 i : toggled) {
        if (selection.contains(i))
            out.remove(i);
        else
            out.insert(i);
    }
    return out;
}

ZKIndexSet ZKRubberbandSelector::selectionForItemsUnderBand(const ZKIndexSet &underBand) const
{
    // Computed from the starting selection each time, so items the band has left again return to
    // their first state.
    return togglesSelection() ? toggledSelection(m_selection, underBand) : underBand;
}

void ZKRubberbandSelector::drawInRect(QPainter *painter, const QRectF &dirtyRect, bool grayFill) const
{
    const QRectF band = rect();
    // The margin of 1 lets a dirty area that just touches the band's edge still repaint it.
    if (!painter || band.isEmpty() || (dirtyRect.isValid() && !dirtyRect.intersects(band.adjusted(-1, -1, 1, 1))))
        return;
    QColor c = ZKStandardColors::highlightColorForControl(m_view, false);
    painter->save();
    if (grayFill) {
        c.setAlphaF(0.25);
        painter->fillRect(band, c);
    } else {
        painter->setPen(QPen(c, 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1-wide pen on pixels inside the band.
        painter->drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter->restore();
}

void ZKRubberbandSelector::start()
{
    m_timer.start();
}

void ZKRubberbandSelector::stop()
{
    m_timer.stop();
}
