/*
 * Turns a list of items into one watch per distinct folder, then narrows what those watches report
 * to the listed items. layout() gathers the folders, the constructor opens their watches, and
 * changed() looks up each reported path in that folder's set of items. Both the folder list and
 * the sets come from forEachItemByFolder over the same list, so their folder keys agree, which the
 * lookup relies on.
 */
#include "ZKFileListMonitor.h"

namespace {
// Calls `inFolder(folder, path)` for every listed item. Items of one folder mostly come together:
// the previous item's folder is tried first, so most items cost a comparison of their path.
template <class F>
void forEachItemByFolder(const ZKFileDescList &descs, F inFolder)
{
    QByteArray folder;
    bool haveFolder = false;
    for (const ZKFileDescPtr &desc : descs) {
        if (!desc)
            continue;
        const QByteArray &path = desc->nativePath();
        // With folder "/a/b", the path "/a/b/c" passes: there is a slash at index 4 and none from
        // 5 on. "/a/bc" fails on the first test of the slash, "/a/b/c/d" on the second. The root
        // is left out because its own slash is the separator, which would shift these positions by
        // one.
        const bool sameFolder = haveFolder && folder != "/" && path.size() > folder.size() + 1 && path.startsWith(folder)
            && path.at(folder.size()) == '/' && path.indexOf('/', folder.size() + 1) < 0;
        if (!sameFolder) {
            // The root has no folder above it: it is watched as a folder itself.
            const QByteArray parent = desc->parentPath();
            folder = parent.isEmpty() ? path : parent;
            haveFolder = true;
            inFolder(folder, path, true);
        } else {
            inFolder(folder, path, false);
        }
    }
}
} // namespace

ZKFileListMonitor::LayoutPtr ZKFileListMonitor::layout(const ZKFileDescList &descs)
{
    auto out = std::make_shared<Layout>();
    out->descs = descs;
    QSet<QByteArray> seen;
    forEachItemByFolder(descs, [&](const QByteArray &folder, const QByteArray &, bool folderChanged) {
        // An interleaved list can come back to a folder it has left, so a changed folder is not
        // necessarily a new one.
        if (folderChanged && !seen.contains(folder)) {
            seen.insert(folder);
            out->folders << folder;
        }
    });
    return out;
}

QHash<QByteArray, QSet<QByteArray>> ZKFileListMonitor::Layout::itemsOfFolder() const
{
    QHash<QByteArray, QSet<QByteArray>> out;
    QSet<QByteArray> *items = nullptr;
    forEachItemByFolder(descs, [&](const QByteArray &folder, const QByteArray &path, bool folderChanged) {
        // The first item comes with folderChanged set, so the pointer is set before use. An
        // insertion may move the hash's values, hence the fresh look-up at each change of folder.
        if (folderChanged)
            items = &out[folder];
        items->insert(path);
    });
    return out;
}

std::unique_ptr<ZKFileListMonitor> ZKFileListMonitor::monitor(const ZKFileDescList &descs, ZKFileListMonitorDelegate *delegate)
{
    return monitor(layout(descs), delegate);
}

std::unique_ptr<ZKFileListMonitor> ZKFileListMonitor::monitor(LayoutPtr layout, ZKFileListMonitorDelegate *delegate)
{
    // A null layout becomes an empty one, since descs() and the constructor dereference it
    // unchecked.
    return std::unique_ptr<ZKFileListMonitor>(new ZKFileListMonitor(layout ? std::move(layout) : std::make_shared<Layout>(), delegate));
}

ZKFileListMonitor::ZKFileListMonitor(LayoutPtr layout, ZKFileListMonitorDelegate *delegate)
    : m_layout(std::move(layout)), m_delegate(delegate)
{
    ZKFileWatcher &watcher = ZKFileWatcher::sharedInstance();
    for (const QByteArray &folder : m_layout->folders) {
        // A zero token means no watch was made, so there can be fewer tokens than folders.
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
    if (!m_itemsOfFolder)
        m_itemsOfFolder = m_layout->itemsOfFolder();
    const auto found = m_itemsOfFolder->constFind(folder);
    if (found == m_itemsOfFolder->cend())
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
            // One call covers the whole batch, however many listed items changed.
            return;
        }
    }
}
