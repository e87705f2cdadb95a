/*
 * Turns small file actions into parameter maps and hands them to QOFileOperationRuns, where the
 * command number says what to do. Input that can be judged at once, such as a null folder or an
 * invalid name, goes to refuse() with an error result instead of start(), so the token is passed
 * along on both paths. The numbers and keys used here must match what the utility task reads.
 */
#include "ZKFileActions.h"

#include "QOFileCreation.h"
#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "ZKLocalizedString.h"

namespace {
QUrl urlOf(const ZKFileDescPtr &d) { return QOFileOp::urlOf(d->nativePath()); }

// Serves all four create calls. `exact` is set for typed names, which must be used as they are or
// fail; for the untitled names the key is left out, and the task may pick the next free number.
void make(const ZKFileDescPtr &folder, const ZKActionTokenPtr &token, int command, const QString &name, bool exact = false)
{
    // Without a folder there is no path to build. The refusal still carries the command number, so
    // a reader of the result can tell which action failed.
    if (!folder) {
        QOFileOperationRuns::refuse(token, {{kKeyCommandID, command}, {kKeyError, QOFileOp::errorText(-ENOENT)}});
        return;
    }
    const QByteArray path = QOFileOp::joined(folder->nativePath(), QOFileOp::nativePath(name));
    QVariantMap p{{kKeyCommandID, command}, {kKeyFileURL, QOFileOp::urlOf(path)}};
    if (exact)
        p[QOFileCreation::kKeyExactName] = true;
    QOFileOperationRuns::start(token, kQOTaskUtility, p,
                               ZKLocalizedString(command == 3 ? QStringLiteral("New Folder") : QStringLiteral("New File")));
}
} // namespace

void ZKFileActions::newFolder(const ZKFileDescPtr &folder, const ZKActionTokenPtr &token)
{
    make(folder, token, 3, QOFileCreation::untitledFolderName());
}

void ZKFileActions::newFile(const ZKFileDescPtr &folder, const ZKActionTokenPtr &token)
{
    make(folder, token, 2, QOFileCreation::untitledFileName());
}

void ZKFileActions::newFolder(const ZKFileDescPtr &folder, const QString &name, const ZKActionTokenPtr &token)
{
    make(folder, token, 3, name, true);
}

void ZKFileActions::newFile(const ZKFileDescPtr &folder, const QString &name, const ZKActionTokenPtr &token)
{
    make(folder, token, 2, name, true);
}

void ZKFileActions::createAliases(const ZKFileDescList &descs, const ZKFileDescList &destinations, const QStringList &destNames,
                                  int aliasType, const ZKActionTokenPtr &token)
{
    QVariantList sources, dests, names;
    // Null entries are dropped from the items and from the destinations separately, while names
    // are all kept. Pairing is by position, so callers must pass lists without nulls for item,
    // folder and name to stay matched.
    for (const ZKFileDescPtr &d : descs)
        if (d)
            sources << urlOf(d);
    for (const ZKFileDescPtr &d : destinations)
        if (d)
            dests << urlOf(d);
    for (const QString &n : destNames)
        names << n;
    QVariantMap p{{kKeyCommandID, 4}, {kKeyFileURLs, sources}, {kKeyAliasType, aliasType}};
    // Left out when empty, so the request holds this key only if the caller chose folders; the
    // names below work the same way.
    if (!dests.isEmpty())
        p[kKeyDestURLs] = dests;
    if (!names.isEmpty())
        p[kKeyDestNames] = names;
    QOFileOperationRuns::start(token, kQOTaskUtility, p,
                               ZKLocalizedString(aliasType == 1 ? QStringLiteral("Make Symbolic Link") : QStringLiteral("Make Alias"),
                                                 QStringLiteral("menuBar")));
}

void ZKFileActions::rename(const ZKFileDescPtr &desc, const QString &name, const ZKActionTokenPtr &token)
{
    rename(ZKFileDescList{desc}, QStringList{name}, token);
}

void ZKFileActions::rename(const ZKFileDescList &descs, const QStringList &names, const ZKActionTokenPtr &token)
{
    QVariantList sources, dests;
    QVariantList refused;
    // Stops at the shorter list: with 3 items and 2 names the third item is neither renamed nor
    // reported. Sources and destinations grow together, so the same index in both belongs to one
    // item.
    for (qsizetype i = 0; i < descs.size() && i < names.size(); ++i) {
        if (!descs[i])
            continue;
        // A typed name is one component in the item's own folder: "/" or ".." never moves it away.
        if (!QOFileOp::isValidName(names[i])) {
            refused.append(QVariantMap{{kKeyFileURL, urlOf(descs[i])},
                                       {kKeyError, QOFileOp::errorText(-QOFileOp::kErrInvalidName, names[i])}});
            continue;
        }
        sources << urlOf(descs[i]);
        dests << QOFileOp::urlOf(QOFileOp::joined(descs[i]->parentPath(), QOFileOp::nativePath(names[i])));
    }
    // Bad names do not hold up the good ones: of 3 items with 1 invalid name, refuse() gets the 1
    // failure and start() the other 2.
    if (!refused.isEmpty()) {
        QVariantMap r{{kKeyCommandID, 5}, {kKeyErrorArray, refused}, {kKeyFileURLs, QVariantList{}}, {kKeyDestURLs, dests}};
        // A request for a single item also carries its error at the top level. For two or more
        // items it stands only in the error array, even if just one was refused.
        if (descs.size() < 2)
            r[kKeyError] = refused.first().toMap().value(kKeyError);
        QOFileOperationRuns::refuse(token, r);
        // With no valid item left, a run would have nothing to rename.
        if (sources.isEmpty())
            return;
    }
    QOFileOperationRuns::start(token, kQOTaskUtility, {{kKeyCommandID, 5}, {kKeyFileURLs, sources}, {kKeyDestURLs, dests}},
                               ZKLocalizedString(QStringLiteral("Rename")));
}

void ZKFileActions::setCustomIcon(const ZKFileDescPtr &desc, const QByteArray &icnsData, const ZKActionTokenPtr &token)
{
    if (!desc) {
        QOFileOperationRuns::refuse(token, {{kKeyCommandID, 6}, {kKeyError, QOFileOp::errorText(-ENOENT)}});
        return;
    }
    // The icon data is passed on as it came; whether it is an icon family is decided by the task.
    QOFileOperationRuns::start(token, kQOTaskUtility, {{kKeyCommandID, 6}, {kKeyFileURL, urlOf(desc)}, {kKeyDataInput, icnsData}},
                               ZKLocalizedString(QStringLiteral("Set Icon")));
}
