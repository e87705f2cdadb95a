/*
 * Remembers view attributes in one record per folder and browser, held in a named sub-store of a
 * property list. Getters and setters all reach their record through
 * directoryAttributesForDirectoryID(), which finds it, seeds it from the older form, or makes it
 * on request. Getters check the type of the stored value and fall back to a default. Setters ask
 * for a new record only when the value differs from that default, so plain browsing doesn't fill
 * the store.
 */
#include "ZKDirectoryAttributesStore.h"

#include "ZKLog.h"
#include "ZKPropertyListValues.h"

namespace {
const QString kStoreName = QStringLiteral("directoryAttributesStore");
const QString kSubStore = QStringLiteral("directoryAttributes");
const QString kViewStyle = QStringLiteral("viewStyle");
const QString kUseDefaultViewOptions = QStringLiteral("useDefaultViewOptions");
const QString kScrollPosition = QStringLiteral("scrollPosition");
const QString kExpanded = QStringLiteral("listViewExpandedDirectorySet");

// Accepts signed and unsigned integers of either width, as a value may be held as any of them. A
// bool, a double or a string is refused, and viewStyle() then answers 0.
bool isInteger(const QVariant &v)
{
    const int t = v.metaType().id();
    return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::ULongLong || t == QMetaType::UInt;
}
} // namespace

ZKDirectoryAttributesStore::ZKDirectoryAttributesStore()
{
    // An exception ends here with a log line. If opening the store threw, m_dataStore stays null:
    // lookups then give no record, getters answer their defaults and setters do nothing.
    try {
        m_dataStore = ZKDataStore::store(kStoreName, ZKDataStore::pathToDataStoreFolder() + QStringLiteral("/directoryAttributes.plist"));
        // The result is dropped because each lookup asks for the sub-store by name again, which
        // also lets setDataStore() take effect at the next call.
        m_dataStore->storeWithName(kSubStore);
    } catch (const std::exception &e) {
        ZKLog("ZKDirectoryAttributesStore", "init", QStringLiteral("Exception: %1").arg(QString::fromUtf8(e.what())));
    }
}

QString ZKDirectoryAttributesStore::attributeKey(const QString &directoryID, quint64 browserID)
{
    // Folder key "abc" in browser 2 gives "abc:2".
    return QStringLiteral("%1:%2").arg(directoryID).arg(browserID);
}

// Looks in a fixed order: this browser's own record, then the older one under the bare folder key,
// then a new one if create is set. The own record must win, or the older values would hide what
// this browser has stored since.
ZKDataStoreObjectPtr ZKDirectoryAttributesStore::directoryAttributesForDirectoryID(const QString &directoryID, quint64 browserID, bool create)
{
    if (directoryID.isEmpty()) {
        ZKLog("ZKDirectoryAttributesStore", "directoryAttributesForDirectoryID:browserID:create:", QStringLiteral("directoryID is blank"));
        return nullptr;
    }
    const ZKDataStoreObjectPtr sub = m_dataStore ? m_dataStore->storeWithName(kSubStore) : nullptr;
    if (!sub)
        return nullptr;
    const QString key = attributeKey(directoryID, browserID);
    if (ZKDataStoreObjectPtr r = sub->recordForKey(key))
        return r;
    const ZKDataStoreObjectPtr older = sub->recordForKey(directoryID);
    if (!older && !create)
        return nullptr;
    ZKDataStoreObjectPtr r = ZKDataStoreObject::object(key, kStoreName);
    // A record of the older form (one per folder, for every browser) seeds this browser's record
    // and stays where it is for the other browsers.
    if (older)
        r->copyValuesFrom(*older);
    sub->setObject(r, key);
    // Reads the record back, so the caller holds the object the store answers with under this key.
    return sub->recordForKey(key);
}

int ZKDirectoryAttributesStore::viewStyle(const QString &directoryID, quint64 browserID)
{
    const ZKDataStoreObjectPtr r = directoryAttributesForDirectoryID(directoryID, browserID, false);
    const QVariant v = r ? r->objectForKey(kViewStyle) : QVariant();
    return isInteger(v) ? int(v.toLongLong()) : 0;
}

void ZKDirectoryAttributesStore::setViewStyle(int style, const QString &directoryID, quint64 browserID)
{
    // With style 0 no record is made just to hold it, since a missing one already reads as 0; an
    // existing record does get the 0, replacing the earlier style.
    if (const ZKDataStoreObjectPtr r = directoryAttributesForDirectoryID(directoryID, browserID, style != 0))
        r->setObject(qint64(style), kViewStyle);
}

bool ZKDirectoryAttributesStore::useDefaultViewOptions(const QString &directoryID, quint64 browserID)
{
    const ZKDataStoreObjectPtr r = directoryAttributesForDirectoryID(directoryID, browserID, false);
    const QVariant v = r ? r->objectForKey(kUseDefaultViewOptions) : QVariant();
    // Only a real bool counts: a missing value, or an integer 0, reads as true.
    return v.metaType().id() == QMetaType::Bool ? v.toBool() : true;
}

void ZKDirectoryAttributesStore::setUseDefaultViewOptions(bool flag, const QString &directoryID, quint64 browserID)
{
    // The create flag is inverted because true is what a missing record reads as; only false needs
    // a record of its own.
    if (const ZKDataStoreObjectPtr r = directoryAttributesForDirectoryID(directoryID, browserID, !flag))
        r->setObject(flag, kUseDefaultViewOptions);
}

QPointF ZKDirectoryAttributesStore::scrollPosition(const QString &directoryID, quint64 browserID)
{
    const ZKDataStoreObjectPtr r = directoryAttributesForDirectoryID(directoryID, browserID, false);
    const QVariant v = r ? r->objectForKey(kScrollPosition) : QVariant();
    return v.metaType().id() == QMetaType::QString ? ZKPointFromString(v.toString()) : QPointF();
}

void ZKDirectoryAttributesStore::setScrollPosition(const QPointF &point, const QString &directoryID, quint64 browserID)
{
    // isNull() is true when both coordinates are zero, which is also what scrollPosition() answers
    // without a record. Scrolling back to the origin still overwrites a position kept earlier.
    if (const ZKDataStoreObjectPtr r = directoryAttributesForDirectoryID(directoryID, browserID, !point.isNull()))
        r->setObject(ZKStringFromPoint(point), kScrollPosition);
}

QSet<ZKFileRep> ZKDirectoryAttributesStore::listViewExpandedFileReps(const QString &directoryID, quint64 browserID)
{
    const ZKDataStoreObjectPtr r = directoryAttributesForDirectoryID(directoryID, browserID, false);
    return r ? ZKFileRep::unarchiveSet(r->objectForKey(kExpanded)) : QSet<ZKFileRep>();
}

void ZKDirectoryAttributesStore::changeListViewExpandedFileReps(const QList<ZKFileRep> &reps, const QString &directoryID,
                                                                quint64 browserID, bool add)
{
    // Leaves before the lookup below, which would otherwise make a record for nothing.
    if (reps.isEmpty())
        return;
    const ZKDataStoreObjectPtr r = directoryAttributesForDirectoryID(directoryID, browserID, true);
    if (!r)
        return;
    // The stored list is read into a set, changed and written back whole. Adding a folder twice
    // keeps one entry, and removing one that isn't there changes nothing.
    QSet<ZKFileRep> set = ZKFileRep::unarchiveSet(r->objectForKey(kExpanded));
    for (const ZKFileRep &rep : reps) {
        if (add)
            set.insert(rep);
        else
            set.remove(rep);
    }
    r->setObject(set.isEmpty() ? QVariant() : QVariant(ZKFileRep::archiveSet(set)), kExpanded);
}
