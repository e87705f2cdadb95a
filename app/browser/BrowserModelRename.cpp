// Renaming in place and going on with the next item, extension changes, and what the model does
// with the results of its action tokens (renames, expansions, attribute changes).

#include "BrowserModel.h"

#include "QOFileOperationKeys.h"
#include "ZKBrowserViewController.h"
#include "ZKFileActions.h"
#include "ZKFileNamingManager.h"
#include "ZKFileServerItemSearch.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPathUtilities.h"
#include "ZKRenamer.h"
#include "ZKSetFileErrorAlerts.h"
#include "ZKSimpleAlert.h"

#include <QSet>
#include <QWidget>

// ---- Renaming in place ------------------------------------------------------------------------------

bool BrowserModel::renameItem(const ZKFileServerItemPtr &item, const QString &name)
{
    if (!item || !item->desc())
        return false;
    const ZKFileDescPtr desc = item->desc();
    if (name.isEmpty() || name == desc->displayNameForRename()) {
        // Nothing to rename; a rename of the next item that waits for this one still happens.
        ZKPerform::nextTurn(this, [this] { renameNextIfPending(); });
        return false;
    }
    // A name is one component in the item's own folder: never a path that moves it elsewhere.
    if (!ZKPathUtilities::isValidFileName(name)) {
        showRenameError(name, ZKRenamer::refusedNameExplanation());
        return false;
    }
    const ZKActionTokenPtr token = ZKActionToken::rename();
    m_renameActionToken = token;
    m_renameTargets = {{desc->nativePath(), name}};
    ZKFileActions::rename(desc, name, token);
    if (m_viewController && m_viewController->dataMgr())
        m_viewController->dataMgr()->setDisplayName(name, item);
    return true;
}

void BrowserModel::renameNextIfPending()
{
    if (ZKRenamer *r = renamer())
        r->renameNext();
}

// ---- Extension changes ------------------------------------------------------------------------------

bool BrowserModel::setItemsExtension(const QString &extension)
{
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    if (ext.isEmpty())
        return false;
    ZKFileDescList descs;
    QStringList names;
    QHash<QByteArray, QString> targets;
    // Paths given to earlier items of this change: two items must never be given one name (the
    // second rename would fail, or on another system replace the first).
    QSet<QByteArray> given;
    bool refused = false;
    for (const ZKFileDescPtr &desc : selectedDescs(false)) {
        if (!desc || desc->isReadOnly())
            continue;
        const QString name = ZKPathUtilities::strictStringByDeletingPathExtension(desc->name()) + QLatin1Char('.') + ext;
        if (!ZKPathUtilities::isValidFileName(name)) {
            if (!refused)
                showRenameError(name, ZKRenamer::refusedNameExplanation());
            refused = true;
            continue;
        }
        if (name == desc->name())
            continue;   // it has that extension already
        const QByteArray wanted = ZKPathUtilities::appendingComponent(desc->parentPath(), ZKPathUtilities::encode(name));
        const QByteArray path = ZKFileNamingManager::sharedInstance().uniqueName(
            wanted, QString(), [&given](const QByteArray &p) { return given.contains(p); });
        if (path.isEmpty())
            continue;   // no free name left
        given.insert(path);
        descs << desc;
        names << ZKPathUtilities::decode(ZKPathUtilities::lastComponent(path));
        targets.insert(desc->nativePath(), names.last());
    }
    if (descs.isEmpty())
        return false;
    m_renameActionToken = ZKActionToken::changeExtension();
    m_renameTargets = targets;
    ZKFileActions::rename(descs, names, m_renameActionToken);
    return true;
}

void BrowserModel::showRenameError(const QString &name, const QString &error)
{
    const QString format = ZKLocalizedString(QStringLiteral("The name of item cannot be changed to name \"%@\" with extension \"%@\"."));
    ZKSimpleAlert::infoSheet(sheetWindow(),
                             ZKStringWithFormat(format, ZKPathUtilities::strictStringByDeletingPathExtension(name),
                                                ZKPathUtilities::pathExtension(name)),
                             error);
}

// ---- Results of action tokens -----------------------------------------------------------------------

void BrowserModel::actionTokenNotification(const ZKNotification &notification)
{
    const ZKActionTokenPtr token = ZKActionTokenFromUserInfo(notification.userInfo);
    if (!token)
        return;
    if (token == m_renameActionToken)
        renameTokenSucceeded(token);
    else if (token == m_expandActionToken)
        expandTokenSucceeded(token);
}

void BrowserModel::renameTokenSucceeded(const ZKActionTokenPtr &token)
{
    for (const QVariantMap &result : token->resultDictionaries().value_or(QList<QVariantMap>{})) {
        const ZKFileDescPtr desc = ZKFileDesc::descWithURL(result.value(kKeyResultURL).toUrl());
        if (!desc || !desc->isValid())
            continue;
        ZKRenamer *r = renamer();
        if (r && r->hasRenameNext()) {
            // Go on once the renamed item is listed under its new name; when the listing has
            // not caught up yet, at its next update (listingDidUpdate), so the Tab is not lost.
            m_renameNextAfter = desc;
            listingDidUpdate();
        } else {
            selectDescs({desc}, false, true, true);
        }
    }
    m_renameActionToken.reset();
    m_renameTargets.clear();
}

void BrowserModel::listingDidUpdate()
{
    if (!m_renameNextAfter)
        return;
    ZKRenamer *r = renamer();
    if (!r || !r->hasRenameNext()) {
        m_renameNextAfter.reset();
        return;
    }
    if (ZKFileServerItemSearch::search(visibleItems())->indexWithDisplayName(m_renameNextAfter->displayName())
        == ZKFileServerItemSearch::kNotFound)
        return;
    m_renameNextAfter.reset();
    r->renameNext();
}

void BrowserModel::actionTokenFailedNotification(const ZKNotification &notification)
{
    const ZKActionTokenPtr token = ZKActionTokenFromUserInfo(notification.userInfo);
    if (!token || token != m_renameActionToken)
        return;
    // The items shown under the names asked for get their own names back.
    QSet<QByteArray> undo(m_renameTargets.keyBegin(), m_renameTargets.keyEnd());
    for (const QVariantMap &result : token->resultDictionaries().value_or(QList<QVariantMap>{})) {
        for (const QVariant &url : result.value(kKeyFileURLs).toList())
            if (const ZKFileDescPtr d = ZKFileDesc::descWithURL(url.toUrl()))
                undo.insert(d->nativePath());
        if (result.value(kKeyAuthorizationFailed).toBool()) {
            ZKLog("BrowserModel", "actionTokenFailedNotification", QStringLiteral("failed to authorize"));
            continue;
        }
        // One rename reports "key_error"; a change of several items lists each failure instead.
        const QVariantList failures = result.value(kKeyErrorArray).toList();
        if (!result.contains(kKeyError) && failures.isEmpty())
            continue;
        const QVariantMap first = failures.value(0).toMap();
        QString error = result.value(kKeyError).toString();
        if (error.isEmpty())
            error = first.value(kKeyError).toString();
        QString name;
        if (const ZKFileDescPtr failed = ZKFileDesc::descWithURL(first.value(kKeyFileURL).toUrl()))
            name = m_renameTargets.value(failed->nativePath());
        const QVariantList dests = result.value(kKeyDestURLs).toList();
        if (name.isEmpty() && !dests.isEmpty())
            if (const ZKFileDescPtr dest = ZKFileDesc::descWithURL(dests.first().toUrl()))
                name = dest->name();
        if (!name.isEmpty())
            showRenameError(name, error);
        else
            ZKLog("BrowserModel", "actionTokenFailedNotification", QStringLiteral("kZKPluginKey_destURLs empty?"));
    }
    if (m_viewController && m_viewController->dataMgr()) {
        for (const QByteArray &path : undo)
            if (const ZKFileServerItemPtr item = itemWithDesc(ZKFileDesc::descNoResolve(path)))
                m_viewController->dataMgr()->setDisplayName(QString(), item);
        if (QWidget *view = m_viewController->containingView())
            view->update();
    }
    m_renameActionToken.reset();
    m_renameTargets.clear();
}

void BrowserModel::setAttributePluginNotification(const ZKNotification &notification)
{
    if (notification.userInfo.value(kKeyAuthorizationFailed).toBool())
        ZKLog("BrowserModel", "setAttributePluginNotification", QStringLiteral("failed to authorize"));
    else if (notification.userInfo.contains(kKeyError))
        ZKSetFileErrorAlerts::displaySetAttributeError(notification.userInfo, sheetWindow());
}
