/*
 * Draws a rating as a row of stars and turns a click back into a rating. Drawing and hit testing
 * both start from drawingRectForBounds(), so a click lands on the star that was painted there. The
 * side of a star follows the height of the cell, and with it the width of the whole row of stars.
 */
#include "ZKLevelIndicatorCell.h"

#include "QOGeometry.h"
#include "ZKStandardColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QtMath>
#include <cmath>

namespace {

double starSide(const QRectF &bounds)
{
    // Two points stay free above and below the star. A height of 14 gives 10 and one of 20 stops
    // at 12; the lower bound of 6 also covers tiny or empty bounds.
    return qMax(6.0, qMin(ZKLevelIndicatorCell::kMaxStarSize, std::floor(bounds.height()) - 4));
}

QPainterPath starPath(const QRectF &r)
{
    QPainterPath path;
    const QPointF c = r.center();
    const double outer = r.width() / 2, inner = outer * 0.45;
    // Ten corners, 36 degrees apart, alternate between the outer and the inner radius. The first
    // is at -90 degrees, the top, because y grows downwards.
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 ? inner : outer;
        const double a = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF p = c + QPointF(radius * std::cos(a), radius * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QRectF ZKLevelIndicatorCell::drawingRectForBounds(const QRectF &b) const
{
    const double s = starSide(b);
    return QRectF(b.x() + kMargin, b.y() + (b.height() - s) / 2, kMaxValue * s + (kMaxValue - 1) * kStarGap, s);
}

QRectF ZKLevelIndicatorCell::starRectForBounds(const QRectF &b, int index) const
{
    const QRectF d = drawingRectForBounds(b);
    const double s = d.height();
    return QRectF(d.x() + index * (s + kStarGap), d.y(), s, s);
}

void ZKLevelIndicatorCell::drawWithFrame(QPainter *p, const QRectF &F, QWidget *view)
{
    // The labels are drawn into drag images too; there is no text, so they take no room.
    if (!labels().isEmpty())
        ZKLabelGeometry::layout(labels(), F, isHighlighted(), firstColumn(), lastColumn(), ZKLabelGeometry::displayMode())
            .draw(p, view);
    // On a selected row the selection's text colour, elsewhere the ordinary text colour.
    QColor color = m_starColor.isValid() ? m_starColor
        : isHighlighted()                ? ZKStandardColors::textColorForControl(view, true)
        : view                           ? view->palette().color(QPalette::Text)
                                         : QColor(Qt::black);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    for (int i = 0; i < kMaxValue; ++i) {
        const QRectF r = starRectForBounds(F, i);
        if (i < m_value) {
            p->setBrush(color);
            p->drawPath(starPath(r));
        } else if (m_editable) {
            // An empty place: a small dot, so the places to click can be seen.
            QColor dot = color;
            dot.setAlphaF(0.35f);
            p->setBrush(dot);
            p->drawEllipse(r.center(), 1.5, 1.5);
        }
    }
    p->restore();
}

int ZKLevelIndicatorCell::valueForPoint(const QPointF &point, const QRectF &frame) const
{
    const QRectF d = drawingRectForBounds(frame);
    if (!QOPointInRect(point, d))
        return -1;
    const double s = d.height();
    // A click on the left quarter of the first star clears the rating.
    const double x = point.x() - d.x();
    if (x < s / 4)
        return 0;
    // The gap after a star counts as part of it. With stars of 12 a place is 14 wide: x = 13 gives
    // 0 + 1 = 1 and x = 14 gives 1 + 1 = 2.
    return qBound(1, int(x / (s + kStarGap)) + 1, kMaxValue);
}

bool ZKLevelIndicatorCell::trackMouse(const QPointF &point, const QRectF &frame)
{
    if (!m_editable)
        return false;
    const int v = valueForPoint(point, frame);
    // Zero is a real answer (cleared), so only a negative one means a miss.
    if (v < 0)
        return false;
    setIntValue(v);
    return true;
}
