#pragma once
// A scroll view that shows its document view at a scale: an integer percentage, kept between
// kMinimumScale and kMaximumScale. The document view reads the scale (scaleValue) and sizes and
// draws itself accordingly; the scroll view does not lay anything out again. Zoom In and Zoom Out
// step through zoomValues(); a scale chosen from the zoom menu can be kept as the default that new
// scroll views of the same save name start with ("<save name>ScaleValue" in the defaults).
// Main thread.

#include <QList>
#include <QScrollArea>

class ZKZoomScrollView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMinimumScale = 10;
    static constexpr int kMaximumScale = 800;

    ZKZoomScrollView(const QString &saveName, QWidget *parent = nullptr);

    // The values of the zoom menu, in percent, smallest first.
    static const QList<int> &zoomValues();

    int scaleValue() const { return m_scale; }
    double scale() const { return m_scale / 100.0; }
    void setScaleValue(int percent, bool saveAsDefault = false);
    void zoomIn();
    void zoomOut();
    QString defaultsKey() const;

Q_SIGNALS:
    void scaleChanged(int percent);

private:
    QString m_saveName;
    int m_scale = 100;
};
