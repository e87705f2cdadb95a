/*
 * Starts kQOTaskDelete runs in two forms: one for a given list of items, one for a folder to
 * search and a name to match. Both use the shared automatic response to errors, and the keys in
 * the parameter map tell the forms apart.
 */
#include "QODeleteManager.h"

#include "QOCopyManager.h"
#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "ZKLocalizedString.h"

void QODeleteManager::deleteWithActionToken(const ZKActionTokenPtr &token, const ZKFileDescList &srcDescs, int securityLevel,
                                            bool setUID)
{
    QVariantList urls;
    // Null entries are dropped, so the run can hold fewer URLs than the list had items, or none at
    // all.
    for (const ZKFileDescPtr &d : srcDescs)
        if (d)
            urls << QUrl::fromLocalFile(d->path());
    QOFileOperationRuns::start(token, kQOTaskDelete,
                               {{kKeyFileURLs, urls}, {QStringLiteral("key_securityLevel"), securityLevel}},
                               ZKLocalizedString(QStringLiteral("Deleting")), {QOResponseNone, {}, setUID, QOFileOperationRuns::errorsAutoResponse()});
}

void QODeleteManager::deleteMatchingItems(const ZKFileDescPtr &folder, const ZKFileDescList &, const QString &name,
                                          bool displayOnly, const ZKActionTokenPtr &token)
{
    if (!folder)
        return;
    // Here the folder and name stand in place of kKeyFileURLs, and setUID is fixed to false.
    QOFileOperationRuns::start(token, kQOTaskDelete,
                               {{QStringLiteral("key_directoryURL"), QUrl::fromLocalFile(folder->path())},
                                {kQOMatchNameKey, name}, {kQODisplayOnlyKey, displayOnly}},
                               ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Deleting \"%@\" items")), name),
                               {QOResponseNone, {}, false, QOFileOperationRuns::errorsAutoResponse()});
}
