/*
 * Lays out and paints one row of a column: icon, name, label colours and group separator. All
 * geometry derives from one split of the row into icon and text rectangles, which painting, hit
 * testing and the expansion frame share, so a change there moves them together. Label decorations
 * are computed apart from painting, and report how much width the name must give up at the right.
 * The painter then works from back to front: plate, dots, separator, icon, name.
 */
#include "ZKNSBViewCell.h"

#include "ZKCell.h"
#include "ZKIconImager.h"
#include "ZKLabelColorMgr.h"
#include "ZKStringImager.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace {
QRectF unionRect(const QRectF &a, const QRectF &b)
{
    // QRectF::united ignores only null rectangles; one with a position but no width would still
    // stretch the result, so empty ones are dropped first.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.united(b);
}

// A rectangle with fully rounded ends.
QPainterPath platePath(const QRectF &r)
{
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}
} // namespace

// Takes the icon's slice off the left of the inset row and leaves the rest to the text. Without an
// icon the image rectangle stays null and the text gets the whole width.
void ZKNSBViewCell::rectsForBounds(const QRectF &bounds, QRectF *imageRect, QRectF *textRect) const
{
    const double inset = groupCell ? 5 : 2;
    QRectF image;
    QRectF text = bounds.adjusted(inset, 0, -inset, 0);
    if (iconImager) {
        // For a 200 x 20 row at the origin with a 16 high icon, the slice is 22 wide from x = 2:
        // the icon lands at (5, 2) and the text starts at 24. In a row narrower than the slice the
        // text shrinks to zero width, while the icon keeps its size.
        const double slice = iconHeight + 6;
        image = QRectF(text.x(), text.y(), std::min(slice, text.width()), text.height());
        text.setLeft(text.left() + image.width());
        image = QRectF(image.x() + 3, image.y(), iconHeight, iconHeight);
        // A row without two spare points keeps the icon at its top edge.
        if (text.height() >= iconHeight + 2)
            image.moveTop(image.y() + (text.height() - iconHeight) / 2);
    }
    *imageRect = image;
    *textRect = text;
}

QRectF ZKNSBViewCell::imageRectForBounds(const QRectF &bounds) const
{
    QRectF image, text;
    rectsForBounds(bounds, &image, &text);
    return image;
}

QRectF ZKNSBViewCell::titleRectForBounds(const QRectF &bounds) const
{
    QRectF image, text;
    rectsForBounds(bounds, &image, &text);
    return text;
}

QRectF ZKNSBViewCell::cellRectForBounds(const QRectF &bounds) const
{
    QRectF image, text;
    rectsForBounds(bounds, &image, &text);
    QRectF content;
    if (iconImager)
        content = image;
    if (textImage)
        content = unionRect(content, textImage->textRectForRect(text).adjusted(0, 0, 4, 0));
    return content;
}

QRectF ZKNSBViewCell::minimumTitleRectForBounds(const QRectF &bounds) const
{
    const QRectF title = titleRectForBounds(bounds);
    return textImage ? textImage->textRectForRect(title) : title;
}

int ZKNSBViewCell::hitTest(const QPointF &point, const QRectF &frame) const
{
    QRectF content = cellRectForBounds(frame);
    // The full row height counts, so a point just above or below the name still hits it.
    content.setTop(frame.top());
    content.setHeight(frame.height());
    if (!content.contains(point))
        return kHitTrackableArea;
    QRectF image, text;
    rectsForBounds(content, &image, &text);
    // The union also covers the gap between icon and text.
    if (text.contains(point) || image.contains(point) || unionRect(text, image).contains(point))
        return kHitContentArea;
    return kHitTrackableArea;
}

QRectF ZKNSBViewCell::expansionFrameWithFrame(const QRectF &frame) const
{
    if (!textImage)
        return {};
    const QRectF title = titleRectForBounds(frame);
    // Measured in a 1000 wide rectangle instead of the column's width, to compare the name's own
    // width with the room it has. An empty result means the name fits.
    const QRectF wide(frame.x(), frame.y(), 1000, frame.height());
    const double measured = textImage->textRectForRect(wide).width();
    if (measured <= title.width())
        return {};
    return QRectF(title.x(), title.y(), measured + 4, title.height() + 1);
}

// Mode 1 gives dots for the labels and no plate, mode 2 a plate alone; otherwise the last label
// colours the plate and the others become dots.
ZKNSBViewCell::Decorations ZKNSBViewCell::decorations(const QRectF &f, const QList<int> &labels, int mode, bool highlighted)
{
    Decorations out;
    if (labels.isEmpty())
        return out;
    QList<int> dots = labels;
    if (mode != 1)
        dots.removeLast();
    if (dots.size() > 3)
        dots.removeFirst();
    const qsizetype n = dots.size();

    QRectF d;
    if (mode != 2 && n > 0) {
        const double h = f.height() - 1;
        d = QRectF(f.right() - f.height(), f.y() + 1, f.height(), h);
        d.moveTop(d.y() + std::ceil(h / 8) - 1);
        const double side = h - (std::ceil(h / 4) - 1);
        d.setHeight(side);
        d.setWidth(side);
        // With a height of 21 a dot is 16 wide and each further one shifts left by 8. Two dots
        // reach 29 in from the right edge; the reserve of 37 leaves 8 before the name.
        out.textReserve = std::ceil(d.width() + n * d.height() / 2) + 5;
    }
    // On a highlighted row the plate shrinks to the right end, widened to lie behind the dots, and
    // its reserve replaces the one computed for the dots.
    if (highlighted) {
        QRectF p(f.right() - f.height(), f.y(), f.height(), f.height());
        if (mode != 2 && n > 0) {
            const double t = f.height() - std::ceil(f.height() / 4) - 1;
            const double grow = (n - 1) * std::ceil(t / 2 + 1) + f.height() / 4 + 1;
            p.setLeft(p.left() - grow);
        }
        out.textReserve = std::ceil(7 + p.width());
        out.plateRect = p;
    } else {
        out.plateRect = f;
    }
    out.plate = mode != 1;
    if (!d.isEmpty()) {
        for (int label : dots) {
            out.dotLabels.append(label);
            out.dotRects.append(d);
            d.moveLeft(d.left() - d.width() / 2);
        }
    }
    return out;
}

double ZKNSBViewCell::separatorY(const QRectF &f, bool firstGroupRow)
{
    // With whole-number frames the .5 centres a one-point line on a single pixel row.
    return firstGroupRow ? f.y() + f.height() - 2.5 : f.y() + 4.5;
}

void ZKNSBViewCell::drawInterior(QPainter *p, const QRectF &frame, bool highlighted, const QPalette &palette) const
{
    QRectF f = frame;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    if (!drawForDragAndDrop && !labels.isEmpty()) {
        const int mode = ZKLabelGeometry::displayMode();
        const Decorations deco = decorations(f, labels, mode, highlighted);
        const ZKLabelColorMgr *colors = ZKLabelColorMgr::sharedInstance();
        if (deco.plate) {
            const int label = labels.last();
            if (highlighted) {
                p->fillPath(platePath(deco.plateRect), colors->fillColor(label));
            } else {
                p->fillPath(platePath(deco.plateRect), colors->borderColor(label));
                // Filling again one point smaller leaves the border colour as an outline.
                p->fillPath(platePath(deco.plateRect.adjusted(1, 1, -1, -1)), colors->fillColor(label));
            }
        }
        for (qsizetype i = 0; i < deco.dotRects.size(); ++i) {
            QPainterPath outer, inner;
            outer.addEllipse(deco.dotRects[i]);
            inner.addEllipse(deco.dotRects[i].adjusted(1, 1, -1, -1));
            // The base-coloured rim keeps overlapping dots apart.
            p->fillPath(outer, palette.color(QPalette::Base));
            p->fillPath(inner, colors->fillColor(deco.dotLabels[i]));
        }
        // Only the name is narrowed; icon and separator still use the full frame.
        f.setWidth(f.width() - deco.textReserve);
    }
    if (groupCell) {
        const double y = separatorY(frame, firstGroupCell);
        p->setPen(QPen(QColor::fromRgbF(0.757, 0.757, 0.757, 1.0), 1.0));
        p->drawLine(QPointF(frame.left(), y), QPointF(frame.right() + 100, y));
    }
    p->restore();
    if (iconImager)
        iconImager->drawInRect(p, imageRectForBounds(frame), highlighted);
    if (textHeight > 0 && textImage && !disableTextDrawing) {
        const QColor color = highlighted && !drawForDragAndDrop ? palette.color(QPalette::HighlightedText) : QColor();
        textImage->drawInRect(p, titleRectForBounds(f), color);
    }
}
