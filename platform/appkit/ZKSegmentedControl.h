#pragma once
// The segmented control of toolbars: a row of segments, each with an image or a label, a tool tip,
// a width and a selected state. A click on a segment selects it (select one: the others go off)
// or toggles it on its own (select any), then emits activated and sends the control's action, when
// it has one, up the responder chain with the control as sender.
//
// Segments never answer the keyboard: a label's "&" is drawn as it stands, never as a mnemonic,
// and no segment has a shortcut, so a key press in the window never triggers one.
//
// Sizes: each segment takes its width plus ZKSegmentedCell::segmentWidthAdjustment() (its border);
// the control is ZKSegmentedCell::segmentedCellButtonHeight() high. Images are drawn as templates:
// their alpha tinted with the text colour of the segment's state. Main thread only.

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

// The sizes of the program's segmented toolbar controls, in pixels.
class ZKSegmentedCell {
public:
    static constexpr double segmentedCellSegmentWidth() { return 28; }
    static constexpr double segmentWidthAdjustment() { return 4; }
    static constexpr double segmentedCellButtonHeight() { return 25; }
};

class ZKSegmentedControl : public QWidget {
    Q_OBJECT
public:
    enum class TrackingMode { SelectOne = 0, SelectAny = 1 };

    explicit ZKSegmentedControl(QWidget *parent = nullptr);

    int segmentCount() const { return int(m_segments.size()); }
    void setSegmentCount(int count);
    TrackingMode trackingMode() const { return m_trackingMode; }
    void setTrackingMode(TrackingMode mode) { m_trackingMode = mode; }

    QImage image(int segment) const;
    void setImage(const QImage &image, int segment);
    QString label(int segment) const;
    void setLabel(const QString &label, int segment);
    QString toolTip(int segment) const;
    void setToolTip(const QString &toolTip, int segment);
    double width(int segment) const;
    void setWidth(double width, int segment);
    // A disabled segment draws dimmed and takes no clicks (all are enabled at first).
    using QWidget::isEnabled;
    using QWidget::setEnabled;
    bool isEnabled(int segment) const;
    void setEnabled(bool enabled, int segment);
    bool isSelected(int segment) const;
    void setSelected(bool selected, int segment);
    // The last segment selected by a click or setSelected, -1 when none is selected.
    int selectedSegment() const;

    // The action sent on a click (a selector string such as "toggleShelf:"); empty sends none.
    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }

    // Segment `segment`'s rectangle, its border included.
    QRect segmentRect(int segment) const;
    int segmentAt(const QPoint &p) const;

    QSize sizeHint() const override;

    // The image of a segment that chooses how items are shown: the theme's icon of that name, or
    // without it a drawn pictogram (a grid of icons, rows of a list, columns) on a clear ground,
    // so that the template drawing keeps its shape.
    enum class ViewPictogram { Icons = 0, List = 1, Columns = 2 };
    static QImage viewStyleImage(const QString &themeName, ViewPictogram pictogram);

Q_SIGNALS:
    void activated(int segment);

protected:
    int pressedSegment() const { return m_pressed; }
    void setPressedSegment(int segment) { m_pressed = segment; update(); }
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Segment {
        QImage image;
        QString label;
        QString toolTip;
        double width = 0;
        bool selected = false;
        bool enabled = true;
    };
    bool isValid(int segment) const { return segment >= 0 && segment < m_segments.size(); }

    QList<Segment> m_segments;
    TrackingMode m_trackingMode = TrackingMode::SelectOne;
    QString m_action;
    int m_pressed = -1;
    int m_lastSelected = -1;
};
