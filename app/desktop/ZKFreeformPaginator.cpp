/*
 * Gives each desktop icon a rectangle and remembers the centre of newly placed ones. A pass in
 * paginateItems() collects a candidate centre per item, places the candidates source by source,
 * and puts those refused or without a centre into free cells. Each rectangle it gives goes both to
 * the free-space manager, which steers later placements, and to the pagination, which answers hit
 * tests. Areas, item size and drop or imported positions must be set before the pass that is to
 * use them.
 */
#include "ZKFreeformPaginator.h"

#include "QOGeometry.h"
#include "ZKDirectoryAttributesMgr.h"
#include "ZKPoint.h"

#include <algorithm>

void ZKFreeformPaginator::setAreas(const ZKRectArray &paginationArea, const ZKRectArray &screenArea, const QRectF &screenRect)
{
    // The existing layout keeps its cells and hit-test index until the next pass, while
    // itemRectIsWithinScreenArea() and rememberCenter() use the new values at once.
    m_paginationArea = paginationArea;
    m_screenArea = screenArea;
    m_screenRect = screenRect;
}

void ZKFreeformPaginator::updateDragPositions(const QHash<ZKNodeID, QPointF> &byNode, const QHash<QByteArray, QPointF> &byPath)
{
    m_dragByNode = byNode;
    m_dragByPath = byPath;
}

QList<qsizetype> ZKFreeformPaginator::itemsIntersectingPoint(const QPointF &point) const
{
    return m_pagination ? m_pagination->itemsIntersectingPoint(point) : QList<qsizetype>();
}

QList<qsizetype> ZKFreeformPaginator::itemsIntersectingRect(const QRectF &rect) const
{
    return m_pagination ? m_pagination->itemsIntersectingRect(rect) : QList<qsizetype>();
}

void ZKFreeformPaginator::paginateItems(const ZKFileServerItemList &items, const PositionStore &store)
{
    // Built anew, so no used rectangle of the last layout blocks a cell. Cells come from the
    // usable area, hit testing from the whole screen.
    m_freespace = std::make_unique<ZKFreeformFreespaceMgr>(m_paginationArea, m_itemSize);
    m_pagination = std::make_unique<ZKFreeformPagination>(m_screenArea);
    // Every item's place and where it comes from, in item order.
    QList<Candidate> candidates;
    candidates.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ZKFileDescPtr desc = items.at(i)->desc();
        Candidate c;
        // A null descriptor leaves the source at None, so the item ends among the leftover files.
        c.index = i;
        c.centre = centerAndSource(desc, store, &c.source);
        c.volume = desc && desc->isVolume();
        c.ejectable = c.volume && desc->isEjectable();
        candidates.append(c);
    }
    // Cleared after the loop, because centerAndSource() reads them for every item; kept longer,
    // they would pull the icons back to an old drop in the next pass.
    m_dragByNode.clear();
    m_dragByPath.clear();
    m_importByPath.clear();
    // Places remembered for this screen hold first (ejectable volumes after the rest), and among
    // them the earlier item keeps a contested place. Then the places just given (a drop, a map:
    // a duplicate 20 points beside its original) as given, so that they never push an icon out of
    // its own place; then guesses from other screens, where free.
    QList<qsizetype> leftVolumes, leftOthers;
    // An ejectable value of 0 or 1 selects on that flag, and -1 takes both kinds.
    auto pass = [&](Source source, int ejectable) {
        for (const Candidate &c : std::as_const(candidates))
            if (c.source == source && (ejectable < 0 || c.ejectable == bool(ejectable)))
                place(c, items, source != Source::Given, &leftVolumes, &leftOthers);
    };
    pass(Source::Remembered, 0);
    pass(Source::Remembered, 1);
    pass(Source::Given, -1);
    pass(Source::Guessed, 0);
    pass(Source::Guessed, 1);
    for (const Candidate &c : std::as_const(candidates))
        if (c.source == Source::None)
            (c.volume ? leftVolumes : leftOthers).append(c.index);
    // Refused candidates were appended pass by pass, and those without a place after them. If item
    // 7 was refused and item 2 had no place, the list reads 7, 2; sorting lets item 2 have the
    // earlier cell.
    std::sort(leftVolumes.begin(), leftVolumes.end());
    std::sort(leftOthers.begin(), leftOthers.end());
    paginateItemIndexesInFreeSpace(leftVolumes, items);
    paginateItemIndexesInFreeSpace(leftOthers, items);
}

QPointF ZKFreeformPaginator::centerAndSource(const ZKFileDescPtr &desc, const PositionStore &store, Source *source)
{
    *source = Source::None;
    QPointF centre = ZKInvalidPoint;
    if (!desc)
        return centre;
    // A place by node wins over one by path; the path is looked up when the node is invalid or has
    // no entry.
    if (!m_dragByNode.isEmpty() || !m_dragByPath.isEmpty()) {
        const ZKNodeID node = desc->nodeID();
        if (node.isValid() && m_dragByNode.contains(node))
            centre = m_dragByNode.value(node);
        else if (m_dragByPath.contains(desc->nativePath()))
            centre = m_dragByPath.value(desc->nativePath());
        if (ZKIsValidPoint(centre)) {
            *source = Source::Given;
            return centre;
        }
    }
    if (const auto imported = m_importByPath.constFind(desc->nativePath()); imported != m_importByPath.cend() && ZKIsValidPoint(*imported)) {
        *source = Source::Guessed;
        return *imported;
    }
    if (m_attributes) {
        bool guessed = false;
        centre = m_attributes->iconCenterPointForDesc(desc, m_screenRect, &guessed);
        if (ZKIsValidPoint(centre)) {
            *source = guessed ? Source::Guessed : Source::Remembered;
            // Remembered centres are global. On a screen whose corner is at 1920,0 a centre of
            // 2000,100 becomes 80,100 in the view; rememberCenter() adds the corner back.
            return centre - m_screenRect.topLeft();
        }
    }
    if (store) {
        const QPointF origin = store(desc, m_itemSize);
        if (ZKIsValidPoint(origin)) {
            *source = Source::Given;
            // The store answers with a corner, while candidates carry centres: a corner at 100,100
            // with 64 by 64 items gives 132,132.
            return QORectCenter(QRectF(origin, m_itemSize));
        }
    }
    return ZKInvalidPoint;
}

void ZKFreeformPaginator::place(const Candidate &c, const ZKFileServerItemList &items, bool mustBeFree, QList<qsizetype> *outVolumes,
                                QList<qsizetype> *outNonVolumes)
{
    QRectF rect = ZKIsValidPoint(c.centre) ? m_freespace->rectFromCenterPoint(c.centre) : QRectF();
    // A refused item isn't lost: its index goes to a leftover list and gets a free cell at the end
    // of the pass.
    if (rect.isEmpty() || !itemRectIsWithinScreenArea(rect) || (mustBeFree && !m_freespace->isRectFree(rect))) {
        (c.volume ? outVolumes : outNonVolumes)->append(c.index);
        return;
    }
    m_freespace->addUsedRect(rect);
    m_pagination->setRectForID(rect, c.index);
    // The centre is taken from the final rectangle, whose corner was rounded down, and not from
    // the candidate. A place remembered for this screen is already stored, so it isn't written
    // again.
    if (c.source != Source::Remembered)
        rememberCenter(QORectCenter(rect), items.at(c.index)->desc());
}

bool ZKFreeformPaginator::itemRectIsWithinScreenArea(const QRectF &rect) const
{
    const QRectF inside = m_screenArea.intersection(rect);
    // More than a third of the item's width, capped at 20 points, must show in both directions. An
    // icon 64 wide needs over 20 points (64 / 3 gives 21, capped), one 48 wide needs over 16.
    const double t = std::min(20, int(rect.width() / 3));
    return inside.height() > t && inside.width() > t;
}

void ZKFreeformPaginator::paginateItemIndexesInFreeSpace(const QList<qsizetype> &indexes, const ZKFileServerItemList &items)
{
    for (qsizetype i : indexes) {
        const QRectF rect = m_freespace->nextFreeRect();
        // An empty rectangle means there is no cell at all; the item then stays without a
        // rectangle.
        if (rect.isEmpty())
            continue;
        rememberCenter(QORectCenter(rect), items.at(i)->desc());
        // Must come before the next nextFreeRect(), which would otherwise hand out the same cell
        // again.
        m_freespace->addUsedRect(rect);
        m_pagination->setRectForID(rect, i);
    }
}

void ZKFreeformPaginator::rememberCenter(const QPointF &center, const ZKFileDescPtr &desc)
{
    if (m_attributes && desc)
        m_attributes->setIconCenterPoint(center + m_screenRect.topLeft(), desc, m_screenRect);
}

QPointF ZKFreeformPaginator::snapPointToGrid(const QPointF &point) const
{
    if (!m_freespace)
        return point;
    // The point is the icon's corner, so the cell that overlaps the whole icon most is chosen, not
    // the one under the point. The cell isn't marked as used here.
    QRectF r = m_freespace->rectForRect(QRectF(point, m_itemSize));
    if (r.isEmpty())
        return point;
    if (!m_freespace->isRectFree(r))
        r = findFreeSnappedRectForRect(r);
    return r.isEmpty() ? point : r.topLeft();
}

QRectF ZKFreeformPaginator::findFreeSnappedRectForRect(const QRectF &rect) const
{
    if (!m_freespace)
        return {};
    // Tried in this order, y down: below, below left, below right, left, right, above, above left,
    // above right.
    static constexpr int kSteps[8][2] = {{0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {-1, -1}, {1, -1}};
    for (const auto &step : kSteps) {
        // A step is the item's size, a little less than a cell, and rectForRect() snaps it to the
        // neighbour. With a cell 72 wide and the item at 4 to 68, one step right covers 68 to 132:
        // 4 points of the old cell, 60 of the next. At the outer edge the old cell may come back,
        // and the free test rejects it if it is taken.
        const QRectF candidate = m_freespace->rectForRect(rect.translated(step[0] * rect.width(), step[1] * rect.height()));
        if (!candidate.isEmpty() && m_freespace->isRectFree(candidate))
            return candidate;
    }
    return {};
}

void ZKFreeformPaginator::addUsedRect(const QRectF &rect)
{
    // The empty rectangle that itemRect() gives for an item without a place may be passed in and
    // does nothing.
    if (m_freespace && !rect.isEmpty())
        m_freespace->addUsedRect(rect);
}

void ZKFreeformPaginator::removeUsedRect(const QRectF &rect)
{
    if (m_freespace && !rect.isEmpty())
        m_freespace->removeUsedRect(rect);
}
