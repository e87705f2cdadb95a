#pragma once
// Watches a list of items and tells its delegate when one of them changes on disk (written,
// removed, renamed away, its attributes changed). One watch per distinct folder that holds listed
// items, on the shared ZKFileWatcher; a folder of the list changes when an item in it is made,
// removed or renamed.
//
// Which folders hold the items (the list's layout) may be worked out on any thread beforehand
// (layout()); a long list then costs the main thread only its watches. Which items each folder
// holds is worked out when a change first comes. Main thread otherwise.

#include "ZKFileDesc.h"
#include "ZKFileWatcher.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

class ZKFileListMonitor;

class ZKFileListMonitorDelegate {
public:
    virtual ~ZKFileListMonitorDelegate() = default;
    virtual void fileListMonitor_updated(ZKFileListMonitor *monitor) = 0;
};

class ZKFileListMonitor : public QObject {
    Q_OBJECT
public:
    // The list and the distinct folders that hold its items (the root is its own folder).
    struct Layout {
        ZKFileDescList descs;
        QList<QByteArray> folders;
        // The items of the list by the folder that holds them: a pass over the list.
        QHash<QByteArray, QSet<QByteArray>> itemsOfFolder() const;
    };
    using LayoutPtr = std::shared_ptr<const Layout>;
    // Any thread.
    static LayoutPtr layout(const ZKFileDescList &descs);

    static std::unique_ptr<ZKFileListMonitor> monitor(const ZKFileDescList &descs, ZKFileListMonitorDelegate *delegate);
    static std::unique_ptr<ZKFileListMonitor> monitor(LayoutPtr layout, ZKFileListMonitorDelegate *delegate);
    ~ZKFileListMonitor() override;

    const ZKFileDescList &descs() const { return m_layout->descs; }
    // The list's layout: whoever holds it last frees it (a long one is best let go on a worker).
    const LayoutPtr &listLayout() const { return m_layout; }
    // No call reaches the delegate after this.
    void clearDelegate() { m_delegate = nullptr; }
    // The watches held: one per distinct folder of the listed items.
    int watchCount() const { return int(m_tokens.size()); }

private:
    ZKFileListMonitor(LayoutPtr layout, ZKFileListMonitorDelegate *delegate);
    void changed(const QByteArray &folder, const QList<ZKFileChange> &changes);

    LayoutPtr m_layout;
    std::optional<QHash<QByteArray, QSet<QByteArray>>> m_itemsOfFolder;   // made on the first change
    ZKFileListMonitorDelegate *m_delegate = nullptr;
    QList<ZKFileWatcher::Token> m_tokens;
};
