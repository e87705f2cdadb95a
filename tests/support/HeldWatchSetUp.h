#pragma once
// Holds the kernel call that sets a folder watch up (ZKFileWatcher::setAddWatchForTesting) until
// the test lets it go, as a mount that stopped answering would: only the given folders, or every
// folder when none is given. Shared with the set-up threads, which may outlive a failed test; uninstall() lets
// any held call go and restores the real call.

#include "ZKFileWatcher.h"

#include <QByteArray>
#include <QList>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/inotify.h>

struct HeldWatchSetUp {
    QList<QByteArray> paths;
    std::mutex m;
    std::condition_variable cv;
    bool released = false, entered = false;
    int enteredCount = 0;

    static std::shared_ptr<HeldWatchSetUp> install(const QByteArray &path)
    {
        return installFor(path.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{path});
    }
    static std::shared_ptr<HeldWatchSetUp> installFor(const QList<QByteArray> &paths)
    {
        auto held = std::make_shared<HeldWatchSetUp>();
        held->paths = paths;
        ZKFileWatcher::setAddWatchForTesting([held](int fd, const char *p, uint32_t mask) {
            if (held->paths.isEmpty() || held->paths.contains(QByteArray(p))) {
                std::unique_lock lock(held->m);
                held->entered = true;
                ++held->enteredCount;
                held->cv.notify_all();
                held->cv.wait(lock, [&] { return held->released; });
            }
            return ::inotify_add_watch(fd, p, mask);
        });
        return held;
    }
    // Whether a held call has come (waits up to ten seconds).
    bool waitEntered()
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; });
    }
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
    void uninstall()
    {
        release();
        ZKFileWatcher::setAddWatchForTesting(nullptr);
    }
};
