#pragma once
// The two data stores of view options: the default record of each view style
// ("defaultViewOptions.plist") and the records of folders that have options of their own, for the
// list and icon styles ("directoryViewOptions.plist"). Used by the options models and
// ZKViewOptionsMgr only.

#include "ZKDataStore.h"
#include "ZKSingleton.h"

class ZKViewOptionsStore : public ZKSingleton<ZKViewOptionsStore> {
public:
    // The default record of a style (1 list, 2 icon, 3 desktop, 4 column); nullptr for another style.
    ZKDataStoreObjectPtr defaultViewOptions(int style) const;
    // The folder's own record of style 1 or 2; made (empty) when missing and `create` is true.
    ZKDataStoreObjectPtr viewOptions(int style, const QString &directoryID, bool create) const;
    ZKDataStoreObjectPtr listDirectoryOptions() const;
    ZKDataStoreObjectPtr iconDirectoryOptions() const;

    const std::shared_ptr<ZKDataStore> &defaultsStore() const { return m_defaultsStore; }
    void setDefaultsStore(const std::shared_ptr<ZKDataStore> &s) { m_defaultsStore = s; }
    const std::shared_ptr<ZKDataStore> &directoryStore() const { return m_directoryStore; }
    void setDirectoryStore(const std::shared_ptr<ZKDataStore> &s) { m_directoryStore = s; }

private:
    friend ZKSingleton;
    ZKViewOptionsStore();
    std::shared_ptr<ZKDataStore> m_defaultsStore;
    std::shared_ptr<ZKDataStore> m_directoryStore;
};
