#include "ZKPercentageIndicator.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The rounded plate: a rectangle whose short sides are half circles.
QPainterPath plate(const QRectF &r)
{
    QPainterPath path;
    const double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}
} // namespace

ZKPercentageIndicator::ZKPercentageIndicator(QWidget *parent)
    : QWidget(parent),
      m_fillColor(withAlpha(Qt::black, 0.8)),
      m_barColor(withAlpha(baseColor(), 0.8)),
      m_dimmedFillColor(withAlpha(Qt::black, 0.3)),
      m_dimmedBarColor(withAlpha(baseColor(), 0.5)),
      m_barShadow(ZKShadow::defaultShadowWithColor(withAlpha(Qt::white, 0.4)))
{
}

QColor ZKPercentageIndicator::baseColor()
{
    return QColor::fromRgbF(0.4f, 0.6f, 1.0f, 1.0f);
}

void ZKPercentageIndicator::paintEvent(QPaintEvent *)
{
    if (m_value == 0)
        return;
    // The bounds with the bottom edge raised by one pixel, and inside them, one pixel in, the
    // filled part.
    const QRectF outer(0, 0, width(), height() - 1);
    QRectF inner = outer.adjusted(1, 1, -1, -1);
    inner.setWidth(inner.width() * m_value);
    const bool dimmed = !isActiveWindow();
    const QColor fill = dimmed ? m_dimmedFillColor : m_fillColor;
    const QColor bar = dimmed ? m_dimmedBarColor : m_barColor;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outerPlate = plate(outer);
    p.save();
    if (m_barShadow.color.isValid() && m_barShadow.color.alpha() > 0) {
        const QPainterPath shadow = outerPlate.translated(m_barShadow.offset);
        if (m_barShadow.blurRadius > 0) {
            p.setPen(QPen(withAlpha(m_barShadow.color, m_barShadow.color.alphaF() / 2), m_barShadow.blurRadius * 2));
            p.drawPath(shadow);
        }
        p.fillPath(shadow, m_barShadow.color);
    }
    p.fillPath(outerPlate, fill);
    p.restore();
    if (inner.width() > 1)
        p.fillPath(plate(inner), bar);
}

// A window passes its activation and deactivation down to every visible child.
bool ZKPercentageIndicator::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}
