/*
 * Captures what a drag carries and allows as an info object, and caches that object over the
 * events of one drag. The cache reads the data once when a drag begins; later events only swap in
 * a copy with a new mask when the keys or allowed actions change.
 */
#include "ZKDragInfo.h"

#include <QDropEvent>
#include <QMimeData>
#include <atomic>

namespace {
// Numbers start at 1 and the counter is atomic, so two infos created at once on different threads
// still differ.
quint64 nextSequence()
{
    static std::atomic<quint64> s_next{1};
    return s_next++;
}
}  // namespace

ZKDragInfoPtr ZKDragInfo::dragInfo(const QMimeData *data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers,
                                   QObject *source)
{
    auto info = std::make_shared<ZKDragInfo>();
    info->m_descs = ZKDragDropUtils::readDescs(data, &info->m_cut);
    info->m_mask = ZKDragDropUtils::sourceOperationMask(allowed, modifiers);
    info->m_source = source;
    info->m_sequence = nextSequence();
    if (data) {
        info->m_hasText = data->hasText();
        info->m_hasRTF = data->hasFormat(QStringLiteral("text/rtf")) || data->hasFormat(QStringLiteral("application/rtf"));
    }
    return info;
}

ZKDragInfoPtr ZKDragInfo::dragInfo(ZKFileDescList descs, ZKDragOperationMask sourceMask, QObject *source)
{
    auto info = std::make_shared<ZKDragInfo>();
    // containsDesc calls through each entry without a check, so nulls must go before the list is
    // stored.
    descs.removeAll(nullptr);
    info->m_descs = std::move(descs);
    info->m_mask = sourceMask;
    info->m_source = source;
    info->m_sequence = nextSequence();
    return info;
}

ZKDragInfoPtr ZKDragInfo::withOperations(Qt::DropActions allowed, Qt::KeyboardModifiers modifiers) const
{
    const ZKDragOperationMask mask = ZKDragDropUtils::sourceOperationMask(allowed, modifiers);
    // Changes a copy because others may hold this info through a shared pointer; the mask they see
    // stays as it was.
    auto copy = std::make_shared<ZKDragInfo>(*this);
    copy->m_mask = mask;
    return copy;
}

bool ZKDragInfo::containsDesc(const ZKFileDescPtr &desc) const
{
    if (!desc)
        return false;
    for (const ZKFileDescPtr &d : m_descs)
        if (d->isEqualToDesc(desc))
            return true;
    return false;
}

ZKDragInfoPtr ZKDragInfoCache::update(const QDropEvent *event)
{
    if (!event)
        return m_info;
    const QMimeData *data = event->mimeData();
    // The data pointer serves merely as an identity. A drag enter renews the info even for an
    // equal pointer, since a later drag's data can sit at the same address.
    const bool newDrag = event->type() == QEvent::DragEnter || !m_info || data != m_data;
    if (newDrag) {
        m_info = ZKDragInfo::dragInfo(data, event->possibleActions(), event->modifiers(), event->source());
        m_data = data;
        return m_info;
    }
    const ZKDragOperationMask mask = ZKDragDropUtils::sourceOperationMask(event->possibleActions(), event->modifiers());
    // With an unchanged mask the same object is returned, so steady pointer movement allocates
    // nothing here.
    if (mask != m_info->draggingSourceOperationMask())
        m_info = m_info->withOperations(event->possibleActions(), event->modifiers());
    return m_info;
}

void ZKDragInfoCache::clear()
{
    m_info.reset();
    m_data = nullptr;
}
