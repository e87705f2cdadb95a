#pragma once
// The base of the data cells of a file list, and the label plate and dots that the name, rating
// and tags cells paint behind their content.
//
// A cell is a painter that the list prepares for one row and then asks to draw into a frame: one
// cell object per column serves every row. All geometry is in the view's coordinates, whose y grows
// downward (the list is a flipped view): a frame's y is its top edge.
//
// Labels. A labelled row shows one continuous bar in its label colour across all its columns
// (each cell paints its part, rounded only at the ends of the row), and the first column adds
// small dots for the item's other labels. The user default "QOLabelsDisplayMode" chooses:
//   0  a plate in the colour of the item's last label, dots for the labels before it;
//   1  dots for every label, no plate colour;
//   2  the plate only.
// A selected row shows only a capsule behind the dots of its first column, filled with the last
// label's colour (modes 0 and 2). Main thread only.

#include <QList>
#include <QRectF>
#include <optional>

class QPainter;
class QWidget;

inline const QString kQOLabelsDisplayMode = QStringLiteral("QOLabelsDisplayMode");

class ZKCell {
public:
    virtual ~ZKCell();

    // Draws the cell for the row it was prepared for.
    virtual void drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view) = 0;

    // The toolkit's highlight: the list sets it on the cells of selected rows.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; }

    // The label numbers (1–7) of the row's item, in the order its descriptor gives them.
    const QList<int> &labels() const { return m_labels; }
    void setLabels(QList<int> labels) { m_labels = std::move(labels); }
    bool firstColumn() const { return m_firstColumn; }
    void setFirstColumn(bool b) { m_firstColumn = b; }
    bool lastColumn() const { return m_lastColumn; }
    void setLastColumn(bool b) { m_lastColumn = b; }

protected:
    ZKCell() = default;
    ZKCell(const ZKCell &) = default;
    ZKCell &operator=(const ZKCell &) = default;

private:
    bool m_highlighted = false;
    QList<int> m_labels;
    bool m_firstColumn = false;
    bool m_lastColumn = false;
};

// Where the label plate and dots of one cell go, and the room the dots take from its text.
struct ZKLabelGeometry {
    enum Plate { NoPlate, RowPlate, Capsule };
    Plate plate = NoPlate;
    QRectF plateRect;                  // P: the row plate, or the capsule
    QRectF innerPlateRect;             // a row plate's fill inside its 1-point border
    bool roundLeft = false;            // a row plate's rounded ends
    bool roundRight = false;
    int plateLabel = 0;                // the label whose colours fill the plate; 0 for none
    QList<int> dotLabels;              // in painting order (right to left)
    QList<QRectF> dotRects;            // one per dot label
    double room = 0;                   // R: width the labels take from the cell's text

    // The layout of `labels` in frame `frame` (Algorithm of the name cell, shared by all three).
    // `dotsRight`: the x at which the dots and the capsule end (the action button's x − 3 in a
    // name cell with a button); none: the frame's right edge.
    static ZKLabelGeometry layout(const QList<int> &labels, const QRectF &frame, bool highlighted, bool firstColumn,
                                  bool lastColumn, int displayMode, std::optional<double> dotsRight = std::nullopt);
    // Paints it (nothing for NoPlate); `view` gives the control background colour of the dots' rims.
    void draw(QPainter *painter, QWidget *view) const;

    // The current "QOLabelsDisplayMode" (0 when absent or out of range).
    static int displayMode();
};
