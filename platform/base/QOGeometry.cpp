/*
 * Does plain arithmetic on points and rectangles, picks a screen for a point and fits one
 * rectangle inside another. The functions keep no state between calls. QOScreenForPoint asks Qt
 * for the screens, lists their frames in the same order and leaves the choice to
 * QOScreenIndexForPoint, so the index it gets back fits both lists.
 */
#include "QOGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

QRectF QORectFromPoints(const QPointF &a, const QPointF &b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::fabs(a.x() - b.x()), std::fabs(a.y() - b.y()));
}

QRectF QOIntegerRect(const QRectF &r)
{
    return QRectF(std::floor(r.x()), std::floor(r.y()), std::floor(r.width()), std::floor(r.height()));
}

// Clamps each axis on its own. A point past a max edge lands exactly on it, which QOPointInRect
// counts as outside: with x from 0 to 10, 12 becomes 10.
QPointF QOPointAdjustInRect(const QPointF &p, const QRectF &r)
{
    QPointF out = p;
    if (out.x() < QOMinX(r))
        out.setX(QOMinX(r));
    else if (out.x() > QOMaxX(r))
        out.setX(QOMaxX(r));
    if (out.y() < QOMinY(r))
        out.setY(QOMinY(r));
    else if (out.y() > QOMaxY(r))
        out.setY(QOMaxY(r));
    return out;
}

QPointF QORectCenter(const QRectF &r) { return QPointF(QOMidX(r), QOMidY(r)); }

double QOPointsDistance(const QPointF &a, const QPointF &b)
{
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

QPointF QORectTopLeftFlipped(const QRectF &r, bool flipped) { return QPointF(QOMinX(r), flipped ? QOMinY(r) : QOMaxY(r)); }
QPointF QORectBottomLeftFlipped(const QRectF &r, bool flipped) { return QPointF(QOMinX(r), flipped ? QOMaxY(r) : QOMinY(r)); }
QPointF QORectTopRightFlipped(const QRectF &r, bool flipped) { return QPointF(QOMaxX(r), flipped ? QOMinY(r) : QOMaxY(r)); }
QPointF QORectBottomRightFlipped(const QRectF &r, bool flipped) { return QPointF(QOMaxX(r), flipped ? QOMaxY(r) : QOMinY(r)); }
QPointF QORectTopMid(const QRectF &r) { return QPointF(QOMidX(r), QOMaxY(r)); }
QPointF QORectBottomMid(const QRectF &r) { return QPointF(QOMidX(r), QOMinY(r)); }
QPointF QORectLeftMid(const QRectF &r) { return QPointF(QOMinX(r), QOMidY(r)); }
QPointF QORectRightMid(const QRectF &r) { return QPointF(QOMaxX(r), QOMidY(r)); }

bool QOPointInRect(const QPointF &p, const QRectF &r)
{
    return p.x() >= QOMinX(r) && p.x() < QOMaxX(r) && p.y() >= QOMinY(r) && p.y() < QOMaxY(r);
}

int QOScreenIndexForPoint(const QList<QRectF> &frames, const QPointF &p)
{
    int best = -1;
    unsigned bestDistance = 0;
    for (int i = 0; i < frames.size(); ++i) {
        const QRectF &f = frames.at(i);
        if (QOPointInRect(p, f))
            return i;
        double dx = 0, dy = 0;
        if (p.x() < QOMinX(f))
            dx = QOMinX(f) - p.x();
        else if (p.x() > QOMaxX(f))
            dx = p.x() - QOMaxX(f);
        if (p.y() < QOMinY(f))
            dy = QOMinY(f) - p.y();
        else if (p.y() > QOMaxY(f))
            dy = p.y() - QOMaxY(f);
        // The gaps on both axes are cut to whole units and then added: 3.7 and 2.9 count as 3 + 2
        // = 5, so nearly equal distances can tie.
        const unsigned distance = unsigned(double(unsigned(dx)) + double(unsigned(dy)));
        // The first frame must get in through best < 0, because bestDistance starts at 0.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QScreen *QOScreenForPoint(const QPointF &p)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRectF> frames;
    frames.reserve(screens.size());
    for (QScreen *s : screens)
        frames.append(QRectF(s->geometry()));
    const int i = QOScreenIndexForPoint(frames, p);
    return i < 0 ? nullptr : screens.at(i);
}

QRectF QOGeometry::centeredRect(const QRectF &inner, const QRectF &outer, bool scaleToFit, bool canScaleLarger)
{
    const double w = inner.width(), h = inner.height();
    const double W = outer.width(), H = outer.height();
    double width = w, height = h;
    const bool smallerBoth = W > w && H > h;
    // Enlarging needs both sides smaller, while one side too large is enough to shrink. The checks
    // on w and h keep the divisions below from dividing by zero.
    if (scaleToFit && ((canScaleLarger && smallerBoth) || w > W || h > H) && w > 0 && h > 0) {
        width = W;
        height = h / w * W;
        // For 100 x 200 into 50 x 50, filling the width gives a height of 100, so the height
        // becomes 50 and the width 25.
        if (height > H) {
            height = H;
            width = w / h * H;
        }
    }
    // An unscaled inner rectangle larger than the outer one gets a negative offset and overhangs
    // equally on both sides.
    return QRectF(outer.x() + (W - width) * 0.5, outer.y() + (H - height) * 0.5, width, height);
}
