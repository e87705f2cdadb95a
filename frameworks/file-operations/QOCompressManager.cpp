/*
 * Packs compress and expand requests into parameter maps and hands both to QOFileOperationRuns as
 * the same task kind, kQOTaskCompress. The command ID alone tells them apart: compressing sends
 * the archive format, expanding sends 0.
 */
#include "QOCompressManager.h"

#include "QOCompress.h"
#include "QOCopyManager.h"
#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "ZKLocalizedString.h"

void QOCompressManager::compressWithActionToken(const ZKActionTokenPtr &token, const QList<QUrl> &srcUrls, const QUrl &dstUrl,
                                                int format, bool setUID)
{
    // The format travels in the command's low byte, where 0 would mean "expand".
    if (!QOCompress::isValidFormat(format)) {
        QOFileOperationRuns::refuse(token, {{kKeyError, ZKLocalizedString(QStringLiteral("The archive format is not known."))}});
        return;
    }
    QVariantList list;
    for (const QUrl &u : srcUrls)
        list << u;
    QVariantMap p{{kKeyCommandID, format}, {kKeyFileURLs, list}};
    // An empty destination is passed on by leaving the key out, not by storing an empty URL.
    if (!dstUrl.isEmpty())
        p[kKeyDestURL] = dstUrl;
    QOFileOperationRuns::start(token, kQOTaskCompress, p, ZKLocalizedString(QStringLiteral("Compressing")),
                               {QOResponseNone, {}, setUID});
}

void QOCompressManager::expandWithActionToken(const ZKActionTokenPtr &token, const QList<QUrl> &srcUrls,
                                              const QList<QUrl> &dstDirUrls)
{
    QVariantList list, dests;
    for (const QUrl &u : srcUrls)
        list << u;
    // The two lists go on as they are, matched by index; their lengths are not compared here, and
    // with no folders given kKeyDestURLs is still present as an empty list.
    for (const QUrl &u : dstDirUrls)
        dests << u;
    QOFileOperationRuns::start(token, kQOTaskCompress, {{kKeyCommandID, 0}, {kKeyFileURLs, list}, {kKeyDestURLs, dests}},
                               ZKLocalizedString(QStringLiteral("Expanding")));
}

bool QOCompressManager::isExpandableFile(const ZKFileDescPtr &desc)
{
    // A null item gives false, and so does a folder named "a.zip"; for the rest only the name is
    // looked at, not the content.
    return desc && !desc->isDirectory() && QOExpand::isExpandableFile(desc->name());
}

bool QOCompressManager::isExpandableNoBookFile(const ZKFileDescPtr &desc)
{
    return desc && !desc->isDirectory() && QOExpand::isExpandableNoBookFile(desc->name());
}
