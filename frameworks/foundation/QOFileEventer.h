#pragma once
// Watches a list of paths and tells its delegate, on a serial queue of its own ("event_queue"),
// which of them changed. It stands on the process's file watcher (ZKFileWatcher, inotify).
//
// - Changes within kLatency of the first one are gathered into one call, each path once, in the
//   order the paths were given.
// - With watchFiles, each path is a file: its folder is watched and only changes of that name are
//   reported (writers that replace a file by renaming a new one over it are seen too). Without
//   it, each path is a folder and any change of its entries reports the folder (not recursive).
// - A folder that does not exist yet is waited for: the nearest existing parent is watched until
//   it appears; a watched file that is there when its folder appears is reported as changed.
// - Only changes after creation are reported.
// - The delegate is held without ownership; clearDelegate() (or destroying the watcher) returns
//   only when no call to it is running, and no call follows.

#include <QString>
#include <QStringList>
#include <memory>

class QOFileEventerDelegate {
public:
    virtual ~QOFileEventerDelegate() = default;
    virtual void fileSystemEventHappenedAtPaths(const QStringList &paths) = 0;
};

class QOFileEventer {
public:
    static constexpr int kLatencyMsec = 100;   // changes closer than this make one call
    static inline const QString kEventQueueLabel = QStringLiteral("event_queue");

    // Raises "QOBadInitializerException": a watcher needs its delegate and paths.
    QOFileEventer();
    QOFileEventer(QOFileEventerDelegate *delegate, const QStringList &pathsToWatch, bool watchFiles);
    ~QOFileEventer();
    QOFileEventer(const QOFileEventer &) = delete;
    QOFileEventer &operator=(const QOFileEventer &) = delete;

    QOFileEventerDelegate *delegate() const;
    void setDelegate(QOFileEventerDelegate *delegate);
    void clearDelegate() { setDelegate(nullptr); }
    const QString &eventQueueLabel() const { return kEventQueueLabel; }
    // False when the system refused the watch (no inotify); nothing is then reported.
    bool isWatching() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};
