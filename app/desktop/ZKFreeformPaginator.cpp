#include "ZKFreeformPaginator.h"

#include "QOGeometry.h"
#include "ZKDirectoryAttributesMgr.h"
#include "ZKPoint.h"

#include <algorithm>

void ZKFreeformPaginator::setAreas(const ZKRectArray &paginationArea, const ZKRectArray &screenArea, const QRectF &screenRect)
{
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
    m_freespace = std::make_unique<ZKFreeformFreespaceMgr>(m_paginationArea, m_itemSize);
    m_pagination = std::make_unique<ZKFreeformPagination>(m_screenArea);
    QList<qsizetype> ejectable, others;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ZKFileDescPtr desc = items.at(i)->desc();
        (desc && desc->isVolume() && desc->isEjectable() ? ejectable : others).append(i);
    }
    QList<qsizetype> leftVolumes, leftOthers;
    paginateItemIndexes(others, items, store, &leftVolumes, &leftOthers);
    paginateItemIndexes(ejectable, items, store, &leftVolumes, &leftOthers);
    paginateItemIndexesInFreeSpace(leftVolumes, items);
    paginateItemIndexesInFreeSpace(leftOthers, items);
}

QPointF ZKFreeformPaginator::iconCenterPointForDesc(const ZKFileDescPtr &desc, const PositionStore &store, bool *guessed)
{
    bool guess = false;
    QPointF centre = ZKInvalidPoint;
    if (desc) {
        if (!m_dragByNode.isEmpty() || !m_dragByPath.isEmpty()) {
            const ZKNodeID node = desc->nodeID();
            if (node.isValid() && m_dragByNode.contains(node))
                centre = m_dragByNode.value(node);
            else if (m_dragByPath.contains(desc->nativePath()))
                centre = m_dragByPath.value(desc->nativePath());
            guess = ZKIsValidPoint(centre);
        }
        if (!ZKIsValidPoint(centre) && m_attributes) {
            centre = m_attributes->iconCenterPointForDesc(desc, m_screenRect, &guess);
            if (ZKIsValidPoint(centre))
                centre -= m_screenRect.topLeft();
        }
        if (!ZKIsValidPoint(centre) && store) {
            const QPointF origin = store(desc, m_itemSize);
            if (ZKIsValidPoint(origin)) {
                centre = QORectCenter(QRectF(origin, m_itemSize));
                guess = true;
            }
        }
    }
    if (!ZKIsValidPoint(centre))
        centre = ZKInvalidPoint;
    if (guessed)
        *guessed = guess;
    return centre;
}

bool ZKFreeformPaginator::itemRectIsWithinScreenArea(const QRectF &rect) const
{
    const QRectF inside = m_screenArea.intersection(rect);
    const double t = std::min(20, int(rect.width() / 3));
    return inside.height() > t && inside.width() > t;
}

void ZKFreeformPaginator::paginateItemIndexes(const QList<qsizetype> &indexes, const ZKFileServerItemList &items,
                                              const PositionStore &store, QList<qsizetype> *outVolumes, QList<qsizetype> *outNonVolumes)
{
    for (qsizetype i : indexes) {
        const ZKFileDescPtr desc = items.at(i)->desc();
        bool guessed = false;
        const QPointF centre = iconCenterPointForDesc(desc, store, &guessed);
        QRectF rect;
        if (ZKIsValidPoint(centre)) {
            rect = m_freespace->rectFromCenterPoint(centre);
            if (rect.isEmpty() || !itemRectIsWithinScreenArea(rect) || !m_freespace->isRectFree(rect))
                rect = QRectF();
        }
        if (!rect.isEmpty()) {
            m_freespace->addUsedRect(rect);
            m_pagination->setRectForID(rect, i);
            if (guessed)
                rememberCenter(QORectCenter(rect), desc);
            continue;
        }
        (desc && desc->isVolume() ? outVolumes : outNonVolumes)->append(i);
    }
    m_dragByNode.clear();
    m_dragByPath.clear();
}

void ZKFreeformPaginator::paginateItemIndexesInFreeSpace(const QList<qsizetype> &indexes, const ZKFileServerItemList &items)
{
    for (qsizetype i : indexes) {
        const QRectF rect = m_freespace->nextFreeRect();
        if (rect.isEmpty())
            continue;
        rememberCenter(QORectCenter(rect), items.at(i)->desc());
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
    static constexpr int kSteps[8][2] = {{0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {-1, -1}, {1, -1}};
    for (const auto &step : kSteps) {
        const QRectF candidate = m_freespace->rectForRect(rect.translated(step[0] * rect.width(), step[1] * rect.height()));
        if (!candidate.isEmpty() && m_freespace->isRectFree(candidate))
            return candidate;
    }
    return {};
}

void ZKFreeformPaginator::addUsedRect(const QRectF &rect)
{
    if (m_freespace && !rect.isEmpty())
        m_freespace->addUsedRect(rect);
}

void ZKFreeformPaginator::removeUsedRect(const QRectF &rect)
{
    if (m_freespace && !rect.isEmpty())
        m_freespace->removeUsedRect(rect);
}
