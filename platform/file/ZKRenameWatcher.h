#pragma once
// Tells its delegate when an item is renamed or moved, by this program or any other.
//
// The watcher holds an O_PATH descriptor of the item, which follows the item wherever it goes on
// its file system, and watches the item through ZKFileWatcher. On every change reported for the
// item it reads the item's present path back from /proc/self/fd; when that path differs from the
// one it knew, the delegate hears renameWatcher_renamed with a descriptor of the new path, and the
// watch moves there. An item deleted is reported too, with its last path (which no longer exists).
// Main thread only.

#include "ZKFileDesc.h"
#include "ZKFileWatcher.h"

#include <QObject>
#include <memory>

class ZKRenameWatcher;

class ZKRenameWatcherDelegate {
public:
    virtual ~ZKRenameWatcherDelegate() = default;
    virtual void renameWatcher_renamed(ZKRenameWatcher *watcher, const ZKFileDescPtr &renamed) = 0;
};

class ZKRenameWatcher : public QObject {
    Q_OBJECT
public:
    // Null when the item cannot be opened or watched.
    static std::unique_ptr<ZKRenameWatcher> watcher(const ZKFileDescPtr &desc, ZKRenameWatcherDelegate *delegate);
    ~ZKRenameWatcher() override;

    void clearDelegate() { m_delegate = nullptr; }
    ZKFileDescPtr desc() const { return m_desc; }
    // The item's present path as its descriptor says (empty when it was deleted).
    QByteArray currentNativePath() const;
    // Looks at the item now (the watcher's callback does the same).
    void check();

private:
    ZKRenameWatcher(const ZKFileDescPtr &desc, int fd, ZKRenameWatcherDelegate *delegate);
    bool watch();
    void tell(const ZKFileDescPtr &desc);

    ZKFileDescPtr m_desc;
    int m_fd = -1;
    ZKFileWatcher::Token m_token = 0;
    ZKRenameWatcherDelegate *m_delegate = nullptr;
    bool m_gone = false;
};
