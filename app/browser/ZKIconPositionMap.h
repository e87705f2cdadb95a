#pragma once
// Where items that appear later (copies, duplicates, aliases, files dropped from other programs,
// new folders) belong: a map records, when a drag starts or an item is made, each item's name and
// its icon's top-left corner in global coordinates (Qt's, y down), plus how far the mouse went
// during the drag. A store of such maps, one per browser (and one for the desktop), answers where
// a newly appearing item belongs; the desktop places it there.
//
// A recorded corner is moved by the map's offset: 20 right and 20 down (a duplicate beside its
// original) until a drop point is recorded, then the distance from the drag's start to the drop.
// An item whose icon position is unknown (a file from another program) is centred on the drop
// point. Each recorded position places one item only, and a map is good for three hours.
//
// The store finds an item's position by its exact name first (oldest map first), else by the
// longest common prefix of names ("notes copy.txt" beside "notes.txt"; a later position wins a
// tie). Names sit in a hash and a sorted list per map, so no placement looks at every position.
// Main thread only.

#include "ZKFileDesc.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <map>
#include <memory>

class ZKIconPositionMap {
public:
    static constexpr qint64 kValiditySeconds = 3 * 60 * 60;
    static constexpr QPoint kDefaultOffset{20, 20};

    struct Position {
        ZKFileDescPtr desc;   // null for a name alone
        QPoint origin;        // the icon's top-left corner, global coordinates
        QString name;
        bool hasOrigin = true;
        bool used = false;
    };

    // A map whose drag started at the given point (global coordinates).
    static std::shared_ptr<ZKIconPositionMap> map(const QPoint &startScreenPoint);
    // A map without a drag (Duplicate, Make Alias, New Folder): the default offset holds.
    static std::shared_ptr<ZKIconPositionMap> mapWithoutDrag();

    const QPoint &startPoint() const { return m_startPoint; }
    bool hasStartPoint() const { return m_hasStart; }
    const QList<Position> &positions() const { return m_positions; }
    void addDesc(const ZKFileDescPtr &desc, const QPoint &screenOrigin);
    // An item whose icon position is unknown: it goes under the drop point.
    void addName(const QString &name);

    // The drop point (global): the offset becomes the drag's distance when the start is known.
    void recordDropPoint(const QPoint &endScreenPoint);
    const QPoint &offset() const { return m_offset; }
    bool hasEndPoint() const { return m_hasEnd; }
    const QPoint &endPoint() const { return m_endPoint; }
    const QDateTime &creationDate() const { return m_created; }
    void setCreationDate(const QDateTime &date) { m_created = date; }
    // Some position is left, and the map is no older than three hours at `now`.
    bool isValid(const QDateTime &now) const;

    // The top-left corner (global) of the first unused position of that name, used up by the
    // answer; ZKInvalidPoint when none is left or it cannot be placed.
    QPointF originForName(const QString &name, const QSizeF &itemSize);
    // The same for a position by its index.
    QPointF originForPosition(qsizetype index, const QSizeF &itemSize);
    // The length of the longest prefix an unused position's name shares with `name`, and in
    // `*index` the latest such position; 0 when none shares a character.
    qsizetype longestPrefix(const QString &name, qsizetype *index) const;

private:
    void append(Position position);
    QPoint m_startPoint;
    bool m_hasStart = false;
    QPoint m_endPoint;
    bool m_hasEnd = false;
    QPoint m_offset = kDefaultOffset;
    QDateTime m_created = QDateTime::currentDateTimeUtc();
    QList<Position> m_positions;
    qsizetype m_unused = 0;
    QHash<QString, QList<qsizetype>> m_byName;   // unused positions by name, in order
    // Names with unused positions and how many, made on the first prefix search and kept since.
    mutable std::map<QString, qsizetype> m_sortedNames;
    mutable bool m_sortedValid = false;
};
using ZKIconPositionMapPtr = std::shared_ptr<ZKIconPositionMap>;

class ZKIconPositionMapStore {
public:
    static std::unique_ptr<ZKIconPositionMapStore> mapStore() { return std::make_unique<ZKIconPositionMapStore>(); }
    void addMap(const ZKIconPositionMapPtr &map)
    {
        if (map)
            m_maps.append(map);
    }
    const QList<ZKIconPositionMapPtr> &maps() const { return m_maps; }
    void removeInvalid(const QDateTime &now);

    // The top-left corner (global) at which a new item of that name belongs, or ZKInvalidPoint.
    QPointF originForMatchingName(const QString &name, const QSizeF &itemSize,
                                  const QDateTime &now = QDateTime::currentDateTimeUtc());
    QPointF originForMatchingItem(const ZKFileDescPtr &desc, const QSizeF &itemSize)
    {
        return desc ? originForMatchingName(desc->name(), itemSize) : originForMatchingName(QString(), itemSize);
    }

private:
    QList<ZKIconPositionMapPtr> m_maps;
};
