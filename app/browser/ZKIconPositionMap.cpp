/*
 * Keeps each map's recorded positions in one list whose indexes never shift, since a spent
 * position is marked and stays in place. Beside it stand a hash and, once asked for, a sorted name
 * count that cover unused positions alone. append and originForPosition are where these change,
 * and they must change together. The store first drops spent or expired maps, then lets each map
 * answer by exact name, and only when none can does it compare prefix lengths and place from the
 * best map.
 */
#include "ZKIconPositionMap.h"

#include "ZKPoint.h"


namespace {
qsizetype commonPrefix(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}
}

std::shared_ptr<ZKIconPositionMap> ZKIconPositionMap::map(const QPoint &startScreenPoint)
{
    auto m = std::make_shared<ZKIconPositionMap>();
    m->m_startPoint = startScreenPoint;
    m->m_hasStart = true;
    return m;
}

std::shared_ptr<ZKIconPositionMap> ZKIconPositionMap::mapWithoutDrag()
{
    return std::make_shared<ZKIconPositionMap>();
}

void ZKIconPositionMap::append(Position position)
{
    const qsizetype index = m_positions.size();
    // Taken before the append, the index is the one the new position will get. Indexes are added
    // in rising order, so first() is the oldest unused position of a name and last() the latest.
    m_byName[position.name].append(index);
    // Before the first prefix search there is nothing to keep in step: longestPrefix builds the
    // counts from the hash.
    if (m_sortedValid)
        ++m_sortedNames[position.name];
    ++m_unused;
    m_positions.append(std::move(position));
}

void ZKIconPositionMap::addDesc(const ZKFileDescPtr &desc, const QPoint &screenOrigin)
{
    if (!desc)
        return;
    append({desc, screenOrigin, desc->name(), true, false});
}

void ZKIconPositionMap::addName(const QString &name)
{
    if (!name.isEmpty())
        append({nullptr, QPoint(), name, false, false});
}

void ZKIconPositionMap::recordDropPoint(const QPoint &endScreenPoint)
{
    m_endPoint = endScreenPoint;
    m_hasEnd = true;
    // A drag from (100, 100) to (160, 130) gives the offset (60, 30), so a corner recorded at (90,
    // 95) is placed at (150, 125). Without a start point the default offset stays, and the drop
    // point serves only positions that have no origin.
    if (m_hasStart)
        m_offset = endScreenPoint - m_startPoint;
}

bool ZKIconPositionMap::isValid(const QDateTime &now) const
{
    // A map with every position spent fails here too, whatever its age; one exactly 10800 seconds
    // old still passes.
    return m_unused > 0 && m_created.isValid() && m_created.secsTo(now) <= kValiditySeconds;
}

QPointF ZKIconPositionMap::originForName(const QString &name, const QSizeF &itemSize)
{
    const auto it = m_byName.constFind(name);
    if (it == m_byName.cend() || it->isEmpty())
        return ZKInvalidPoint;
    return originForPosition(it->first(), itemSize);
}

QPointF ZKIconPositionMap::originForPosition(qsizetype index, const QSizeF &itemSize)
{
    if (index < 0 || index >= m_positions.size() || m_positions.at(index).used)
        return ZKInvalidPoint;
    Position &p = m_positions[index];
    QPointF corner = ZKInvalidPoint;
    if (p.hasOrigin)
        corner = QPointF(p.origin + m_offset);
    else if (m_hasEnd)
        corner = QPointF(m_endPoint.x() - itemSize.width() / 2, m_endPoint.y() - itemSize.height() / 2);
    // Used up either way: a position that cannot be placed places nothing later either.
    p.used = true;
    --m_unused;
    // The name's entry goes with its last index, so no empty list stays in the hash and
    // longestPrefix never counts a name that has nothing left.
    if (const auto same = m_byName.find(p.name); same != m_byName.end()) {
        same->removeOne(index);
        if (same->isEmpty())
            m_byName.erase(same);
    }
    if (m_sortedValid)
        if (auto s = m_sortedNames.find(p.name); s != m_sortedNames.end() && --s->second == 0)
            m_sortedNames.erase(s);
    return ZKIsValidPoint(corner) ? corner : ZKInvalidPoint;
}

qsizetype ZKIconPositionMap::longestPrefix(const QString &name, qsizetype *index) const
{
    *index = -1;
    if (m_byName.isEmpty() || name.isEmpty())
        return 0;
    // The sorted list is made when a prefix is first asked for (exact names need only the hash).
    if (!m_sortedValid) {
        for (auto it = m_byName.cbegin(); it != m_byName.cend(); ++it)
            m_sortedNames[it.key()] = it->size();
        m_sortedValid = true;
    }
    // The name sharing the longest prefix sits next to where `name` would be sorted in.
    auto at = m_sortedNames.lower_bound(name);
    // Given "notes.txt" and "novel.txt", the name "notes copy.txt" sorts before both, as a space
    // sorts before a dot; the entry at `at` is "notes.txt" and the shared length is 5.
    qsizetype length = 0;
    if (at != m_sortedNames.end())
        length = commonPrefix(at->first, name);
    if (at != m_sortedNames.begin())
        length = std::max(length, commonPrefix(std::prev(at)->first, name));
    if (length == 0)
        return 0;
    // Every name with that prefix: the latest unused position among them.
    const QString prefix = name.left(length);
    // Names with the same beginning are neighbours in the sorted order, so the walk can stop at
    // the first one without it.
    for (auto it = m_sortedNames.lower_bound(prefix); it != m_sortedNames.end() && it->first.startsWith(prefix); ++it)
        if (const auto same = m_byName.constFind(it->first); same != m_byName.cend() && !same->isEmpty())
            *index = std::max(*index, same->last());
    return *index >= 0 ? length : 0;
}

void ZKIconPositionMapStore::removeInvalid(const QDateTime &now)
{
    m_maps.removeIf([&](const ZKIconPositionMapPtr &m) { return !m->isValid(now); });
}

QPointF ZKIconPositionMapStore::originForMatchingName(const QString &name, const QSizeF &itemSize, const QDateTime &now)
{
    removeInvalid(now);
    for (const ZKIconPositionMapPtr &m : std::as_const(m_maps)) {
        const QPointF origin = m->originForName(name, itemSize);
        if (origin != ZKInvalidPoint)
            return origin;
    }
    ZKIconPositionMapPtr best;
    qsizetype bestLength = 0, bestIndex = -1;
    for (const ZKIconPositionMapPtr &m : std::as_const(m_maps)) {
        qsizetype index = -1;
        // This only looks and spends nothing, so the maps that lose the comparison keep their
        // positions.
        const qsizetype length = m->longestPrefix(name, &index);
        // A later map wins a tie, as a later position does within a map.
        if (length > 0 && length >= bestLength) {
            best = m;
            bestLength = length;
            bestIndex = index;
        }
    }
    return best ? best->originForPosition(bestIndex, itemSize) : ZKInvalidPoint;
}
