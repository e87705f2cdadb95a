#pragma once
// One process-wide notifier of changed folders for the tabs: each tab names the folder it stands
// for (watchFolder), the manager watches those folders through the file watcher and, once per
// burst of changes, posts "ZKFileSystemNotificationMgrNotification" (object: the manager, user
// info {"paths": QStringList of the changed paths}). A tab looks at a post only when one of the
// paths is its folder or an enclosing folder of it (affectsFolder). Other code (a volume monitor,
// the file operations) can add paths with noteChangedPaths. Main thread only.

#include "ZKFileWatcher.h"
#include "ZKPerform.h"

#include <QHash>
#include <QObject>
#include <QStringList>

inline const QString ZKFileSystemNotificationMgrNotification = QStringLiteral("ZKFileSystemNotificationMgrNotification");
inline const QString ZKFileSystemNotificationMgrPathsKey = QStringLiteral("paths");

class ZKFileSystemNotificationMgr : public QObject {
    Q_OBJECT
public:
    // Changes arriving within this time of the first one are posted together.
    static constexpr double kBurstInterval = 0.15;

    static ZKFileSystemNotificationMgr &sharedInstance();
    ~ZKFileSystemNotificationMgr() override;

    // The folder `owner` stands for (replacing its previous one; empty: none). The owner unwatches
    // before it goes away.
    void watchFolder(QObject *owner, const QString &path);
    void unwatch(QObject *owner);
    void noteChangedPaths(const QStringList &paths);
    int watchedFolderCount() const { return int(m_folders.size()); }

    // Whether a change of one of `changed` may have made `folder` vanish: it is the folder or one
    // that encloses it.
    static bool affectsFolder(const QStringList &changed, const QString &folder);

private:
    ZKFileSystemNotificationMgr();
    void post();
    void release(const QString &path);

    struct Watch {
        ZKFileWatcher::Token token = 0;
        int count = 0;
    };
    QHash<QString, Watch> m_folders;
    QHash<QObject *, QString> m_owners;
    QStringList m_pending;
    ZKCoalescedPerform m_post{kBurstInterval, [this] { post(); }};
};
