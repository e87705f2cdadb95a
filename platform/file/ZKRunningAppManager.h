#pragma once
// ZKRunningAppManager: the applications this user is running, best effort.
//
// There is no registry of running applications on this system. The manager reads this user's
// processes from /proc (their executables, and the script named by an interpreter's first
// argument) and matches them to the listed application entries by the program their Exec starts
// (resolved through $PATH and symbolic links). The read runs on a worker when refresh() is asked;
// the finished list replaces the old one on the main thread and "ZKRunningAppManagerNotification"
// is posted (object the manager).

#include "ZKDesktopEntry.h"
#include "ZKFileDesc.h"

#include <QObject>
#include <atomic>

inline const QString kZKRunningAppManagerNotification = QStringLiteral("ZKRunningAppManagerNotification");

class ZKRunningAppManager : public QObject {
public:
    static ZKRunningAppManager &sharedInstance();

    // Starts a read on a worker (one at a time; a request during a read runs once more after it).
    void refresh();
    // The applications found by the last read, as their ".desktop" files, in entry-name order.
    ZKFileDescList regularApplications() const { return m_applications; }
    // The running application whose entry is at this URL, or null.
    ZKFileDescPtr applicationWithURL(const QUrl &url) const;
    // Goes up by one each time a read finds another list than the one before (1 before any).
    quint64 buildID() const { return m_buildID; }
    // The process IDs of this user's processes that run the entry's program (any thread).
    static QList<qint64> processesOfEntry(const ZKDesktopEntryPtr &entry);
    // Asks those processes to end (SIGTERM), or ends them (SIGKILL) when forced; how many were
    // signalled.
    static int terminateEntry(const ZKDesktopEntryPtr &entry, bool force);

    // The read itself (any thread): the entries among `candidates` whose program runs as this user.
    static ZKDesktopEntryList runningEntries(const ZKDesktopEntryList &candidates);

private:
    ZKRunningAppManager() = default;
    ZKFileDescList m_applications;
    bool m_reading = false;
    bool m_again = false;
    quint64 m_buildID = 1;
};
