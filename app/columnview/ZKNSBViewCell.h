#pragma once
// The row of a column: the icon and the name laid out inside the row, the label decorations (a
// plate in the last label's colour, overlapping dots for the others, or both, by
// "QOLabelsDisplayMode"), the separator line of group headings, and the geometry questions of the
// browser, the rename editor and drags. The controller fills the fields before each row is drawn.
// Main thread only.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <memory>

class QPainter;
class QPalette;
class ZKIconImager;
class ZKStringImager;

class ZKNSBViewCell {
public:
    // Part codes of hitTest().
    static constexpr int kHitContentArea = 1;
    static constexpr int kHitTrackableArea = 4;

    double iconHeight = 0;   // 0 for group headings
    double textHeight = 0;   // 0: no text
    QList<int> labels;       // label numbers in display order
    std::shared_ptr<ZKIconImager> iconImager;
    std::shared_ptr<ZKStringImager> textImage;
    bool drawForDragAndDrop = false;
    bool disableTextDrawing = false;
    bool groupCell = false;
    bool firstGroupCell = false;

    void rectsForBounds(const QRectF &bounds, QRectF *imageRect, QRectF *textRect) const;
    QRectF imageRectForBounds(const QRectF &bounds) const;
    QRectF titleRectForBounds(const QRectF &bounds) const;
    // The part of the row with content: the icon and the name's real extent (4 points wider).
    QRectF cellRectForBounds(const QRectF &bounds) const;
    // The title rectangle narrowed to the name's real extent.
    QRectF minimumTitleRectForBounds(const QRectF &bounds) const;
    // kHitContentArea on the icon or the name, else kHitTrackableArea.
    int hitTest(const QPointF &point, const QRectF &frame) const;
    // The tool tip frame of a truncated name; empty when the name fits.
    QRectF expansionFrameWithFrame(const QRectF &frame) const;

    // What the label decorations take from the row (mode from "QOLabelsDisplayMode").
    struct Decorations {
        double textReserve = 0;
        bool plate = false;        // a plate in the last label's colour
        QRectF plateRect;          // the row when not highlighted, the pill when highlighted
        QList<int> dotLabels;      // drawn from the right edge leftwards
        QList<QRectF> dotRects;
    };
    static Decorations decorations(const QRectF &frame, const QList<int> &labels, int mode, bool highlighted);
    // The separator line's height in a group heading (top-down coordinates).
    static double separatorY(const QRectF &frame, bool firstGroupRow);

    void drawInterior(QPainter *painter, const QRectF &frame, bool highlighted, const QPalette &palette) const;
};
