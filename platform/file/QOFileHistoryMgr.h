#pragma once
// QOFileHistoryMgr: the recent documents, folders and applications.
//
// Documents and folders live in the desktop's shared list, $XDG_DATA_HOME/recently-used.xbel, so
// that other programs' recent menus and ours agree. It is read when asked and kept while the
// file's modification time stays the same; each addition reads it again, changes our entries
// only and writes it atomically on a worker, so other programs' entries stay as they were. A file
// that does not parse is moved aside (never truncated) and a new one is started.
//
// Applications have no shared list: ours is $XDG_STATE_HOME/Ombrix/recent-applications, one
// ".desktop" path per line, newest first.
//
// Each list posts its change notification (QORecent…ChangedNotification, object the manager) on
// the main thread, after an addition of ours and, once watching() started, after another program
// changed the file: the files are watched through their folders (the shared list is replaced by
// renames) and a change is confirmed on a worker by the modification time.
//
// Main thread for additions; the readers are safe on any thread.

#include "ZKFileDesc.h"

#include <QObject>
#include <QString>

inline const QString QORecentDocumentsChangedNotification = QStringLiteral("QORecentDocumentsChangedNotification");
inline const QString QORecentFoldersChangedNotification = QStringLiteral("QORecentFoldersChangedNotification");
inline const QString QORecentServersChangedNotification = QStringLiteral("QORecentServersChangedNotification");
inline const QString QORecentApplicationsChangedNotification = QStringLiteral("QORecentApplicationsChangedNotification");
#include <QStringList>

class QOFileHistoryMgr : public QObject {
    Q_OBJECT
public:
    static QOFileHistoryMgr &sharedInstance();

    // Lists kept at most this long (of ours; other programs' entries are never dropped).
    static constexpr int kMaxRecentItems = 40;

    void addRecentDocument(const ZKFileDescPtr &desc);
    void addRecentDocuments(const ZKFileDescList &descs);
    void addRecentFolders(const ZKFileDescList &descs);
    // An application: a ".desktop" file.
    void addRecentApplication(const ZKFileDescPtr &desc);
    void addRecentApplications(const ZKFileDescList &descs);

    // Newest first, only items that still exist.
    ZKFileDescList recentDocuments() const;
    ZKFileDescList recentFolders() const;
    ZKFileDescList recentApplications() const;

    static QString bookmarkFilePath();      // $XDG_DATA_HOME/recently-used.xbel
    static QString applicationsFilePath();  // $XDG_STATE_HOME/Ombrix/recent-applications

    // Waits until every queued write is on disk (tests and shutdown).
    void waitForWrites();

    // Watches both files for changes by other programs (once; later calls do nothing).
    void startWatching();

Q_SIGNALS:
    void recentItemsChanged();

private:
    QOFileHistoryMgr();
    void addBookmarks(const ZKFileDescList &descs, bool folders);
    void checkFilesChanged();
    // Posts the notifications of the lists named (on the main thread).
    void postChanged(bool documents, bool folders, bool applications);
    struct Private;
    Private *d;
};
