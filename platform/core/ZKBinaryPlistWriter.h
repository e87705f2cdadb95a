#pragma once
// The encoder behind ZKPropertyList::toData(…, Binary): writes the "bplist00" format in one pass
// over the values, with repeated strings (keys above all) stored once. libplist reads the result;
// its own binary writer takes time that grows faster than the number of values, which stores of
// tens of thousands of records cannot afford.

#include <QByteArray>
#include <QString>
#include <QVariant>

// Empty data and a reason when a value has no property-list form or is nested too deeply.
QByteArray ZKEncodeBinaryPlist(const QVariant &value, int maxDepth, QString *error);
