/*
 * Splits a copy or move into one kQOTaskCopy run per distinct destination folder. The overload
 * with a single folder repeats it for each source and calls the general one, which checks the
 * lists, groups the items and starts the runs. Those runs share the caller's token and take the
 * manager's current conflict response and verify setting.
 */
#include "QOCopyManager.h"

#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "ZKLocalizedString.h"

void QOCopyManager::kopyWithActionToken(const ZKActionTokenPtr &token, bool isCopy, const QList<QUrl> &srcURLs,
                                        const QUrl &dstDirURL, bool setUID)
{
    QList<QUrl> dirs;
    for (qsizetype i = 0; i < srcURLs.size(); ++i)
        dirs << dstDirURL;
    // Pasting a copy into the folder it came from makes unique names in the engine (same item).
    kopyWithActionToken(token, isCopy, srcURLs, dirs, {}, false, setUID);
}

void QOCopyManager::kopyWithActionToken(const ZKActionTokenPtr &token, bool isCopy, const QList<QUrl> &srcURLs,
                                        const QList<QUrl> &dstDirURLs, const QStringList &dstNames,
                                        bool setUniqueDstNames, bool setUID)
{
    // Longer lists pass and their surplus is ignored, but 3 sources with 2 folders are refused
    // before anything starts. An empty name list means no names were given.
    if (srcURLs.isEmpty() || dstDirURLs.size() < srcURLs.size() || (!dstNames.isEmpty() && dstNames.size() < srcURLs.size())) {
        QOFileOperationRuns::refuse(token, {{kKeyError, ZKLocalizedString(QStringLiteral("The items to copy are not complete."))}});
        return;
    }
    // One run per destination folder, items in their order.
    QList<QUrl> folders;
    // Folders keep the order of first appearance: destinations A, B, A give a run for A with items
    // 0 and 2, then one for B with item 1.
    for (qsizetype i = 0; i < srcURLs.size(); ++i)
        if (!folders.contains(dstDirURLs[i]))
            folders << dstDirURLs[i];
    for (const QUrl &folder : folders) {
        QVariantList sources, names;
        for (qsizetype i = 0; i < srcURLs.size(); ++i) {
            if (dstDirURLs[i] != folder)
                continue;
            sources << srcURLs[i];
            names << (dstNames.isEmpty() ? QString() : dstNames[i]);
        }
        QVariantMap p{{kKeyCommandID, isCopy ? 1 : 0}, {kKeyFileURLs, sources}, {kKeyDestURL, folder},
                      {kZKFOPluginAssignUniqueNames, setUniqueDstNames}, {kZKFOPluginVerifyCopiedFiles, m_verify}};
        if (!dstNames.isEmpty())
            p[kKeyDestNames] = names;
        // fileName() is empty for "/" or a path ending in a slash, so the title then shows the
        // whole local path.
        const QString title = ZKStringWithFormat(ZKLocalizedString(isCopy ? QStringLiteral("Copying to \"%@\"")
                                                                          : QStringLiteral("Moving to \"%@\"")),
                                                 folder.fileName().isEmpty() ? folder.toLocalFile() : folder.fileName());
        QOFileOperationRuns::start(token, kQOTaskCopy, p, title, {m_conflict, {}, setUID, QOFileOperationRuns::errorsAutoResponse()});
    }
}
