#pragma once
// Finds listed items by node identity, path or shown name in a list of items (the items a view
// shows), through hash indexes built once: each question is O(1), so restoring a selection of
// many items in a big folder stays linear. Main thread.

#include "ZKFileRep.h"
#include "ZKFileServerItem.h"
#include "ZKListingNodeIndex.h"

#include <QHash>
#include <memory>

class ZKFileServerItemSearch {
public:
    static constexpr qsizetype kNotFound = -1;

    // `compareNames`: indexWithDesc() also matches by shown name when neither path nor node does.
    static std::shared_ptr<ZKFileServerItemSearch> search(const ZKFileServerItemList &items, bool compareNames = false);
    // The same, helped by the node index of the listing the items mostly come from: questions by
    // node then look up only the asked nodes (items from elsewhere are read as before).
    static std::shared_ptr<ZKFileServerItemSearch> search(const ZKFileServerItemList &items, bool compareNames,
                                                          ZKListingNodeIndexPtr listingNodes);

    // By path, then by node identity (of descriptors whose attributes are known), then by name
    // when compareNames; the first such item's index.
    qsizetype indexWithDesc(const ZKFileDescPtr &desc) const;
    // By the representation's node; when none matches, by its display name (sets *matchedByName).
    qsizetype indexWithFileRep(const ZKFileRep &rep, bool *matchedByName) const;
    qsizetype indexWithFileRep(const ZKFileRep &rep) const { return indexWithFileRep(rep, nullptr); }
    qsizetype indexWithDisplayName(const QString &name) const;
    // For each node, the index of the first item with it (kNotFound where none): what
    // indexWithFileRep() finds by node, for many nodes at once.
    QList<qsizetype> indexesWithNodes(const QList<ZKNodeID> &nodes) const;
    qsizetype count() const { return m_items.size(); }

    explicit ZKFileServerItemSearch(const ZKFileServerItemList &items, bool compareNames);

private:
    void buildNodes() const;
    bool indexesFromListing(const QList<ZKNodeID> &nodes, QList<qsizetype> &out) const;
    void buildPaths() const;
    void buildNames() const;
    ZKFileServerItemList m_items;
    bool m_compareNames;
    ZKListingNodeIndexPtr m_listingNodes;
    mutable QHash<ZKNodeID, qsizetype> m_byNode;   // built on the first question by node
    mutable bool m_nodesBuilt = false;
    // Built on the first question by descriptor (restoring a selection asks by node and name only).
    mutable QHash<QByteArray, qsizetype> m_byPath;
    mutable bool m_pathsBuilt = false;
    mutable QHash<QString, qsizetype> m_byName;   // built on the first question by name
    mutable bool m_namesBuilt = false;
};
