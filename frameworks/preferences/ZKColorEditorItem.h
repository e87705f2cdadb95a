#pragma once
// One entry of the colour editor: a numbered entry of ZKColorStore with its name, its colour or
// two-colour gradient, and its swatches (24 × 24 in the table, 48 × 24 as the preview).

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QString>

class ZKColorEditorItem {
public:
    static constexpr int kSwatchSize = 24;
    static constexpr int kCheckerSize = 4;

    static ZKColorEditorItem model(int type);
    // A swatch: white, a checkerboard of black at half opacity, the colour over it, the gradient
    // left to right inset by 1, and a 1-point frame of 50 % grey; `size` high, as wide or (double
    // width) twice as wide, drawn at the device-pixel ratio.
    static QImage image(const QColor &color, const QGradientStops &gradient, int size, bool doubleWidth, qreal ratio = 1);

    // Reads the store again and makes the swatches.
    void refreshValue();
    void updateColor(const QColor &color);
    void updateGradient(const QColor &start, const QColor &end);
    void restoreDefault();

    int type = 0;
    QString name;
    QColor color;              // invalid for a gradient entry
    QGradientStops gradient;   // empty for a colour entry
    QImage image24;
    QImage previewImage;
};
