#pragma once
// Holds the kernel calls of the file watcher until the test lets them go, as a mount that stopped
// answering (or a kernel busy with a big folder) would.
//
// HeldWatchSetUp holds the call that sets a folder watch up (ZKFileWatcher::setAddWatchForTesting):
// only the given folders, or every folder when none is given; before the call, or after it (the
// kernel has answered, the watcher has not heard the answer yet). HeldWatchRemoval holds the call
// that removes a kernel watch (ZKFileWatcher::setRemoveWatchForTesting) before it is made.
// Both are shared with the watcher's threads, which may outlive a failed test; uninstall() lets
// any held call go and restores the real call.

#include "ZKFileWatcher.h"

#include <QByteArray>
#include <QList>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/inotify.h>

// The gate a held call waits at.
struct HeldWatchCall {
    std::mutex m;
    std::condition_variable cv;
    bool released = false, entered = false;
    int enteredCount = 0;

    void hold()
    {
        std::unique_lock lock(m);
        entered = true;
        ++enteredCount;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    }
    // Whether a held call has come (waits up to ten seconds).
    bool waitEntered() { return waitEntered(1); }
    // Whether `count` held calls have come (waits up to ten seconds).
    bool waitEntered(int count)
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return enteredCount >= count; });
    }
    void release()
    {
        {
            std::lock_guard lock(m);
            released = true;
        }
        cv.notify_all();
    }
};

struct HeldWatchSetUp : HeldWatchCall {
    enum When { BeforeTheCall, AfterTheCall };
    QList<QByteArray> paths;
    When when = BeforeTheCall;

    static std::shared_ptr<HeldWatchSetUp> install(const QByteArray &path, When when = BeforeTheCall)
    {
        return installFor(path.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{path}, when);
    }
    static std::shared_ptr<HeldWatchSetUp> installFor(const QList<QByteArray> &paths, When when = BeforeTheCall)
    {
        auto held = std::make_shared<HeldWatchSetUp>();
        held->paths = paths;
        held->when = when;
        ZKFileWatcher::setAddWatchForTesting([held](int fd, const char *p, uint32_t mask) {
            const bool mine = held->paths.isEmpty() || held->paths.contains(QByteArray(p));
            if (mine && held->when == BeforeTheCall)
                held->hold();
            const int wd = ::inotify_add_watch(fd, p, mask);
            if (mine && held->when == AfterTheCall)
                held->hold();
            return wd;
        });
        return held;
    }
    void uninstall()
    {
        release();
        ZKFileWatcher::setAddWatchForTesting(nullptr);
    }
};

struct HeldWatchRemoval : HeldWatchCall {
    static std::shared_ptr<HeldWatchRemoval> install()
    {
        auto held = std::make_shared<HeldWatchRemoval>();
        ZKFileWatcher::setRemoveWatchForTesting([held](int fd, int wd) {
            held->hold();
            return ::inotify_rm_watch(fd, wd);
        });
        return held;
    }
    void uninstall()
    {
        release();
        ZKFileWatcher::setRemoveWatchForTesting(nullptr);
    }
};
