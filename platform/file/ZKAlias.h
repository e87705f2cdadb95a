#pragma once
// A record of where an item was: its path and its node (device and inode). It survives a rename
// in place: when the path no longer names that node, the node is looked for among the entries of
// the folder it was in. A record whose item is gone stays at its path.
//
// Stored in property lists as a dictionary {"path": bytes, "device": number, "inode": number};
// reading checks every type and refuses anything else.
// Resolving reads the disk: do it on a worker.

#include "ZKFileDesc.h"

#include <QVariant>
#include <memory>

class ZKAlias;
using ZKAliasPtr = std::shared_ptr<const ZKAlias>;
using ZKAliasList = QList<ZKAliasPtr>;

class ZKAlias {
public:
    // Null for a null or missing item (its node is needed).
    static ZKAliasPtr aliasWithDesc(const ZKFileDescPtr &desc);
    // Reads a stored record; null when it is not one.
    static ZKAliasPtr fromPropertyList(const QVariant &value);
    QVariant propertyList() const;

    const QByteArray &path() const { return m_path; }
    ZKNodeID node() const { return m_node; }

    // The item's current place (reads the disk): the path when it still names the node, else the
    // renamed entry of the old folder that has the node, else the path as recorded.
    ZKFileDescPtr resolve() const;
    // Whether the item now has another path than the recorded one (reads the disk).
    bool hasBeenRenamed() const;
    // A record of the item's current place (itself when nothing moved). Reads the disk.
    ZKAliasPtr freshAlias() const;

    static ZKFileDescList aliasesToDescs(const ZKAliasList &aliases);
    static ZKAliasList freshAliases(const ZKAliasList &aliases);

    ZKAlias(QByteArray path, ZKNodeID node) : m_path(std::move(path)), m_node(node) {}

private:
    QByteArray m_path;
    ZKNodeID m_node;
};
