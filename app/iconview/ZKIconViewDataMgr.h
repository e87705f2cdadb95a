#pragma once
// The data manager of an icon browser: the listed items turned into what the icon view shows,
// the ordinary items in display order (group headings left out) and the groups of a grouped
// listing as ranges over them. The lists are built on first use after each update and kept until
// the next one; an item→index table beside them, made on the first question after each update,
// answers indexOfItem() without a search.
// Main thread only.

#include "ZKIconViewSource.h"
#include "ZKListIconBaseViewDataMgr.h"

#include <QHash>
#include <QList>
#include <QString>
#include <limits>

class ZKIconViewDataMgr : public ZKListIconBaseViewDataMgr {
    Q_OBJECT
public:
    static constexpr qsizetype kNotFound = std::numeric_limits<qsizetype>::max();

    static std::unique_ptr<ZKIconViewDataMgr> dataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate);
    QString className() const override { return QStringLiteral("ZKIconViewDataMgr"); }

    // The ordinary items of every held request, in listing order (built when missing).
    const ZKFileServerItemList &fileServerItems();
    // The groups of the last build (kept until the next build replaces them).
    const QList<ZKIconViewGroup> &groups() const { return m_groups; }
    // The position of that very item object in fileServerItems(); kNotFound otherwise.
    qsizetype indexOfItem(const ZKFileServerItem *item);
    qsizetype indexOfItem(const ZKFileServerItemPtr &item) { return indexOfItem(item.get()); }
    // Drops the built lists; the next question builds them again.
    void invalidateItems();

    // The walk that splits a listing into ordinary items and groups (public for its tests).
    static void buildLists(const ZKFileServerItemList &listed, ZKFileServerItemList *items, QList<ZKIconViewGroup> *groups);

    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &request, const ZKSavedState &savedState) override;

protected:
    friend class ZKBaseViewDataMgr;
    using ZKListIconBaseViewDataMgr::ZKListIconBaseViewDataMgr;

private:
    bool m_built = false;
    ZKFileServerItemList m_items;
    QList<ZKIconViewGroup> m_groups;
    QHash<const ZKFileServerItem *, qsizetype> m_indexes;
};
