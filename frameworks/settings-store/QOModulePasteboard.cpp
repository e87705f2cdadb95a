/*
 * Turns a module dictionary into a size-limited binary property list and back, and moves that
 * payload in and out of a drag's mime data. Writing goes through dataWithPropertyList, where an
 * empty result means failure. Reading goes through propertyListWithData, which tests size and
 * signature before it parses. Readers then take single fields with stringValue.
 */
#include "QOModulePasteboard.h"

#include "ZKPropertyList.h"

#include <QMimeData>

QStringList QOModulePasteboard::typesForPasteboard(Pasteboard pasteboard)
{
    return pasteboard == Pasteboard::Drag ? QStringList{kQOModulePasteboardType} : QStringList();
}

QByteArray QOModulePasteboard::dataWithPropertyList(const QVariantMap &plist)
{
    const QByteArray data = ZKPropertyList::toData(plist, ZKPropertyList::Format::Binary);
    return data.size() <= kMaximumBytes ? data : QByteArray();
}

std::optional<QVariantMap> QOModulePasteboard::propertyListWithData(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > kMaximumBytes || !data.startsWith("bplist"))
        return std::nullopt;
    const QVariant value = ZKPropertyList::fromData(data);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

bool QOModulePasteboard::writeToDragData(QMimeData *data, const QVariantMap &plist)
{
    const QByteArray payload = dataWithPropertyList(plist);
    if (!data || payload.isEmpty())
        return false;
    data->setData(kQOModulePasteboardType, payload);
    return true;
}

std::optional<QVariantMap> QOModulePasteboard::propertyListFromDragData(const QMimeData *data)
{
    if (!data || !data->hasFormat(kQOModulePasteboardType))
        return std::nullopt;
    return propertyListWithData(data->data(kQOModulePasteboardType));
}

std::optional<QString> QOModulePasteboard::stringValue(const QVariantMap &plist, const QString &key)
{
    const QVariant v = plist.value(key);
    // Nothing is converted: a number 12 is refused, not read as "12", and a missing key gives an
    // invalid variant, which is refused too.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}
