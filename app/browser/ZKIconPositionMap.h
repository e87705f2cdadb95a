#pragma once
// Icon positions of dragged or new items, in screen coordinates, so that the desktop can place
// them where the user saw them. A browser keeps the maps of its pending drags and item
// creations in its map store.

#include "ZKFileDesc.h"

#include <QList>
#include <QPoint>
#include <memory>

class ZKIconPositionMap {
public:
    struct Position {
        ZKFileDescPtr desc;
        QPoint origin;   // screen coordinates
    };
    // A map whose start point is the given point (the mouse position of the drag) in screen coordinates.
    static std::shared_ptr<ZKIconPositionMap> map(const QPoint &startScreenPoint)
    {
        auto m = std::make_shared<ZKIconPositionMap>();
        m->m_startPoint = startScreenPoint;
        return m;
    }
    const QPoint &startPoint() const { return m_startPoint; }
    const QList<Position> &positions() const { return m_positions; }
    void addDesc(const ZKFileDescPtr &desc, const QPoint &screenOrigin) { m_positions.append({desc, screenOrigin}); }

private:
    QPoint m_startPoint;
    QList<Position> m_positions;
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

private:
    QList<ZKIconPositionMapPtr> m_maps;
};
