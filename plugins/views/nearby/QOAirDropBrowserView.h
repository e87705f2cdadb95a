#pragma once
// The radar: concentric rings around the nearby-sharing icon near the bottom, a caption under the
// icon, and the receivers' views (QOAirDropServiceView, its children) on a half circle above it.
// The geometry is worked out with y growing upwards from the bottom edge, as the numbers are
// given, and turned into widget coordinates when placing and painting.

#include <QPointF>
#include <QWidget>

class QOAirDropServiceView;

class QOAirDropBrowserView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal ripple READ ripple WRITE setRipple)
public:
    explicit QOAirDropBrowserView(QWidget *parent = nullptr);

    // Height of the rings' centre above the bottom for a view of height h.
    static int centerHeight(int h);
    // Distance between two rings for a view of w × h.
    static int ringSpacing(int w, int h);
    // Where the k-th of n receivers stands (k from 1), y upwards, around `center` at `radius`.
    static QPointF placement(int k, int n, QPointF center, double radius);
    // Its frame in widget coordinates for a view of height h.
    static QRect frameAt(QPointF upwardPoint, int h);

    // The centre (widget coordinates) and the half circle's radius of the last layout.
    QPointF center() const { return m_center; }
    double radius() const { return m_radius; }
    QString caption() const;

    // Places the views (in this order) on the half circle; animated for those that finished
    // appearing.
    void arrangeSubviews(const QList<QOAirDropServiceView *> &views, bool animate);
    // A pulsing ring from a point of the radar (a receiver's picture that appeared).
    void rippleAt(QPoint point);
    qreal ripple() const { return m_ripple; }
    void setRipple(qreal value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutGeometry();
    QList<QOAirDropServiceView *> serviceViews() const;

    QPointF m_center;
    double m_radius = 0;
    QPoint m_rippleOrigin;
    qreal m_ripple = -1;   // 0…1 while a ripple runs
};
