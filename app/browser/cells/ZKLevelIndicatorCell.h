#pragma once
// The data cell of the rating column: up to five stars over the row's label plate (see ZKCell).
// The rating is 0–5; a click on the stars sets the rating of the star clicked (left of the first
// star: 0); a click in the cell's margin outside the stars changes nothing. Main thread only.

#include "ZKCell.h"

#include <QColor>

class ZKLevelIndicatorCell : public ZKCell {
public:
    static constexpr int kMaxValue = 5;
    static constexpr double kMaxStarSize = 12.0;
    static constexpr double kStarGap = 2.0;
    static constexpr double kMargin = 3.0;
    // A column this wide shows all five places of the largest stars with a margin on both sides.
    static constexpr int kFullWidth = int(2 * kMargin + kMaxValue * kMaxStarSize + (kMaxValue - 1) * kStarGap) + 1;

    int intValue() const { return m_value; }
    void setIntValue(int value) { m_value = qBound(0, value, kMaxValue); }
    bool isEditable() const { return m_editable; }
    void setEditable(bool b) { m_editable = b; }
    // The colour of the stars (invalid: the view's text colour).
    QColor starColor() const { return m_starColor; }
    void setStarColor(const QColor &c) { m_starColor = c; }

    // Where the stars are drawn in `bounds`: all five places, from the left margin.
    QRectF drawingRectForBounds(const QRectF &bounds) const;
    // The frame of star `index` (0–4).
    QRectF starRectForBounds(const QRectF &bounds, int index) const;

    void drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view) override;

    // A click at `point` (view coordinates) in the cell of `frame`: outside the drawing rectangle
    // answers false and changes nothing; inside, the value becomes the rating of the star under the
    // point and the answer is true (the caller writes the new value back).
    bool trackMouse(const QPointF &point, const QRectF &frame);
    // The rating a click at `point` gives, or -1 outside the drawing rectangle.
    int valueForPoint(const QPointF &point, const QRectF &frame) const;

private:
    int m_value = 0;
    bool m_editable = true;
    QColor m_starColor;
};
