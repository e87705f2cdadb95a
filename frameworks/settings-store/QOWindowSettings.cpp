/*
 * Names the attributes of a window's shelves and deletes a window's record along with the module
 * records its layouts mention. Attribute names are built from a shelf name and a suffix, so the
 * declarations, the stored keys and the accessors share one source. Deletion first gathers the
 * identifiers that other windows still use, then walks this window's layouts and removes the rest,
 * and removes the window's own record last.
 */
#include "QOWindowSettings.h"

#include "QOCoreDataManager.h"

namespace {
// Indexed by the Shelf value, so the order must match the enum. The names become part of stored
// keys: Left gives "leftShelfCollapsed", "leftShelfPosition" and "leftModuleIdentifiers".
const char *const kShelfNames[QOWindowSettings::kShelfCount] = {"left", "right", "top", "bottom"};
const QString kEntries = QStringLiteral("3");

QString shelfKey(QOWindowSettings::Shelf shelf, const char *suffix)
{
    return QString::fromLatin1(kShelfNames[shelf]) + QString::fromLatin1(suffix);
}

// Walks nested layouts depth first. {"3": ["a", {"3": ["b", "a"]}]} yields a and b. Entries of
// other types are skipped, and a layout without "3" adds nothing.
void collect(const QVariant &entry, QSet<QString> &out)
{
    if (entry.metaType().id() == QMetaType::QString)
        out.insert(entry.toString());
    else if (entry.metaType().id() == QMetaType::QVariantMap)
        for (const QVariant &inner : entry.toMap().value(kEntries).toList())
            collect(inner, out);
}
} // namespace

QString QOWindowSettings::collapsedKey(Shelf shelf) { return shelfKey(shelf, "ShelfCollapsed"); }
QString QOWindowSettings::positionKey(Shelf shelf) { return shelfKey(shelf, "ShelfPosition"); }
QString QOWindowSettings::layoutKey(Shelf shelf) { return shelfKey(shelf, "ModuleIdentifiers"); }

QList<QOAttributeDescription> QOWindowSettings::declaredAttributes()
{
    QList<QOAttributeDescription> out{{QStringLiteral("moduleIdentifiers"), QOAttributeType::Dictionary}};
    for (int s = 0; s < kShelfCount; ++s) {
        out.append({collapsedKey(Shelf(s)), QOAttributeType::Boolean});
        out.append({positionKey(Shelf(s)), QOAttributeType::Double});
        out.append({layoutKey(Shelf(s)), QOAttributeType::Dictionary});
    }
    return out;
}

QStringList QOWindowSettings::storedKeys()
{
    QStringList keys;
    for (const QOAttributeDescription &a : declaredAttributes())
        keys << a.name;
    return keys;
}

QSet<QString> QOWindowSettings::identifiersInLayout(const QVariantMap &layout)
{
    QSet<QString> out;
    collect(layout, out);
    return out;
}

QSet<QString> QOWindowSettings::identifiersInLayouts() const
{
    QSet<QString> out = identifiersInLayout(moduleIdentifiers());
    for (int s = 0; s < kShelfCount; ++s)
        out.unite(identifiersInLayout(shelfLayout(Shelf(s))));
    return out;
}

void QOWindowSettings::deleteModuleSettingsWithIdentifier(const QVariant &entry, const QSet<QString> &keep)
{
    if (entry.metaType().id() == QMetaType::QString) {
        const QString id = entry.toString();
        // The window's own identifier is skipped because deleteSettings() removes this record as
        // the last step of deleteRecord().
        if (!id.isEmpty() && !keep.contains(id) && id != identifier())
            deleteAllWithIdentifier(id);
    } else if (entry.metaType().id() == QMetaType::QVariantMap) {
        for (const QVariant &inner : entry.toMap().value(kEntries).toList())
            deleteModuleSettingsWithIdentifier(inner, keep);
    }
}

void QOWindowSettings::deleteRecord()
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    if (!m)
        return;
    QSet<QString> keep;
    for (const auto &object : m->objectsWithClass(className())) {
        const auto *other = dynamic_cast<const QOWindowSettings *>(object.get());
        // Records sharing this identifier are about to go as well, so their layouts must not
        // protect anything. If this window names a and b and another names b and c, only a is
        // deleted.
        if (other && other != this && other->identifier() != identifier())
            keep.unite(other->identifiersInLayouts());
    }
    // The layouts are copied out before the first deletion, so the walk does not depend on the
    // records it removes.
    const QList<QVariantMap> layouts{shelfLayout(Left), shelfLayout(Right), shelfLayout(Top), shelfLayout(Bottom),
                                     moduleIdentifiers()};
    for (const QVariantMap &layout : layouts)
        for (const QVariant &entry : layout.value(kEntries).toList())
            deleteModuleSettingsWithIdentifier(entry, keep);
    deleteSettings();
}

QO_REGISTER_ENTITY(QOWindowSettings)
