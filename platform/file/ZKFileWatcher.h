#pragma once
// Folder and item watchers on inotify.
//
// One watcher thread serves the whole process. Events are folded per path for
// kCoalesceInterval after the first one arrives (a file made and removed in that time is never
// reported; removed and made again is reported as modified), then handed to each watch's callback
// on the main thread, in one list per watch.
//
// An item is watched through its folder: saving by writing a new file and renaming it over the old
// one replaces the inode, and a watch on the old inode would go quiet.
//
//   auto token = ZKFileWatcher::sharedInstance().watchFolder(dir, this, [](const QList<ZKFileChange> &c) { … });
//   …
//   ZKFileWatcher::sharedInstance().unwatch(token);
//
// An item made, removed or renamed in a watched folder also reports the folder itself as modified
// (its dates moved), to the watches of the folder that holds it that need everything; a watch of
// names is not told of it.
//
// A Rescan change means events were lost (the kernel's queue overflowed): list the folder again.
// A Removed change for the watched folder itself ends its watch.

#include "ZKFileDesc.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

struct ZKFileChange {
    enum Kind { Added, Modified, Removed, Rescan };
    QByteArray path;   // raw bytes of the changed item's path (the folder's, for Rescan)
    Kind kind = Modified;
    friend bool operator==(const ZKFileChange &a, const ZKFileChange &b) { return a.path == b.path && a.kind == b.kind; }
};

class ZKFileWatcher {
public:
    using Token = quint64;   // 0 is never a valid token
    using Callback = std::function<void(const QList<ZKFileChange> &)>;

    static constexpr std::chrono::milliseconds kCoalesceInterval{100};

    static ZKFileWatcher &sharedInstance();

    // What a watch is told of. Everything: entries made, removed, renamed, written, their
    // attributes, and the folder itself. Entries: entries made, removed and renamed, and the
    // folder's own removal or move (what a watch that shows names needs); changes made of writes
    // or attributes alone are not handed to it. The kernel's watch of a folder asks for what its
    // watches need together: it is widened before a watch needing more is ready (on a set-up thread
    // for the background calls), and stays wide until the kernel's watch is removed.
    enum class Needs { Everything, Entries };

    // Changes to the folder's entries and to the folder itself. `context` must live on the main
    // thread; no call comes after it is gone. Returns 0 when the folder cannot be watched (missing,
    // no permission, out of watches).
    Token watchFolder(const QByteArray &nativeDir, QObject *context, Callback callback, Needs needs = Needs::Everything);
    // Changes to one item, seen through its folder.
    Token watchItem(const QByteArray &nativePath, QObject *context, Callback callback, Needs needs = Needs::Everything);
    // The same, answering at once: the kernel's watch of the folder is set up on one of a few
    // long-lived set-up threads, so that a folder on a mount that stops answering holds up that
    // thread alone, never the caller; other set-ups wait behind it for half a second at most, after
    // which one more thread takes them. Changes before the set-up finished are not reported; a folder that
    // cannot be watched gives a watch that stays quiet. Callers that show what they watch (the
    // bars) use these.
    // `ready`, when given, runs exactly once when the set-up is over, with whether the kernel
    // watches the folder now: on the thread that set it up, or at once on the caller's when the
    // folder was watched already or cannot be watched at all. It must not block; callers that
    // must not miss a change made before it hand a check to a worker from there.
    using Ready = std::function<void(bool watched)>;
    Token watchFolderInBackground(const QByteArray &nativeDir, QObject *context, Callback callback, Ready ready = {},
                                  Needs needs = Needs::Everything);
    Token watchItemInBackground(const QByteArray &nativePath, QObject *context, Callback callback, Ready ready = {},
                                Needs needs = Needs::Everything);
    // Whether a kernel watch serves the folder's watches now (tests). A kernel watch whose last
    // watch went no longer counts, though its removal may not have run yet.
    bool hasKernelWatch(const QByteArray &nativeDir) const;
    // Replace the kernel calls that add and remove a watch (tests; null restores them). They run
    // on the thread that sets the watch up or removes it.
    using AddWatch = std::function<int(int inotifyFd, const char *path, uint32_t mask)>;
    static void setAddWatchForTesting(AddWatch addWatch);
    using RemoveWatch = std::function<int(int inotifyFd, int wd)>;
    static void setRemoveWatchForTesting(RemoveWatch removeWatch);
    // Never waits for the kernel: when the token was the folder's last watch, the kernel's watch
    // is removed on a set-up thread, unless the folder is watched again before that. The caller
    // gets no change of the token after this returns.
    void unwatch(Token token);
    // Items this process changed itself (a folder it copied into, made an item in…): reported to
    // their watches at once as modified, without waiting for the kernel, which never tells the
    // folder above a folder that the folder's date moved.
    void noteChanges(const QList<QByteArray> &nativePaths);
    // Folds a change into a pending one (exposed for tests): returns false when the two cancel.
    static bool fold(ZKFileChange::Kind &pending, ZKFileChange::Kind incoming);

    ~ZKFileWatcher();

private:
    ZKFileWatcher();
    struct Impl;
    // Shared with the threads that set watches up: one that never comes back keeps it alive.
    std::shared_ptr<Impl> d;
};

// Watches a set of items and reports those that changed, as descriptors.
class ZKFSWatcher : public QObject {
    Q_OBJECT
public:
    explicit ZKFSWatcher(QObject *parent = nullptr);
    ~ZKFSWatcher() override;
    // Replaces the watched items.
    void watchItems(const ZKFileDescList &descs);
    ZKFileDescList items() const { return m_items; }
    // Whether new watches are set up in the background (see ZKFileWatcher::watchItemInBackground);
    // off by default.
    void setWatchesInBackground(bool inBackground) { m_inBackground = inBackground; }
    // What new watches need (see ZKFileWatcher::Needs); everything by default.
    void setWatchNeeds(ZKFileWatcher::Needs needs) { m_needs = needs; }

Q_SIGNALS:
    void itemsChanged(const ZKFileDescList &changed);

private:
    void clear();
    ZKFileDescList m_items;
    QList<ZKFileWatcher::Token> m_tokens;
    bool m_inBackground = false;
    ZKFileWatcher::Needs m_needs = ZKFileWatcher::Needs::Everything;
};
