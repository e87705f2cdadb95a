/*
 * Works out where the label plate and dots of one cell go, then paints them. layout() is a pure
 * calculation from labels, frame, selection and column position to a ZKLabelGeometry, and draw()
 * paints that result without looking at the cell again. The caller passes the display mode in, so
 * one mode read from displayMode() can serve several layouts.
 */
#include "ZKCell.h"

#include "ZKLabelColorMgr.h"
#include "ZKStandardColors.h"
#include "ZKUserDefaults.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

ZKCell::~ZKCell() = default;

int ZKLabelGeometry::displayMode()
{
    // Tested as 64 bits before narrowing, so a huge stored number cannot wrap round into 0 to 2.
    const qint64 m = ZKUserDefaults::standardUserDefaults().integerForKey(kQOLabelsDisplayMode);
    return m >= 0 && m <= 2 ? int(m) : 0;
}

ZKLabelGeometry ZKLabelGeometry::layout(const QList<int> &labels, const QRectF &F, bool highlighted, bool firstColumn,
                                        bool lastColumn, int M, std::optional<double> dotsRight)
{
    ZKLabelGeometry g;
    if (labels.isEmpty())
        return g;
    const double right = dotsRight ? *dotsRight : F.x() + F.width();

    // The dots: the labels before the plate's one (all of them in mode 1), at most three unless
    // four or more were there (only the first is dropped).
    QList<int> dots = labels;
    if (M != 1)
        dots.removeLast();
    if (dots.size() > 3)
        dots.removeFirst();
    const qsizetype n = dots.size();

    std::optional<QRectF> D;
    double s = 0;
    if (firstColumn && M != 2 && n > 0) {
        const double h = F.height() - 1;
        // Example: a frame at 0,0 of 200 by 20 with labels 2, 5, 6 in mode 0 leaves two dots. h is
        // 19, s is 19 - (5 - 1) = 15, the first dot sits at x 180, y 2, and room is (15 + 15) + 5
        // = 35.
        s = h - (std::ceil(h / 4) - 1);
        D = QRectF(right - F.height(), F.y() + std::ceil(h / 8) - 1, s, s);
        g.room = std::ceil(s + n * s / 2) + 5;
    }

    if (!highlighted) {
        g.plate = RowPlate;
        g.plateRect = QRectF(F.x(), F.y(), F.width(), F.height() - 1);
        g.roundLeft = firstColumn;
        g.roundRight = lastColumn;
        // The fill sits inside a 1-point border: one point off the top and bottom, and off the
        // rounded ends.
        QRectF inner = g.plateRect.adjusted(0, 1, 0, -1);
        if (firstColumn)
            inner.adjust(1, 0, 0, 0);
        if (lastColumn)
            inner.adjust(0, 0, -1, 0);
        g.innerPlateRect = inner;
    } else if (firstColumn) {
        g.plate = Capsule;
        QRectF P(right - F.height(), F.y(), F.height(), F.height() - 1);
        if (M != 2) {
            const double w = P.height() - std::ceil(P.height() / 4) - 1;
            // In the same frame w is 19 - 5 - 1 = 13 and b is 8 + 4.75 + 1 = 13.75, so the capsule
            // grows from 20 to 33.75 wide. The room below becomes 41 and replaces the one set for
            // the dots alone.
            const double b = n == 0 ? 0 : (n - 1) * std::ceil(w / 2 + 1) + P.height() / 4 + 1;
            P.setX(P.x() - b);   // keeps the right edge: widens to the left
        }
        g.plateRect = P;
        g.room = std::ceil(P.width() + 7);
    } else {
        return ZKLabelGeometry{};   // a selected row shows no plate outside its first column
    }

    if (M != 1)
        g.plateLabel = labels.last();
    if (D) {
        QRectF d = *D;
        // Each dot moves left by half its size, so neighbours overlap: in the example label 2 is
        // at x 180 and label 5 at 172.5.
        for (int label : dots) {
            g.dotLabels.append(label);
            g.dotRects.append(d);
            d.translate(-s / 2, 0);
        }
    }
    return g;
}

namespace {

// A plate: a rectangle whose chosen ends are half circles.
QPainterPath platePath(const QRectF &r, bool onLeft, bool onRight)
{
    const double radius = qMin(r.height(), r.width()) / 2;
    QPainterPath path;
    if (!onLeft && !onRight) {
        path.addRect(r);
        return path;
    }
    path.moveTo(r.left() + (onLeft ? radius : 0), r.top());
    if (onRight) {
        path.lineTo(r.right() - radius, r.top());
        // Angles run counterclockwise from three o'clock, so this starts at the top and sweeps
        // clockwise to the bottom; the left end goes from bottom to top the same way.
        path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, r.height()), 90, -180);
    } else {
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom());
    }
    if (onLeft) {
        path.lineTo(r.left() + radius, r.bottom());
        path.arcTo(QRectF(r.left(), r.top(), 2 * radius, r.height()), 270, -180);
    } else {
        path.lineTo(r.left(), r.bottom());
    }
    path.closeSubpath();
    return path;
}

} // namespace

void ZKLabelGeometry::draw(QPainter *p, QWidget *view) const
{
    if (plate == NoPlate)
        return;
    const ZKLabelColorMgr *colors = ZKLabelColorMgr::sharedInstance();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    // Mode 1 leaves plateLabel at 0: no plate is painted, but the dots below still are.
    if (plateLabel != 0) {
        if (plate == RowPlate) {
            p->setBrush(colors->borderColor(plateLabel));
            p->drawPath(platePath(plateRect, roundLeft, roundRight));
            p->setBrush(colors->fillColor(plateLabel));
            p->drawPath(platePath(innerPlateRect, roundLeft, roundRight));
        } else {
            p->setBrush(colors->fillColor(plateLabel));
            p->drawRoundedRect(plateRect, plateRect.height() / 2, plateRect.height() / 2);
        }
    }
    // The rim is a full dot in the background colour under a fill one point smaller on each side,
    // which keeps overlapping dots apart.
    const QColor rim = ZKStandardColors::controlBackgroundColor(view);
    for (qsizetype i = 0; i < dotLabels.size(); ++i) {
        p->setBrush(rim);
        p->drawEllipse(dotRects[i]);
        p->setBrush(colors->fillColor(dotLabels[i]));
        p->drawEllipse(dotRects[i].adjusted(1, 1, -1, -1));
    }
    p->restore();
}
