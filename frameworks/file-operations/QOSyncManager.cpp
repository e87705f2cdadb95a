/*
 * Turns a request to synchronise two folders into the parameter dictionary of one sync run and
 * starts it. The two folders only supply the title; the work is described by the URL lists.
 */
#include "QOSyncManager.h"

#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "ZKLocalizedString.h"

namespace {
// Keeps the order and any duplicates, since sources and destination folders are paired by their
// place in the lists.
QVariantList listOf(const QList<QUrl> &urls)
{
    QVariantList out;
    for (const QUrl &u : urls)
        out << u;
    return out;
}

QString nameOf(const QUrl &url)
{
    return url.fileName().isEmpty() ? url.toLocalFile() : url.fileName();
}
} // namespace

void QOSyncManager::syncURL(const QUrl &leftURL, const QUrl &rightURL, const QList<QUrl> &srcURLs,
                            const QList<QUrl> &dstDirsURLs, const QList<QUrl> &deleteURLs, const QList<QUrl> &ignoreURLs,
                            bool setUID, const ZKActionTokenPtr &token)
{
    // The task's own keys: the deletions travel as "key_destNames", the ignored items as
    // "key_refreshURLs".
    const QVariantMap p{{kKeyFileURLs, listOf(srcURLs)},
                        {kKeyDestURLs, listOf(dstDirsURLs)},
                        {kKeyDestNames, listOf(deleteURLs)},
                        {kKeyRefreshURLs, listOf(ignoreURLs)},
                        {kZKFOPluginVerifyCopiedFiles, m_verify}};
    const QString title = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Synchronizing \"%@\" and \"%@\"")),
                                             nameOf(leftURL), nameOf(rightURL));
    QOFileOperationRuns::start(token, kQOTaskSync, p, title, {QOResponseNone, {}, setUID, QOFileOperationRuns::errorsAutoResponse()});
}
