#pragma once
// Synchronising folders. The call returns at once; the work is one run of the synchronisation
// task (see QOSync): each source copied into the destination folder in the same place of its list,
// what it replaces and the items to delete going to the trash, the ignored items left alone.
// Progress and questions go through the operation manager like every file operation; the token,
// when one is given, gets the final dictionary. Runs as root (setUID) go through the privileged
// helper.

#include "ZKActionToken.h"
#include "ZKSingleton.h"

#include <QList>
#include <QUrl>

class QOSyncManager : public ZKSingleton<QOSyncManager> {
public:
    static QOSyncManager &sharedManager() { return sharedInstance(); }

    // `leftURL` and `rightURL` are the two folders compared (they name the operation).
    void syncURL(const QUrl &leftURL, const QUrl &rightURL, const QList<QUrl> &srcURLs, const QList<QUrl> &dstDirsURLs,
                 const QList<QUrl> &deleteURLs, const QList<QUrl> &ignoreURLs, bool setUID,
                 const ZKActionTokenPtr &token = nullptr);

    // Read every copy back and compare it with its original.
    void setVerifyCopiedFiles(bool v) { m_verify = v; }

private:
    friend ZKSingleton;
    QOSyncManager() = default;
    bool m_verify = false;
};
