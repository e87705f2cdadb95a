#pragma once
// A row of short texts drawn as adjoining rounded segments, the first one raised with a gradient
// when there are two or more. Each segment is as wide as its text needs, at least kMinimumWidth,
// plus kPadding. Main thread.

#include <QStringList>
#include <QWidget>

class ZKSegmentedMessage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 22;
    static constexpr int kPadding = 4;
    static constexpr double kCornerRadius = 5;

    explicit ZKSegmentedMessage(QWidget *parent = nullptr);
    static ZKSegmentedMessage *message(QWidget *parent = nullptr) { return new ZKSegmentedMessage(parent); }
    static int defaultHeight();

    void updateMessages(const QStringList &messages);
    const QStringList &messages() const { return m_messages; }
    // The segments' rectangles after the last layout, and their total width.
    const QList<QRect> &segmentRects() const { return m_rects; }
    int totalWidth() const { return m_width; }
    // The width a segment of `text` takes.
    int segmentWidth(const QString &text) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void adjustSubviews();

    QStringList m_messages;
    QList<QRect> m_rects;
    int m_width = 0;
};
