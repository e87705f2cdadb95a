/*
 * Takes a snapshot of an item's identity, path and name, and converts it to and from plain variant
 * values. rep() reads a descriptor, archive() writes the map, and unarchive() accepts such a map
 * only after checking its types. The set functions apply these to each element.
 */
#include "ZKFileRep.h"

ZKFileRep ZKFileRep::rep(const ZKFileDescPtr &desc)
{
    ZKFileRep r;
    if (!desc)
        return r;
    r.m_path = desc->nativePath();
    r.m_displayName = desc->displayName();
    // An item that is not valid keeps the default node, and comparison then falls back to its
    // path.
    if (desc->isValid())
        r.m_node = desc->nodeID();
    return r;
}

// Null entries are dropped, so positions in the result need not match those in the list.
QList<ZKFileRep> ZKFileRep::reps(const ZKFileDescList &descs)
{
    QList<ZKFileRep> out;
    out.reserve(descs.size());
    for (const ZKFileDescPtr &d : descs)
        if (d)
            out.append(rep(d));
    return out;
}

bool ZKFileRep::matchesNodeID(const ZKFileDescPtr &desc) const
{
    return desc && matchesNodeID(desc->nodeID());
}

QVariantMap ZKFileRep::archive() const
{
    return {{QStringLiteral("dev"), QVariant::fromValue<qulonglong>(m_node.dev)},
            {QStringLiteral("ino"), QVariant::fromValue<qulonglong>(m_node.ino)},
            {QStringLiteral("path"), m_path},
            {QStringLiteral("name"), m_displayName}};
}

std::optional<ZKFileRep> ZKFileRep::unarchive(const QVariant &v)
{
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap m = v.toMap();
    const QVariant dev = m.value(QStringLiteral("dev")), ino = m.value(QStringLiteral("ino"));
    const QVariant path = m.value(QStringLiteral("path")), name = m.value(QStringLiteral("name"));
    // Any integer width is accepted, but a number held as a string such as "12" is refused, not
    // converted.
    auto isInt = [](const QVariant &x) {
        switch (x.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
            return true;
        default:
            return false;
        }
    };
    if (!isInt(dev) || !isInt(ino) || path.typeId() != QMetaType::QByteArray || path.toByteArray().isEmpty())
        return std::nullopt;
    // The name may be missing and then reads back empty; a name of another type rejects the whole
    // entry.
    if (name.isValid() && name.typeId() != QMetaType::QString)
        return std::nullopt;
    ZKFileRep r;
    r.m_node = ZKNodeID{dev.toULongLong(), ino.toULongLong()};
    r.m_path = path.toByteArray();
    r.m_displayName = name.toString();
    return r;
}

QVariantList ZKFileRep::archiveSet(const QSet<ZKFileRep> &reps)
{
    QVariantList out;
    for (const ZKFileRep &r : reps)
        out.append(r.archive());
    return out;
}

// Entries that fail the checks are skipped and the rest kept; entries that compare equal merge
// into one. A value that is not a list gives an empty set.
QSet<ZKFileRep> ZKFileRep::unarchiveSet(const QVariant &v)
{
    QSet<ZKFileRep> out;
    if (v.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &e : v.toList())
        if (auto r = unarchive(e))
            out.insert(*r);
    return out;
}
