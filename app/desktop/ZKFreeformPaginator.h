#pragma once
// The desktop's freeform layout, used while the desktop option "keepIconsArranged" is off: every
// icon goes back where it was last put. An item's place comes from the first of:
//   1. where it has just been dropped (the drop's places, by node or path);
//   2. where the attribute files remember it for this screen, or, as a guess, for another one;
//   3. where an icon-position map says it belongs (duplicates, copies, files from other programs).
// A layout pass places first the items remembered for this screen (ejectable volumes after the
// rest; a place taken by an earlier item is lost), then the places of a drop or a map as they
// are given (so a duplicate 20 points beside its original never pushes the original away), then
// guesses from other screens where free; a place must lie well inside the screen. The rest go into
// the next free cells (top right first), leftover volumes before leftover files. Every place not
// remembered for this screen yet is remembered.
//
// Coordinates are the desktop view's (the screen's top-left corner at the origin, y down); the
// screen frame (global) is the key positions are remembered under. Before the first pass no item
// has a place. Main thread only.

#include "ZKFileServerItem.h"
#include "ZKFreeformFreespaceMgr.h"
#include "ZKFreeformPagination.h"
#include "ZKNodeID.h"

#include <QHash>
#include <functional>
#include <memory>

class ZKDirectoryAttributesMgr;

class ZKFreeformPaginator {
public:
    // The origin (view coordinates) an icon-position map gives a new item, or ZKInvalidPoint.
    using PositionStore = std::function<QPointF(const ZKFileDescPtr &desc, const QSizeF &itemSize)>;

    // The places are remembered through `attributes` (none: nothing is remembered).
    explicit ZKFreeformPaginator(ZKDirectoryAttributesMgr *attributes = nullptr) : m_attributes(attributes) {}
    void setAttributesMgr(ZKDirectoryAttributesMgr *attributes) { m_attributes = attributes; }

    // The usable area and the whole screen in view coordinates, and the screen's global frame.
    void setAreas(const ZKRectArray &paginationArea, const ZKRectArray &screenArea, const QRectF &screenRect);
    void setItemSize(const QSizeF &size) { m_itemSize = size; }
    QSizeF itemSize() const { return m_itemSize; }

    void paginateItems(const ZKFileServerItemList &items, const PositionStore &store = {});

    // The item's rectangle; empty for an item without a place and before the first pass.
    QRectF itemRect(qsizetype index) const { return m_pagination ? m_pagination->rectForID(index) : QRectF(); }
    QList<qsizetype> itemsIntersectingPoint(const QPointF &point) const;
    QList<qsizetype> itemsIntersectingRect(const QRectF &rect) const;

    // The places of the items of the drop that has just landed (centres in view coordinates), for
    // the next pass only.
    void updateDragPositions(const QHash<ZKNodeID, QPointF> &byNode, const QHash<QByteArray, QPointF> &byPath);
    // Places another program kept (centres in view coordinates, by path), for the next pass only:
    // taken like places remembered for another screen, where free.
    void updateImportedPositions(const QHash<QByteArray, QPointF> &byPath) { m_importByPath = byPath; }
    // The top-left corner to give an icon dropped with its corner at the point: the best free cell
    // under it, else a free neighbour; the point itself when there is none.
    QPointF snapPointToGrid(const QPointF &point) const;
    QRectF findFreeSnappedRectForRect(const QRectF &rect) const;
    bool itemRectIsWithinScreenArea(const QRectF &rect) const;
    void addUsedRect(const QRectF &rect);
    void removeUsedRect(const QRectF &rect);
    // Remembers a centre (view coordinates) for the item on this screen.
    void rememberCenter(const QPointF &center, const ZKFileDescPtr &desc);

private:
    // Where an item's place comes from: remembered for this screen, given by a drop or a map, or
    // guessed from another screen.
    enum class Source { None, Remembered, Given, Guessed };
    struct Candidate {
        qsizetype index = 0;
        QPointF centre;
        Source source = Source::None;
        bool volume = false;
        bool ejectable = false;
    };
    QPointF centerAndSource(const ZKFileDescPtr &desc, const PositionStore &store, Source *source);
    void place(const Candidate &c, const ZKFileServerItemList &items, bool mustBeFree, QList<qsizetype> *outVolumes,
               QList<qsizetype> *outNonVolumes);
    void paginateItemIndexesInFreeSpace(const QList<qsizetype> &indexes, const ZKFileServerItemList &items);

    ZKDirectoryAttributesMgr *m_attributes = nullptr;
    ZKRectArray m_paginationArea;
    ZKRectArray m_screenArea;
    QRectF m_screenRect;
    QSizeF m_itemSize{64, 64};
    std::unique_ptr<ZKFreeformPagination> m_pagination;
    std::unique_ptr<ZKFreeformFreespaceMgr> m_freespace;
    QHash<ZKNodeID, QPointF> m_dragByNode;
    QHash<QByteArray, QPointF> m_dragByPath;
    QHash<QByteArray, QPointF> m_importByPath;
};
