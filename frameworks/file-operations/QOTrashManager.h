#pragma once
// Moving to the trash, putting back and emptying. Calls return at once; results are as the copy
// manager's ("ZKFOPluginCopy" NO, "ZKFOPluginOriginalURLs", "ZKFOPluginNewURLs": where the items
// are now). A run stopped by the user posts "QOTrashActionCanceled"; a change of the trash posts
// "QOTrashStatusChanged" (isTrashEmpty() then holds the new state).
// Items on a volume without a usable trash are refused with an error, never deleted silently.

#include "ZKActionToken.h"
#include "ZKSingleton.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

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

    // The last known state, looked at again off the main thread after every run of ours and
    // whenever the home trash changes (other programs trash too).
    bool isTrashEmpty() const { return m_empty; }
    void refreshTrashStatus();

private:
    friend ZKSingleton;
    QOTrashManager();
    void runFinished(const QVariantMap &result);
    // Watches the home trash folder and its "info" folder (its parent while it does not exist).
    void watchHomeTrash();
    bool m_empty = true;
    // The watched folders and their watches; the context lives as long as the manager (the process).
    QObject *m_watchContext = nullptr;
    QHash<QString, quint64> m_watches;
};
