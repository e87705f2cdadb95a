#pragma once
// Moving to the trash, putting back and emptying. Calls return at once; results are as the copy
// manager's ("ZKFOPluginCopy" NO, "ZKFOPluginOriginalURLs", "ZKFOPluginNewURLs": where the items
// are now). A run stopped by the user posts "QOTrashActionCanceled"; a change of the trash posts
// "QOTrashStatusChanged" (isTrashEmpty() and trashItemCount() then hold the new state).
// Items on a volume without a usable trash are refused with an error, never deleted silently.

#include "ZKActionToken.h"
#include "ZKSingleton.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <optional>

inline const QString kQOTrashActionCanceled = QStringLiteral("QOTrashActionCanceled");
inline const QString kQOTrashStatusChanged = QStringLiteral("QOTrashStatusChanged");

class QOTrashManager : public ZKSingleton<QOTrashManager> {
public:
    static QOTrashManager &sharedManager() { return sharedInstance(); }

    void trashURLs(const QList<QUrl> &urls, const ZKActionTokenPtr &token);
    void trashURL(const QUrl &url, const ZKActionTokenPtr &token) { trashURLs({url}, token); }
    // Items in the trash ("files/…" URLs) back to where they were; a taken place is a decision.
    void putBackURLs(const QList<QUrl> &trashedURLs, const ZKActionTokenPtr &token);
    void emptyTrash(const ZKActionTokenPtr &token);
    // Empties one trash folder (a volume's, or the home trash); any other folder is refused.
    void emptyTrashAtURL(const QUrl &trashFolder, const ZKActionTokenPtr &token);

    // The last known state, looked at again off the main thread after every run of ours, whenever
    // the "info" folder of a trash changes (other programs trash too: gio trash, trash-put, other
    // file managers) and when volumes come or go. The count is the number of items waiting in
    // every trash (QOTrash::countItems); a change of it posts "QOTrashStatusChanged" too.
    bool isTrashEmpty() const { return m_empty; }
    qsizetype trashItemCount() const { return m_count; }
    // Looks again; a look asked for while one runs is made once when it ends.
    void refreshTrashStatus();
    // The mount points whose trashes count (tests; by default the kernel's mount table).
    void setMountPointsForTesting(const QList<QByteArray> &mountPoints);

private:
    friend ZKSingleton;
    QOTrashManager();
    void runFinished(const QVariantMap &result);
    struct Look {
        bool empty = true;
        qsizetype count = 0;
        // The folders to watch, each found there when looked at.
        QList<QByteArray> folders;
    };
    void lookFinished(const Look &look);
    // Watches the "info" folder of each trash of the look (the trash itself while it has none),
    // and the home trash's info folder or the nearest folder above it that exists. Reads nothing
    // of the disk.
    void watchTrashes(const Look &look);
    // Ends the watch `token` and forgets it as the folder's watch if it still is.
    void dropWatch(const QByteArray &folder, quint64 token);
    // Looks made again in a row after a watch could not be set up.
    static constexpr int kLooksAfterFailedWatches = 3;
    int m_failedWatchLooks = 0;
    bool m_empty = true;
    qsizetype m_count = 0;
    bool m_looking = false;
    bool m_lookAgain = false;
    std::optional<QList<QByteArray>> m_mountPoints;
    QHash<QByteArray, quint64> m_watches;   // folder → ZKFileWatcher token
    class QObject *m_context = nullptr;
};
