#pragma once
// Whether a value is a number of a property list: a boolean, an integer or a real, in any of the
// C++ widths they arrive in.

#include <QVariant>

inline bool ZKPropertyListIsNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
