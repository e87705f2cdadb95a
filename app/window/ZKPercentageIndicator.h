#pragma once
// A flat bar that shows a fraction as the filled part of a rounded plate: the plate in the fill
// colour over a soft shadow, the filled part in the bar colour. In a window that is not active
// (one that asks for dimmed controls) the dimmed colours are used; the bar redraws whenever its
// window becomes or stops being the active one.
//
// value: 0 fills none and draws nothing at all, 1 fills all; values outside 0 to 1 are not clamped.
// Setting the value or a colour does not redraw: the owner calls update(). Main thread only.

#include <QColor>
#include <QPointF>
#include <QWidget>

// A shadow under what is drawn: its colour, how far it falls (Qt's y down) and how soft its edge is.
struct ZKShadow {
    QColor color;
    QPointF offset{0, 1};
    double blurRadius = 1;

    // The standard soft shadow in a colour.
    static ZKShadow defaultShadowWithColor(const QColor &color) { return ZKShadow{color}; }
};

class ZKPercentageIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ZKPercentageIndicator(QWidget *parent = nullptr);

    // The bar's base colour: red 0.4, green 0.6, blue 1.0.
    static QColor baseColor();

    double value() const { return m_value; }
    void setValue(double value) { m_value = value; }
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &c) { m_fillColor = c; }
    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor &c) { m_barColor = c; }
    QColor dimmedFillColor() const { return m_dimmedFillColor; }
    void setDimmedFillColor(const QColor &c) { m_dimmedFillColor = c; }
    QColor dimmedBarColor() const { return m_dimmedBarColor; }
    void setDimmedBarColor(const QColor &c) { m_dimmedBarColor = c; }
    ZKShadow barShadow() const { return m_barShadow; }
    void setBarShadow(const ZKShadow &shadow) { m_barShadow = shadow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    double m_value = 0;
    QColor m_fillColor;
    QColor m_barColor;
    QColor m_dimmedFillColor;
    QColor m_dimmedBarColor;
    ZKShadow m_barShadow;
};
