#include "ZKFileListMonitor.h"

ZKFileListMonitor::LayoutPtr ZKFileListMonitor::layout(const ZKFileDescList &descs)
{
    auto out = std::make_shared<Layout>();
    out->descs = descs;
    // Items of one folder mostly come together: the previous item's folder is tried first.
    QByteArray folder;
    QSet<QByteArray> *items = nullptr;
    for (const ZKFileDescPtr &desc : descs) {
        if (!desc)
            continue;
        const QByteArray path = desc->nativePath();
        const bool sameFolder = items && folder != "/" && path.size() > folder.size() + 1 && path.startsWith(folder)
            && path.at(folder.size()) == '/' && path.indexOf('/', folder.size() + 1) < 0;
        if (!sameFolder) {
            // The root has no folder above it: it is watched as a folder itself.
            const QByteArray parent = desc->parentPath();
            folder = parent.isEmpty() ? path : parent;
            items = &out->itemsOfFolder[folder];
        }
        items->insert(path);
    }
    return out;
}

std::unique_ptr<ZKFileListMonitor> ZKFileListMonitor::monitor(const ZKFileDescList &descs, ZKFileListMonitorDelegate *delegate)
{
    return monitor(layout(descs), delegate);
}

std::unique_ptr<ZKFileListMonitor> ZKFileListMonitor::monitor(LayoutPtr layout, ZKFileListMonitorDelegate *delegate)
{
    return std::unique_ptr<ZKFileListMonitor>(new ZKFileListMonitor(layout ? std::move(layout) : std::make_shared<Layout>(), delegate));
}

ZKFileListMonitor::ZKFileListMonitor(LayoutPtr layout, ZKFileListMonitorDelegate *delegate)
    : m_layout(std::move(layout)), m_delegate(delegate)
{
    ZKFileWatcher &watcher = ZKFileWatcher::sharedInstance();
    for (auto it = m_layout->itemsOfFolder.cbegin(); it != m_layout->itemsOfFolder.cend(); ++it) {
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
    const auto found = m_layout->itemsOfFolder.constFind(folder);
    if (found == m_layout->itemsOfFolder.cend())
        return;
    const QSet<QByteArray> &items = found.value();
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
