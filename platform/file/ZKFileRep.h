#pragma once
// A light, storable stand-in for an item: its node identity, path and display name at the time it
// was taken. Used where items must be remembered (sets of items in stored folder attributes) and
// found again after a rename (same node) or by name.
//
// Equality and hash go by node identity (st_dev, st_ino); a representation of an item that did not
// exist is equal only to another such of the same path.

#include "ZKFileDesc.h"

#include <QSet>
#include <QVariant>
#include <optional>

class ZKFileRep {
public:
    ZKFileRep() = default;
    static ZKFileRep rep(const ZKFileDescPtr &desc);
    static QList<ZKFileRep> reps(const ZKFileDescList &descs);

    const ZKNodeID &nodeID() const { return m_node; }
    const QByteArray &nativePath() const { return m_path; }
    const QString &displayName() const { return m_displayName; }

    bool matchesNodeID(const ZKFileDescPtr &desc) const;
    bool matchesNodeID(const ZKNodeID &node) const { return m_node.isValid() && m_node == node; }
    bool matchesDisplayName(const QString &name) const { return m_displayName == name; }
    ZKFileDescPtr desc() const { return ZKFileDesc::descNoResolve(m_path); }

    // A property-list value: {"dev", "ino" (numbers), "path" (data), "name" (string)}.
    QVariantMap archive() const;
    // Checks every type; nullopt for anything else.
    static std::optional<ZKFileRep> unarchive(const QVariant &v);
    // A set is stored as a list (property lists have no sets) and rebuilt when read.
    static QVariantList archiveSet(const QSet<ZKFileRep> &reps);
    static QSet<ZKFileRep> unarchiveSet(const QVariant &v);

    friend bool operator==(const ZKFileRep &a, const ZKFileRep &b)
    {
        if (a.m_node.isValid() || b.m_node.isValid())
            return a.m_node == b.m_node;
        return a.m_path == b.m_path;
    }
    friend size_t qHash(const ZKFileRep &r, size_t seed = 0)
    {
        return r.m_node.isValid() ? qHash(r.m_node, seed) : qHash(r.m_path, seed);
    }

private:
    ZKNodeID m_node;
    QByteArray m_path;
    QString m_displayName;
};
