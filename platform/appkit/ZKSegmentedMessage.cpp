/*
 * Lays out and paints a row of text segments. New texts and every resize run the same layout,
 * which turns each text into a rectangle and sums up the total width. Painting then only reads
 * that result, pairing rectangle and text by index, so the texts must not change without a new
 * layout.
 */
#include "ZKSegmentedMessage.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

ZKSegmentedMessage::ZKSegmentedMessage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("segmentedMessage"));
}

int ZKSegmentedMessage::defaultHeight()
{
    return QFontMetrics(QFont()).height() + 10 - 4;
}

// The text's advance is rounded up, then the minimum applies, then the padding: 10.2 pixels become
// 11, are raised to 22 and take 26, while 30.4 become 31 and take 35.
int ZKSegmentedMessage::segmentWidth(const QString &text) const
{
    return std::max(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))), kMinimumWidth) + kPadding;
}

void ZKSegmentedMessage::updateMessages(const QStringList &messages)
{
    m_messages = messages;
    adjustSubviews();
    update();
}

void ZKSegmentedMessage::adjustSubviews()
{
    m_rects.clear();
    int x = 0;
    for (const QString &m : std::as_const(m_messages)) {
        const int w = segmentWidth(m);
        m_rects << QRect(x, 0, w, height());
        x += w;
    }
    m_width = x;
}

void ZKSegmentedMessage::resizeEvent(QResizeEvent *)
{
    adjustSubviews();
}

void ZKSegmentedMessage::paintEvent(QPaintEvent *)
{
    if (m_messages.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dimmed = !window()->isActiveWindow();
    const QColor fill = dimmed ? QColor::fromRgbF(0.85, 0.85, 0.85) : QColor::fromRgbF(0.6, 0.6, 0.6);
    const QColor frame = QColor::fromRgbF(dimmed ? 0.55 : 0.3, dimmed ? 0.55 : 0.3, dimmed ? 0.55 : 0.3);
    // The half pixel centres the one-pixel frame line on a pixel column: a total width of 60 puts
    // the sides at 0.5 and 59.5.
    const QRectF r = QRectF(0.5, 0.5, m_width - 1.0, height() - 2.0);
    QPainterPath outline;
    outline.addRoundedRect(r, kCornerRadius, kCornerRadius);
    p.fillPath(outline, fill);
    // The gradient's rectangle has square corners, so the rounded outline clips it.
    p.setClipPath(outline);
    if (m_rects.size() >= 2) {
        QLinearGradient g(m_rects[0].topLeft(), m_rects[0].topRight());
        g.setColorAt(0, QColor::fromRgbF(0.7, 0.7, 0.7));
        g.setColorAt(1, QColor::fromRgbF(0.8, 0.8, 0.8));
        p.fillRect(QRectF(m_rects[0].x(), r.y(), m_rects[0].width(), r.height()), g);
    }
    // Clipping ends before the frame is stroked, or the outer half of its line would be cut off.
    p.setClipping(false);
    p.setPen(frame);
    p.drawPath(outline);
    p.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < m_rects.size(); ++i) {
        if (i > 0)
            p.drawLine(QPointF(m_rects[i].x() + 0.5, r.top()), QPointF(m_rects[i].x() + 0.5, r.bottom()));
        p.drawText(m_rects[i], Qt::AlignCenter, m_messages[i]);
    }
}
