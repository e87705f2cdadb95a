/*
 * Packs the sets' archives into property-list data twice, once as the list and once inside the
 * dictionary around it, and takes the same two layers apart again on reading. A stored value that
 * is not byte data is passed over silently, while data that does not decode to the expected shape
 * is logged.
 */
#include "ZKPresetArchive.h"

#include "ZKLog.h"
#include "ZKPropertyList.h"

std::optional<ZKPresetArchive::Stored> ZKPresetArchive::read(const QString &key, ZKUserDefaults &defaults)
{
    const QVariant stored = defaults.objectForKey(key);
    if (stored.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    const QVariant outer = ZKPropertyList::fromData(stored.toByteArray());
    if (outer.metaType().id() != QMetaType::QVariantMap) {
        ZKLog("ZKPresetArchive", "read", QStringLiteral("\"%1\" is not a readable dictionary").arg(key));
        return std::nullopt;
    }
    const QVariant inner = outer.toMap().value(kZKPresetSetsKey);
    const QVariant sets = inner.metaType().id() == QMetaType::QByteArray ? ZKPropertyList::fromData(inner.toByteArray()) : QVariant();
    if (sets.metaType().id() != QMetaType::QVariantList) {
        ZKLog("ZKPresetArchive", "read", QStringLiteral("\"%1\" holds no readable list of sets").arg(key));
        return std::nullopt;
    }
    return Stored{sets.toList(), outer.toMap()};
}

void ZKPresetArchive::write(const QString &key, const QVariantList &sets, const QVariantMap &extra, ZKUserDefaults &defaults)
{
    if (sets.isEmpty()) {
        defaults.removeObjectForKey(key);
        return;
    }
    QVariantMap outer = extra;
    // Goes in after the copy of `extra`, so a "setsKey" already there, as in the outer map that
    // read() returns, gives way to the new list.
    outer.insert(kZKPresetSetsKey, ZKPropertyList::toData(sets));
    defaults.setObject(key, ZKPropertyList::toData(outer));
}
