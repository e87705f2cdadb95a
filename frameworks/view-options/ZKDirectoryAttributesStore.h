#pragma once
// What is remembered about a folder in each browser ("directoryAttributes.plist"): the view style
// last chosen, whether the style's default options apply, the scroll position and the sub-folders
// expanded in its list view.
//
// A folder has one attribute record per browser identifier, under "<folder key>:<browser id>"
// (the left panes of all windows share identifier 1, the right panes 2). A record under the bare
// folder key is the older form: it only seeds the record of each browser that has none yet.
// Reads make no record (except by that seeding); a write makes one only when it stores something
// other than what a missing record reads as. A blank folder key is refused with a log line.
// Sets of expanded sub-folders are stored as lists of archived file representations.

#include "ZKDataStore.h"
#include "ZKFileRep.h"
#include "ZKSingleton.h"

#include <QPointF>

class ZKDirectoryAttributesStore : public ZKSingleton<ZKDirectoryAttributesStore> {
public:
    static QString attributeKey(const QString &directoryID, quint64 browserID);

    int viewStyle(const QString &directoryID, quint64 browserID);   // 0: none remembered
    void setViewStyle(int style, const QString &directoryID, quint64 browserID);
    bool useDefaultViewOptions(const QString &directoryID, quint64 browserID);   // YES when unset
    void setUseDefaultViewOptions(bool flag, const QString &directoryID, quint64 browserID);
    QPointF scrollPosition(const QString &directoryID, quint64 browserID);
    void setScrollPosition(const QPointF &point, const QString &directoryID, quint64 browserID);

    // The sub-folders expanded in the folder's list view (empty when none are stored).
    QSet<ZKFileRep> listViewExpandedFileReps(const QString &directoryID, quint64 browserID);
    void addListViewExpandedFileReps(const QList<ZKFileRep> &reps, const QString &directoryID, quint64 browserID)
    {
        changeListViewExpandedFileReps(reps, directoryID, browserID, true);
    }
    // Removing the last member removes the value.
    void removeListViewExpandedFileReps(const QList<ZKFileRep> &reps, const QString &directoryID, quint64 browserID)
    {
        changeListViewExpandedFileReps(reps, directoryID, browserID, false);
    }

    ZKDataStoreObjectPtr directoryAttributesForDirectoryID(const QString &directoryID, quint64 browserID, bool create);

    const std::shared_ptr<ZKDataStore> &dataStore() const { return m_dataStore; }
    void setDataStore(const std::shared_ptr<ZKDataStore> &s) { m_dataStore = s; }

private:
    friend ZKSingleton;
    ZKDirectoryAttributesStore();
    void changeListViewExpandedFileReps(const QList<ZKFileRep> &reps, const QString &directoryID, quint64 browserID, bool add);
    std::shared_ptr<ZKDataStore> m_dataStore;
};
