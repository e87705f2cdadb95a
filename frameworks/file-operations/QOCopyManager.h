#pragma once
// Copying, moving and duplicating. Calls return at once (main thread); each destination folder
// is one run of the copy task; the token's results hold "ZKFOPluginCopy",
// "ZKFOPluginOriginalURLs" and "ZKFOPluginNewURLs" (in step) per run.
// A name in the way is a decision: asked through the operation manager unless a conflict
// response is set. Runs as root (setUID) go through the privileged helper.

#include "QOOperationControl.h"
#include "ZKActionToken.h"
#include "ZKSingleton.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class QOCopyManager : public ZKSingleton<QOCopyManager> {
public:
    static QOCopyManager &sharedManager() { return sharedInstance(); }

    void kopyWithActionToken(const ZKActionTokenPtr &token, bool isCopy, const QList<QUrl> &srcURLs, const QUrl &dstDirURL,
                             bool setUID);
    // A destination folder per item, a name per item (or none), unique names for duplicates.
    void kopyWithActionToken(const ZKActionTokenPtr &token, bool isCopy, const QList<QUrl> &srcURLs,
                             const QList<QUrl> &dstDirURLs, const QStringList &dstNames, bool setUniqueDstNames,
                             bool setUID);

    // The answer to name conflicts without asking (QOResponseReplace, Skip, KeepBoth); none: ask.
    void setConflictResponse(QOResponse r) { m_conflict = r; }
    QOResponse conflictResponse() const { return m_conflict; }
    // Read every copy back and compare it with its original.
    void setVerifyCopiedFiles(bool v) { m_verify = v; }

private:
    friend ZKSingleton;
    QOCopyManager() = default;
    QOResponse m_conflict = QOResponseNone;
    bool m_verify = false;
};
