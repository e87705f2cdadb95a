#pragma once
// Property-list forms of values that property lists have no type for. Readers never trust what
// they get: anything not in the expected form reads as absent (nullopt) or as the zero value.
//
//   point      "{x, y}"                 e.g. "{10, 20.5}"
//   rectangle  "{{x, y}, {w, h}}"
//   colour     "r g b a"                sRGB components from 0 to 1, e.g. "1 1 1 1" for white
//   font       QFont::toString()        e.g. "Sans Serif,11,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <optional>

QString ZKStringFromPoint(const QPointF &p);
// The zero point when the text is not a point.
QPointF ZKPointFromString(const QString &s);
QString ZKStringFromRect(const QRectF &r);
// The null rectangle when the text is not a rectangle.
QRectF ZKRectFromString(const QString &s);

QVariant ZKPropertyListFromColor(const QColor &c);
std::optional<QColor> ZKColorFromPropertyList(const QVariant &v);
QVariant ZKPropertyListFromFont(const QFont &f);
std::optional<QFont> ZKFontFromPropertyList(const QVariant &v);
