/*
 * Looks up attribute names and titles in one static table, so a new attribute needs a row there
 * before the lookups know it. Numbers are found by a linear scan, while identifiers go through a
 * hash built from the same rows on first use. Which attributes count as details is a separate
 * switch, and the two sort descriptor helpers read only the list passed to them.
 */
#include "ZKFileServerAttributes.h"

#include <QHash>

namespace {
struct Info { ZKAttributeID id; const char *identifier; const char *title; };
// Row order is what all() returns, so moving a row changes the column order. Numbers and
// identifiers must both stay unique: info() stops at the first match, but the hash in
// forIdentifier() keeps the last.
const Info kInfo[] = {
    {ZKAttributeName, "name", "Name"},
    {ZKAttributeDate, "date", "Date Modified"},
    {ZKAttributeCDate, "cdate", "Date Created"},
    {ZKAttributeAdded, "added", "Date Added"},
    {ZKAttributeLastOpened, "lastOpened", "Date Last Opened"},
    {ZKAttributeSize, "size", "Size"},
    {ZKAttributeKind, "kind", "Kind"},
    {ZKAttributeVersion, "version", "Version"},
    {ZKAttributeLabel, "label", "Label"},
    {ZKAttributePath, "path", "Path"},
    {ZKAttributeComment, "comment", "Comments"},
    {ZKAttributeAccess, "access", "Access"},
    {ZKAttributeOwner, "owner", "Owner"},
    {ZKAttributeGroup, "group", "Group"},
    {ZKAttributeExtension, "extension", "Extension"},
    {ZKAttributeParent, "parent", "Parent"},
    {ZKAttributeItemInfo, "itemInfo", "Info"},
    {ZKAttributeApplication, "application", "Application"},
    {ZKAttributeTags, "tags", "Tags"},
    {ZKAttributeRating, "rating", "Rating"},
};

// Takes a plain int so isValid() can test arbitrary numbers; 0 and 16 have no row and give
// nullptr.
const Info *info(int id)
{
    for (const Info &i : kInfo)
        if (i.id == id)
            return &i;
    return nullptr;
}
} // namespace

namespace ZKAttributes {

const QList<ZKAttributeID> &all()
{
    static const QList<ZKAttributeID> list = [] {
        QList<ZKAttributeID> l;
        for (const Info &i : kInfo)
            l.append(i.id);
        return l;
    }();
    return list;
}

QString identifier(ZKAttributeID id)
{
    const Info *i = info(id);
    return i ? QString::fromLatin1(i->identifier) : QString();
}

ZKAttributeID forIdentifier(const QString &identifier)
{
    // Matching is exact and case-sensitive: "date" gives 2, "Date" gives ZKAttributeNone.
    static const QHash<QString, ZKAttributeID> map = [] {
        QHash<QString, ZKAttributeID> m;
        for (const Info &i : kInfo)
            m.insert(QString::fromLatin1(i.identifier), i.id);
        return m;
    }();
    return map.value(identifier, ZKAttributeNone);
}

bool isValid(int id)
{
    return info(id) != nullptr;
}

QString title(ZKAttributeID id)
{
    const Info *i = info(id);
    return i ? QString::fromLatin1(i->title) : QString();
}

bool isDetail(ZKAttributeID id)
{
    switch (id) {
    case ZKAttributeLabel: case ZKAttributeComment: case ZKAttributeTags: case ZKAttributeRating:
    case ZKAttributeApplication: case ZKAttributeItemInfo:
        return true;
    default:
        return false;
    }
}

} // namespace ZKAttributes

bool ZKSortDescriptor::arrangeAscending(const QList<ZKSortDescriptor> &d)
{
    // A single descriptor is the sort, not a grouping: {Name, descending} alone gives true here
    // and false from sortAscending().
    return d.size() >= 2 ? d.first().ascending : true;
}

bool ZKSortDescriptor::sortAscending(const QList<ZKSortDescriptor> &d)
{
    return d.isEmpty() ? true : d.last().ascending;
}
