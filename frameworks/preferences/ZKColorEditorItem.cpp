/*
 * Holds one editable colour or gradient together with the swatch images drawn from it. Changes go
 * to the colour store first, and refreshValue then reads the value back and redraws both images,
 * so the item shows what the store answers and not what was passed in. The drawing itself is a
 * function of its arguments alone.
 */
#include "ZKColorEditorItem.h"

#include "ZKColorStore.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

ZKColorEditorItem ZKColorEditorItem::model(int type)
{
    ZKColorEditorItem item;
    item.type = type;
    item.name = QCoreApplication::translate("preferencesUI", ZKColorStore::nameForType(type).toUtf8().constData());
    item.refreshValue();
    return item;
}

QImage ZKColorEditorItem::image(const QColor &color, const QGradientStops &gradient, int size, bool doubleWidth, qreal ratio)
{
    const int width = doubleWidth ? 2 * size : size;
    // The image is sized in device pixels but painted in points: size 24, double width and ratio 2
    // give 96 by 48 pixels, drawn on as 48 by 24.
    QImage out(QSize(qRound(width * ratio), qRound(size * ratio)), QImage::Format_ARGB32_Premultiplied);
    // A size of zero, or one too large to allocate, gives a null image, on which no painter can
    // work.
    if (out.isNull())
        return {};
    out.setDevicePixelRatio(ratio);
    QPainter p(&out);
    const QRectF rect(0, 0, width, size);
    p.fillRect(rect, Qt::white);
    // The checkerboard shows through a colour that is not opaque.
    const QColor checker(0, 0, 0, 128);
    for (int y = 0; y < size; y += kCheckerSize)
        for (int x = 0; x < width; x += kCheckerSize)
            if (((x / kCheckerSize) + (y / kCheckerSize)) % 2 == 0)
                p.fillRect(QRectF(x, y, kCheckerSize, kCheckerSize), checker);
    if (color.isValid())
        p.fillRect(rect, color);
    if (!gradient.isEmpty()) {
        // The gradient lies over the colour and stays one point inside the edge, where the frame
        // goes.
        const QRectF inner = rect.adjusted(1, 1, -1, -1);
        QLinearGradient g(inner.topLeft(), inner.topRight());
        g.setStops(gradient);
        p.fillRect(inner, g);
    }
    // The frame: a line of one point along each edge.
    const QColor frame = QColor::fromRgbF(0.5, 0.5, 0.5, 1.0);
    p.fillRect(QRectF(0, 0, width, 1), frame);
    p.fillRect(QRectF(0, size - 1, width, 1), frame);
    p.fillRect(QRectF(0, 0, 1, size), frame);
    p.fillRect(QRectF(width - 1, 0, 1, size), frame);
    return out;
}

void ZKColorEditorItem::refreshValue()
{
    const QVariant value = ZKColorStore::sharedInstance().valueForType(type);
    // Both the value and the type must say gradient. A value that fits neither branch leaves the
    // members as they were, and the images are drawn from those.
    if (value.canConvert<QGradientStops>() && ZKColorStore::isGradientType(type))
        gradient = value.value<QGradientStops>();
    else if (value.typeId() == QMetaType::QColor)
        color = value.value<QColor>();
    image24 = image(color, gradient, kSwatchSize, false);
    previewImage = image(color, gradient, kSwatchSize, true);
}

void ZKColorEditorItem::updateColor(const QColor &c)
{
    ZKColorStore::sharedInstance().setValue(c, type);
    refreshValue();
}

void ZKColorEditorItem::updateGradient(const QColor &start, const QColor &end)
{
    // The gradient has exactly two stops, so any stops between them in the earlier value are
    // replaced.
    ZKColorStore::sharedInstance().setValue(QVariant::fromValue(QGradientStops{{0.0, start}, {1.0, end}}), type);
    refreshValue();
}

void ZKColorEditorItem::restoreDefault()
{
    // An empty variant takes the place of a value, and the item then shows whatever the store
    // returns for the type.
    ZKColorStore::sharedInstance().setValue({}, type);
    refreshValue();
}
