/*
 * Lays a counted folder's children out as arcs on two rings, paints them, and maps the mouse back
 * to them. setFolder() and refresh() rebuild m_segments through layoutRing(); painting, tooltips
 * and clicks only read that list, so a segment keeps its old size until the next refresh().
 * Painting and hit testing take their radii from the same helpers, which keeps the drawn and the
 * clickable areas equal.
 */
#include "ZKSizeRingView.h"

#include "ZKSizeBrowserModel.h"
#include "ZKItemDetails.h"
#include "ZKSizeNode.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

ZKSizeRingView::ZKSizeRingView(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // The minimum keeps ringWidth() above zero, which segmentAt() divides by: at 160 it is (80 - 4
    // - 24) / 2 = 26.
    setMinimumSize(160, 160);
}

void ZKSizeRingView::setFolder(ZKSizeNode *folder)
{
    m_folder = folder;
    refresh();
}

// Gives each counted child the part of span that its bytes are of total, which must not be zero.
// With 40000 bytes over 360 degrees, 30000 get 270 and 9990 get 89.91; 10 get 0.09, below
// kSmallestSpan, so they go into the node-less segment placed after the rest.
void ZKSizeRingView::layoutRing(ZKSizeNode *parent, int ring, double start, double span, quint64 total, int hue)
{
    std::vector<ZKSizeNode *> children;
    ZKSizeBrowserModel::sortedChildren(parent, children);
    double at = start;
    quint64 otherBytes = 0;
    for (ZKSizeNode *c : children) {
        if (!c->isCounted() || c->bytes() == 0)
            continue;
        const double s = span * double(c->bytes()) / double(total);
        if (s < kSmallestSpan) {
            otherBytes += c->bytes();
            continue;
        }
        // size() also counts the outer segments pushed so far: after one folder with one child,
        // the next hue is 2 * 47 = 94.
        const int own = ring == 0 ? int(m_segments.size() * 47) % 360 : hue;
        m_segments.push_back({c, ring, at, s, c->bytes(), own});
        if (ring == 0 && c->kind() == ZKSizeNode::Folder)
            layoutRing(c, 1, at, s, c->bytes(), own);
        at += s;
    }
    if (otherBytes)
        m_segments.push_back({nullptr, ring, at, qMin(span - (at - start), span * double(otherBytes) / double(total)), otherBytes, -1});
}

void ZKSizeRingView::refresh()
{
    m_segments.clear();
    if (m_folder && m_folder->isCounted() && m_folder->bytes() > 0)
        layoutRing(m_folder, 0, 0, 360, m_folder->bytes(), 0);
    update();
}

double ZKSizeRingView::holeRadius() const
{
    return qMin(width(), height()) / 2.0 * 0.3;
}

double ZKSizeRingView::ringWidth() const
{
    return (qMin(width(), height()) / 2.0 - 4 - holeRadius()) / 2.0;
}

QRectF ZKSizeRingView::ringRect(int ring) const
{
    const double r = holeRadius() + ringWidth() * (ring + 1);
    const QPointF c = QRectF(rect()).center();
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

const ZKSizeRingView::Segment *ZKSizeRingView::segmentAt(QPointF point) const
{
    const QPointF c = QRectF(rect()).center();
    const double dx = point.x() - c.x(), dy = point.y() - c.y();
    const double r = std::hypot(dx, dy);
    if (r < holeRadius())
        return nullptr;
    const int ring = int((r - holeRadius()) / ringWidth());
    if (ring > 1)
        return nullptr;
    // Degrees clockwise from 12 o'clock.
    double angle = qRadiansToDegrees(std::atan2(dx, -dy));
    // atan2 gives the left half as negative angles: 9 o'clock comes out as -90 and becomes 270.
    if (angle < 0)
        angle += 360;
    // The end of a span is exclusive, so a shared edge belongs to the later segment alone. The
    // pointer returned is into m_segments and lasts until the next refresh().
    for (const Segment &s : m_segments)
        if (s.ring == ring && angle >= s.start && angle < s.start + s.span)
            return &s;
    return nullptr;
}

void ZKSizeRingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    for (const Segment &s : m_segments) {
        const QRectF outer = ringRect(s.ring);
        const double innerR = holeRadius() + ringWidth() * s.ring;
        QPainterPath path;
        // Qt's angles run counter-clockwise from 3 o'clock.
        const double qtStart = 90 - s.start;
        path.arcMoveTo(outer, qtStart);
        path.arcTo(outer, qtStart, -s.span);
        // Runs back along the inner edge in the opposite direction, so that closing the path
        // leaves a band and not a pie slice.
        path.arcTo(QRectF(c.x() - innerR, c.y() - innerR, 2 * innerR, 2 * innerR), qtStart - s.span, s.span);
        path.closeSubpath();
        QColor color = s.node ? QColor::fromHsv(s.hue, s.ring ? 90 : 170, s.ring ? 240 : 215) : QColor(190, 190, 190);
        if (s.node && s.node->isHidden())
            color.setAlphaF(0.5);
        p.fillPath(path, color);
        p.setPen(QPen(palette().color(QPalette::Window), 1));
        p.drawPath(path);
    }
    if (m_folder) {
        p.setPen(palette().color(QPalette::Text));
        const double r = holeRadius();
        p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter | Qt::TextWordWrap,
                   ZKSizeBrowserModel::sizeText(m_folder));
    }
}

void ZKSizeRingView::mouseMoveEvent(QMouseEvent *e)
{
    const Segment *s = segmentAt(e->position());
    if (!s) {
        QToolTip::hideText();
        return;
    }
    const QString name = s->node ? s->node->name() : tr("other");
    QToolTip::showText(e->globalPosition().toPoint(), name + QLatin1Char('\n') + ZKItemDetails::sizeText(qint64(s->bytes)), this);
}

void ZKSizeRingView::mousePressEvent(QMouseEvent *e)
{
    if (const Segment *s = segmentAt(e->position()); s && s->node)
        Q_EMIT nodeClicked(s->node);
}
