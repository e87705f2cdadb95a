#pragma once
// The attributes a listing knows about an item, the columns of the list view, and the sort
// descriptors that say how a listing is sorted and grouped.
//
// An attribute has a number (ZKAttributeID, which is also its sort order: Name 1 … Date Last
// Opened 21, 0 for none) and a column identifier ("name", "date", …). A listing's sort descriptors
// are one descriptor for the sort order, preceded by one for the arrangement (grouping) when the
// listing is grouped: two descriptors mean "grouped by the first, sorted by the second".

#include <QList>
#include <QString>

enum ZKAttributeID : int {
    ZKAttributeNone = 0,
    ZKAttributeName = 1,
    ZKAttributeDate = 2,          // modified
    ZKAttributeCDate = 3,         // created (birth time where the file system keeps one)
    ZKAttributeSize = 4,
    ZKAttributeKind = 5,
    ZKAttributeVersion = 6,
    ZKAttributeLabel = 7,
    ZKAttributePath = 8,
    ZKAttributeAccess = 9,
    ZKAttributeOwner = 10,
    ZKAttributeGroup = 11,
    ZKAttributeExtension = 12,
    ZKAttributeParent = 13,
    ZKAttributeItemInfo = 14,
    ZKAttributeApplication = 15,
    ZKAttributeComment = 17,
    ZKAttributeTags = 18,
    ZKAttributeRating = 19,
    ZKAttributeAdded = 20,        // when it came into its folder: the inode change time
    ZKAttributeLastOpened = 21,   // the access time
};

namespace ZKAttributes {
// The twenty attributes in column-catalogue order.
const QList<ZKAttributeID> &all();
// "name", "date", … ; "" for ZKAttributeNone or an unknown number.
QString identifier(ZKAttributeID id);
// ZKAttributeNone for an unknown identifier.
ZKAttributeID forIdentifier(const QString &identifier);
// Whether the number is one of the twenty.
bool isValid(int id);
// The title of the sort menu and column header, in English ("Date Modified").
QString title(ZKAttributeID id);
// Attributes read from extended attributes or other files, filled in after the listing.
bool isDetail(ZKAttributeID id);
}

struct ZKSortDescriptor {
    ZKAttributeID attributeID = ZKAttributeName;
    bool ascending = true;

    QString key() const { return ZKAttributes::identifier(attributeID); }
    friend bool operator==(const ZKSortDescriptor &a, const ZKSortDescriptor &b)
    {
        return a.attributeID == b.attributeID && a.ascending == b.ascending;
    }

    // The direction of the arrangement (YES when the listing is not grouped) and of the sort.
    static bool arrangeAscending(const QList<ZKSortDescriptor> &descriptors);
    static bool sortAscending(const QList<ZKSortDescriptor> &descriptors);
};
using ZKSortDescriptors = QList<ZKSortDescriptor>;
