/*
 * Opens two property-list data stores and hands out named sub-stores, or single records inside
 * them. A view style number picks the sub-store and, for folder options, a directory ID picks the
 * record. The constructor does all the opening; the getters look the sub-store up again on each
 * call and keep nothing themselves. A store that could not be opened stays null, and the getters
 * then return nullptr instead of throwing.
 */
#include "ZKViewOptionsStore.h"

#include "ZKLog.h"

namespace {
const QString kDirectoryStoreName = QStringLiteral("directoryViewOptionsStore");
const QString kList = QStringLiteral("listViewOptions");
const QString kIcon = QStringLiteral("iconViewOptions");
const QString kColumn = QStringLiteral("columnViewOptions");
const QString kDesktop = QStringLiteral("desktopViewOptions");
} // namespace

ZKViewOptionsStore::ZKViewOptionsStore()
{
    // An exception stops here, so the singleton still gets built. The order matters: if the
    // defaults store fails, the directory store is not tried either and both pointers stay null.
    try {
        const QString folder = ZKDataStore::pathToDataStoreFolder();
        m_defaultsStore = ZKDataStore::store(QStringLiteral("defaultViewOptionsStore"), folder + QStringLiteral("/defaultViewOptions.plist"));
        // The returned sub-stores are dropped, since the calls are made for their effect on the
        // store: all four names exist from the start, even for a style nobody has changed.
        for (const QString &name : {kIcon, kList, kColumn, kDesktop})
            m_defaultsStore->storeWithName(name);
        m_directoryStore = ZKDataStore::store(kDirectoryStoreName, folder + QStringLiteral("/directoryViewOptions.plist"));
        for (const QString &name : {kList, kIcon})
            m_directoryStore->storeWithName(name);
    } catch (const std::exception &e) {
        ZKLog("ZKViewOptionsStore", "init", QStringLiteral("Exception: %1").arg(QString::fromUtf8(e.what())));
    }
}

ZKDataStoreObjectPtr ZKViewOptionsStore::defaultViewOptions(int style) const
{
    QString name;
    switch (style) {
    case 1: name = kList; break;
    case 2: name = kIcon; break;
    case 3: name = kDesktop; break;
    case 4: name = kColumn; break;
    default:
        ZKLog("ZKViewOptionsStore", "defaultViewOptions:", QStringLiteral("(shouldn't get here)"));
        return nullptr;
    }
    return m_defaultsStore ? m_defaultsStore->storeWithName(name) : nullptr;
}

ZKDataStoreObjectPtr ZKViewOptionsStore::listDirectoryOptions() const
{
    return m_directoryStore ? m_directoryStore->storeWithName(kList) : nullptr;
}

ZKDataStoreObjectPtr ZKViewOptionsStore::iconDirectoryOptions() const
{
    return m_directoryStore ? m_directoryStore->storeWithName(kIcon) : nullptr;
}

ZKDataStoreObjectPtr ZKViewOptionsStore::viewOptions(int style, const QString &directoryID, bool create) const
{
    if (directoryID.isEmpty()) {
        ZKLog("ZKViewOptionsStore", "viewOptions:directoryID:create:", QStringLiteral("directoryID is blank"));
        return nullptr;
    }
    ZKDataStoreObjectPtr sub;
    switch (style) {
    case 1: sub = listDirectoryOptions(); break;
    case 2: sub = iconDirectoryOptions(); break;
    // Styles 3 and 4 have no folder records, so they end here with nullptr just like an unknown
    // number.
    default:
        ZKLog("ZKViewOptionsStore", "viewOptions:directoryID:create:", QStringLiteral("(shouldn't get here)"));
        return nullptr;
    }
    if (!sub)
        return nullptr;
    if (ZKDataStoreObjectPtr r = sub->recordForKey(directoryID))
        return r;
    if (!create)
        return nullptr;
    // The new record is read back instead of returned directly, so the caller holds the object
    // that later lookups of this folder find.
    sub->setObject(ZKDataStoreObject::object(directoryID, kDirectoryStoreName), directoryID);
    return sub->recordForKey(directoryID);
}
