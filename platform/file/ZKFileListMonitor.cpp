#include "ZKFileListMonitor.h"

std::unique_ptr<ZKFileListMonitor> ZKFileListMonitor::monitor(const ZKFileDescList &descs, ZKFileListMonitorDelegate *delegate)
{
    return std::unique_ptr<ZKFileListMonitor>(new ZKFileListMonitor(descs, delegate));
}

ZKFileListMonitor::ZKFileListMonitor(const ZKFileDescList &descs, ZKFileListMonitorDelegate *delegate)
    : m_descs(descs), m_delegate(delegate)
{
    for (const ZKFileDescPtr &desc : descs) {
        if (!desc)
            continue;
        const ZKFileDescPtr parent = desc->parentDesc();
        // The root has no folder above it: it is watched as a folder itself.
        const QByteArray folder = parent ? parent->nativePath() : desc->nativePath();
        m_itemsOfFolder[folder].insert(desc->nativePath());
    }
    ZKFileWatcher &watcher = ZKFileWatcher::sharedInstance();
    for (auto it = m_itemsOfFolder.cbegin(); it != m_itemsOfFolder.cend(); ++it) {
        const QByteArray folder = it.key();
        if (const ZKFileWatcher::Token token = watcher.watchFolder(folder, this, [this, folder](const QList<ZKFileChange> &c) {
                changed(folder, c);
            }))
            m_tokens << token;
    }
}

ZKFileListMonitor::~ZKFileListMonitor()
{
    for (const ZKFileWatcher::Token token : std::as_const(m_tokens))
        ZKFileWatcher::sharedInstance().unwatch(token);
}

void ZKFileListMonitor::changed(const QByteArray &folder, const QList<ZKFileChange> &changes)
{
    const QSet<QByteArray> &items = m_itemsOfFolder[folder];
    for (const ZKFileChange &change : changes) {
        const bool listed = items.contains(change.path)
            || (change.kind == ZKFileChange::Rescan && change.path == folder)
            // The root, watched as a folder, changes with its entries.
            || (items.contains(folder) && change.path == folder);
        if (listed) {
            if (m_delegate)
                m_delegate->fileListMonitor_updated(this);
            return;
        }
    }
}
