#pragma once
// The ring of the size browser: the shares of a folder's items at a glance. The inner ring holds
// the folder's children, the outer ring their children, each segment sized by its share of the
// folder's total; segments under half a degree are gathered into one "other" segment per ring and
// parent. Hovering shows a segment's name and size; a click selects its item. Main thread.

#include <QWidget>
#include <vector>

class ZKSizeNode;

class ZKSizeRingView : public QWidget {
    Q_OBJECT
public:
    explicit ZKSizeRingView(QWidget *parent = nullptr);
    void setFolder(ZKSizeNode *folder);
    ZKSizeNode *folder() const { return m_folder; }
    // Lays the segments out again from the walk's current values.
    void refresh();

    struct Segment {
        ZKSizeNode *node;      // null for "other"
        int ring;              // 0 inner, 1 outer
        double start, span;    // degrees, clockwise from 12 o'clock
        quint64 bytes;
        int hue;               // an outer segment shares its parent's
    };
    const std::vector<Segment> &segments() const { return m_segments; }
    // The segment under a point of the widget, or null.
    const Segment *segmentAt(QPointF point) const;
    static constexpr double kSmallestSpan = 0.5;

Q_SIGNALS:
    void nodeClicked(ZKSizeNode *node);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void layoutRing(ZKSizeNode *parent, int ring, double start, double span, quint64 total, int hue);
    QRectF ringRect(int ring) const;
    double holeRadius() const;
    double ringWidth() const;
    ZKSizeNode *m_folder = nullptr;
    std::vector<Segment> m_segments;
};
