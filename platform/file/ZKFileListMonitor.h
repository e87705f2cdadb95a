#pragma once
// Watches a list of items and tells its delegate when one of them changes on disk (written,
// removed, renamed away, its attributes changed). One watch per distinct folder that holds listed
// items, on the shared ZKFileWatcher; a folder of the list changes when an item in it is made,
// removed or renamed. Main thread.

#include "ZKFileDesc.h"
#include "ZKFileWatcher.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>

class ZKFileListMonitor;

class ZKFileListMonitorDelegate {
public:
    virtual ~ZKFileListMonitorDelegate() = default;
    virtual void fileListMonitor_updated(ZKFileListMonitor *monitor) = 0;
};

class ZKFileListMonitor : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<ZKFileListMonitor> monitor(const ZKFileDescList &descs, ZKFileListMonitorDelegate *delegate);
    ~ZKFileListMonitor() override;

    const ZKFileDescList &descs() const { return m_descs; }
    // No call reaches the delegate after this.
    void clearDelegate() { m_delegate = nullptr; }
    // The watches held: one per distinct folder of the listed items.
    int watchCount() const { return int(m_tokens.size()); }

private:
    ZKFileListMonitor(const ZKFileDescList &descs, ZKFileListMonitorDelegate *delegate);
    void changed(const QByteArray &folder, const QList<ZKFileChange> &changes);

    ZKFileDescList m_descs;
    ZKFileListMonitorDelegate *m_delegate = nullptr;
    QHash<QByteArray, QSet<QByteArray>> m_itemsOfFolder;
    QList<ZKFileWatcher::Token> m_tokens;
};
