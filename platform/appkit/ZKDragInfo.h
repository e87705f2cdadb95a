#pragma once
// The description of a drag that the browsers and the drop handler understand: the dragged items,
// the operations the source allows as the modifier keys narrow them, and who started it.
//
// Reading the items of a big drag costs a pass over its data, and a view is asked about the same
// drag at every pointer move; ZKDragInfoCache keeps the description of the drag in progress and
// makes a new one only when a new drag enters (or another drag's data arrives). Main thread.

#include "ZKDragDropUtils.h"

#include <QPointer>
#include <memory>

class QDropEvent;

class ZKDragInfo;
using ZKDragInfoPtr = std::shared_ptr<const ZKDragInfo>;

class ZKDragInfo {
public:
    // A description of drag data, as a view sees it in a drag event.
    static ZKDragInfoPtr dragInfo(const QMimeData *data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers,
                                  QObject *source = nullptr);
    // A description of given items (drops that do not come from a drag event, and tests).
    static ZKDragInfoPtr dragInfo(ZKFileDescList descs, ZKDragOperationMask sourceMask, QObject *source = nullptr);

    // The dragged items (empty when the drag carries no files).
    const ZKFileDescList &descs() const { return m_descs; }
    bool hasFileData() const { return !m_descs.isEmpty(); }
    // Promised files (XDS) are not taken on this system.
    bool hasFilePromiseData() const { return false; }
    bool hasTextData() const { return m_hasText; }
    bool hasRTFData() const { return m_hasRTF; }
    // The data was written by a cut (paste moves it).
    bool isCut() const { return m_cut; }

    // The source's operations as the modifier keys narrow them (ZKDragDropUtils::sourceOperationMask).
    ZKDragOperationMask draggingSourceOperationMask() const { return m_mask; }
    // The widget that started the drag when it is in this process, else null.
    QObject *draggingSource() const { return m_source.data(); }
    // A number that changes with every new drag description.
    quint64 sequenceNumber() const { return m_sequence; }

    // The same drag with other keys held or other actions allowed (the items are not read again).
    ZKDragInfoPtr withOperations(Qt::DropActions allowed, Qt::KeyboardModifiers modifiers) const;
    // Whether one of the dragged items is `desc` (isEqualToDesc).
    bool containsDesc(const ZKFileDescPtr &desc) const;

private:
    ZKFileDescList m_descs;
    ZKDragOperationMask m_mask = ZKDragOperationNone;
    QPointer<QObject> m_source;
    quint64 m_sequence = 0;
    bool m_cut = false;
    bool m_hasText = false;
    bool m_hasRTF = false;
};

class ZKDragInfoCache {
public:
    static std::unique_ptr<ZKDragInfoCache> cache() { return std::make_unique<ZKDragInfoCache>(); }

    // The description of the drag of this event: made anew when the event starts a drag over the
    // view (drag-enter) or carries other data than the last one; otherwise the cached one with the
    // event's keys and allowed actions.
    ZKDragInfoPtr update(const QDropEvent *event);
    ZKDragInfoPtr current() const { return m_info; }
    void clear();

private:
    ZKDragInfoPtr m_info;
    const QMimeData *m_data = nullptr;
};
