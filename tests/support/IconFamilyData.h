#pragma once
// A real, small icon family (.icns data) for tests: one 16×16 PNG element of one colour.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>

inline QByteArray icnsOf(QColor colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToBigEndian(v, b.data());
        return b;
    };
    const QByteArray element = "icp4" + be32(8 + png.size()) + png;
    return "icns" + be32(8 + element.size()) + element;
}
