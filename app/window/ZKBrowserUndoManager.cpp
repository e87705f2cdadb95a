/*
 * Runs undo for finished file operations and for closed tabs. A finished token arrives by
 * notification at tokenFinished(), which lists it with an undo step, clears the list, or completes
 * a two-stage undo; running the step calls undo(), which starts the reverse operation from the
 * token's result dictionaries. Each change to the shared list is posted, and the pane managers
 * replay it on their own lists, where registerUndoAction() also adds closed tabs. Order matters:
 * activeManager() compares the last entries of both lists to pick a manager, so tokens have to be
 * appended as they happen.
 */
#include "ZKBrowserUndoManager.h"

#include "Browser.h"
#include "ZKNotificationCenter.h"
#include "ZKRevealer.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "QOCopyManager.h"
#include "QOTrashManager.h"
#include "ZKFileActions.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {
ZKBrowserUndoManager *paneManagerOf(Browser *browser)
{
    return browser ? qobject_cast<ZKBrowserUndoManager *>(browser->undoManager()) : nullptr;
}

// Reads the weak pointer from the token's first result dictionary only. A null token, missing or
// empty results, a missing key and a destroyed tab manager all come back as a null QPointer, so
// callers need just one check.
QPointer<ZKTabbedBrowserViewMgr> tabManagerOf(const ZKActionTokenPtr &token)
{
    if (!token || !token->resultDictionaries() || token->resultDictionaries()->isEmpty())
        return {};
    return token->resultDictionaries()->first().value(ZKTabUndoActionTabbedViewManager).value<QPointer<ZKTabbedBrowserViewMgr>>();
}
} // namespace

void ZKSharedUndoManager::undoClosedTab(const ZKActionTokenPtr &token)
{
    if (ZKBrowserUndoManager *pane = paneManagerOf(ZKRevealer::activeBrowser(false)))
        pane->undoClosedTab(token);
}

// The shared manager has no tab list of its own and asks the active pane. The virtual call lands
// in ZKBrowserUndoManager's override, so it does not come back here.
QList<ZKActionTokenPtr> ZKSharedUndoManager::closeTabTokens() const
{
    ZKBrowserUndoManager *pane = paneManagerOf(ZKRevealer::activeBrowser(false));
    return pane ? pane->closeTabTokens() : QList<ZKActionTokenPtr>{};
}

// ---- ZKSharedUndoHandler ----

ZKSharedUndoHandler &ZKSharedUndoHandler::sharedInstance()
{
    // Created on first use and never deleted, so the observer lambda that captures the handler
    // stays valid until the process ends.
    static ZKSharedUndoHandler *handler = new ZKSharedUndoHandler;
    return *handler;
}

ZKSharedUndoHandler::ZKSharedUndoHandler() : m_undoManager(std::make_unique<ZKSharedUndoManager>())
{
    ZKNotificationCenter::defaultCenter().addObserver(m_undoManager.get(), kActionTokenNotificationName, nullptr,
                                                      [this](const ZKNotification &n) {
                                                          tokenFinished(ZKActionTokenFromUserInfo(n.userInfo));
                                                      });
}

void ZKSharedUndoHandler::addActionToken(const ZKActionTokenPtr &token)
{
    if (!token)
        return;
    m_actionTokens.append(token);
    // The manager is its own target, which lets tokenFinished() drop all these steps with a single
    // removeAllActionsWithTarget() call. The lambda holds the token by value and so keeps it alive
    // as long as the step.
    m_undoManager->registerUndo(m_undoManager.get(), [this, token] {
        // The list decides whether a step still counts: one whose token has already left the list
        // does nothing.
        if (m_actionTokens.contains(token) && undo(token)) {
            // Undone: it leaves the list. (Undo steps run once; one that did nothing goes with its
            // step, but the token stays listed for the browsers.)
            m_actionTokens.removeAll(token);
            ZKNotificationCenter::defaultCenter().post(ZKSharedUndoHandlerActionRemoved, this,
                                                       {{kActionTokenKey, QVariant::fromValue(token)}});
        }
    });
    m_undoManager->setActionName(token->undoName());
    m_undoManager->endGrouping();
    ZKNotificationCenter::defaultCenter().post(ZKSharedUndoHandlerActionAdded, this,
                                               {{kActionTokenKey, QVariant::fromValue(token)}});
    // The oldest actions drop out past the cap.
    if (m_actionTokens.size() > kMaxActions) {
        // With 101 tokens and a cap of 100, mid(0, 1) takes the single oldest one. It is a copy,
        // so removing from m_actionTokens does not disturb the list being walked.
        const QList<ZKActionTokenPtr> old = m_actionTokens.mid(0, m_actionTokens.size() - kMaxActions);
        removeActionTokens(old);
    }
}

void ZKSharedUndoHandler::tokenFinished(const ZKActionTokenPtr &token)
{
    if (!token)
        return;
    if (token->type() == ZKActionToken::Delete || token->type() == ZKActionToken::EmptyTrash) {
        // The copy goes out as a list even when it holds one token or none;
        // sharedUndoActionRemoved() accepts both forms. Closed tabs that a pane recorded through
        // registerUndoAction() are not in it, so the panes keep them.
        const QList<ZKActionTokenPtr> all = m_actionTokens;
        ZKNotificationCenter::defaultCenter().post(ZKSharedUndoHandlerActionRemoved, this,
                                                   {{kActionTokenKey, QVariant::fromValue(all)}});
        m_actionTokens.clear();
        m_undoManager->removeAllActionsWithTarget(m_undoManager.get());
        return;
    }
    if (!token->undoName().isEmpty() && token->resultDictionaries() && !token->resultDictionaries()->isEmpty()) {
        addActionToken(token);
        return;
    }
    // Only the move back that undo itself started goes on to trash the emptied folder.
    if (token->type() == ZKActionToken::CreateNewFolderWithSelection && m_moveBackTokens.removeAll(token) > 0)
        undo(token);
}

namespace {
QList<QUrl> urlsOf(const QVariant &v)
{
    QList<QUrl> out;
    for (const QVariant &u : v.toList())
        out << u.toUrl();
    // Accepts a bare URL as well as a list: a variant holding one QUrl gives an empty toList() and
    // is then added by itself. Anything else yields an empty list, which the callers treat as
    // nothing to reverse.
    if (out.isEmpty() && v.canConvert<QUrl>() && v.toUrl().isValid())
        out << v.toUrl();
    return out;
}
QUrl folderOf(const QUrl &url)
{
    return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).path());
}
} // namespace

// Walks all result dictionaries and returns true as soon as one of them started a reverse
// operation, even if others were skipped. The operations are only started here, so true does not
// mean they have succeeded.
bool ZKSharedUndoHandler::undo(const ZKActionTokenPtr &token)
{
    bool undone = false;
    const QList<QVariantMap> results = token->resultDictionaries().value_or(QList<QVariantMap>{});
    const bool hasName = !token->undoName().isEmpty();
    const QString copyKey = QStringLiteral("ZKFOPluginCopy"), newKey = QStringLiteral("ZKFOPluginNewURLs"),
                  oldKey = QStringLiteral("ZKFOPluginOriginalURLs");
    // Moves the items back into the folders of their old places under their old names.
    const auto moveBack = [](const QList<QUrl> &now, const QList<QUrl> &old, const ZKActionTokenPtr &t) {
        // Entry i of the folders and names belongs to item i of the current URLs, which is why
        // callers check that both URL lists have the same size. For an old URL /d/a.txt the folder
        // is /d and the name a.txt.
        QList<QUrl> folders;
        QStringList names;
        for (const QUrl &o : old) {
            folders << folderOf(o);
            names << QFileInfo(o.toLocalFile()).fileName();
        }
        QOCopyManager::sharedManager().kopyWithActionToken(t, false, now, folders, names, false, false);
    };
    for (const QVariantMap &r : results) {
        switch (token->type()) {
        case ZKActionToken::CreateNewFile:
        case ZKActionToken::CreateNewFolder:
            if (r.contains(QStringLiteral("key_commandID")) && r.contains(QStringLiteral("key_fileURL"))) {
                QOTrashManager::sharedManager().trashURLs(urlsOf(r.value(QStringLiteral("key_fileURL"))), nullptr);
                undone = true;
            }
            break;
        case ZKActionToken::CreateNewFolderWithSelection: {
            const QList<QUrl> now = urlsOf(r.value(newKey)), old = urlsOf(r.value(oldKey));
            if (!r.contains(copyKey) || now.isEmpty() || now.size() != old.size())
                break;
            // The undo name tells the two stages apart. A named token is the user's action and its
            // items are moved back first; the nameless one comes from tokenFinished() after that
            // move, and only the folder is left to deal with.
            if (hasName) {
                const ZKActionTokenPtr back = ZKActionToken::createNewFolderWithSelection(-1);
                // Recorded before the move starts, so tokenFinished() recognises the token however
                // soon it finishes.
                m_moveBackTokens << back;
                moveBack(now, old, back);
            } else {
                // The folder the items were moved back out of (where the first one was before the
                // move back), only when it is empty now: nothing else may go with it.
                const QUrl folder = folderOf(old.first());
                const QDir dir(folder.toLocalFile());
                if (!dir.exists() || !dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                    break;
                QOTrashManager::sharedManager().trashURL(folder, nullptr);
            }
            undone = true;
            break;
        }
        case ZKActionToken::Rename: {
            const QList<QUrl> dest = urlsOf(r.value(QStringLiteral("key_destURLs"))),
                              orig = urlsOf(r.value(QStringLiteral("key_fileURLs")));
            if (!r.contains(QStringLiteral("key_commandID")) || dest.isEmpty() || dest.size() != orig.size())
                break;
            // Names are matched to the renamed items by position: for a.txt renamed to b.txt, dest
            // holds /d/b.txt and names holds a.txt.
            QStringList names;
            for (const QUrl &o : orig)
                names << QFileInfo(o.toLocalFile()).fileName();
            ZKFileActions::rename(ZKFileDesc::urlsToDescs(dest), names, nullptr);
            undone = true;
            break;
        }
        case ZKActionToken::MakeAlias:
        case ZKActionToken::MakeSymbolicLink:
        case ZKActionToken::Compress:
        case ZKActionToken::Expand: {
            const QList<QUrl> made = urlsOf(r.value(QStringLiteral("key_resultURLs")));
            // Compress and Expand results need only their result URLs; alias and link results must
            // also carry one of the two keys.
            const bool typed = token->type() == ZKActionToken::Compress || token->type() == ZKActionToken::Expand
                || r.contains(QStringLiteral("key_commandID")) || r.contains(QStringLiteral("key_aliasType"));
            if (!typed || made.isEmpty())
                break;
            QOTrashManager::sharedManager().trashURLs(made, nullptr);
            undone = true;
            break;
        }
        default: {
            const QList<QUrl> now = urlsOf(r.value(newKey)), old = urlsOf(r.value(oldKey));
            if (!r.contains(copyKey) || now.isEmpty())
                break;
            // The flag in the results separates copies from moves: copies are thrown away, while
            // moved items go back. Only the plain move pairs both URL lists and therefore needs
            // equal sizes.
            if (r.value(copyKey).toBool()) {
                QOTrashManager::sharedManager().trashURLs(now, nullptr);
                undone = true;
            } else if (token->type() == ZKActionToken::MoveToTrash) {
                // Back from the trash to where each item was (its record there says where).
                QOTrashManager::sharedManager().putBackURLs(now, nullptr);
                undone = true;
            } else if (now.size() == old.size()) {
                moveBack(now, old, nullptr);
                undone = true;
            }
            break;
        }
        }
    }
    if (!undone)
        QApplication::beep();
    return undone;
}

void ZKSharedUndoHandler::removeActionTokens(const QList<ZKActionTokenPtr> &tokens)
{
    for (const ZKActionTokenPtr &t : tokens)
        m_actionTokens.removeAll(t);
    // A single token is sent bare and several as a list, the two forms that
    // sharedUndoActionRemoved() tells apart by metatype.
    const QVariant value = tokens.size() == 1 ? QVariant::fromValue(tokens.first()) : QVariant::fromValue(tokens);
    ZKNotificationCenter::defaultCenter().post(ZKSharedUndoHandlerActionRemoved, this, {{kActionTokenKey, value}});
}

// ---- ZKBrowserUndoManager ----

ZKBrowserUndoManager::ZKBrowserUndoManager(QObject *parent) : ZKSharedUndoManager(parent)
{
    // Starts from the shared list as it stands, so a new pane can also undo earlier file actions;
    // from then on the two observers keep the copy in step.
    m_actionTokens = ZKSharedUndoHandler::sharedInstance().actionTokens();
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    center.addObserver(this, ZKSharedUndoHandlerActionAdded, nullptr, [this](const ZKNotification &n) { sharedUndoActionAdded(n); });
    center.addObserver(this, ZKSharedUndoHandlerActionRemoved, nullptr, [this](const ZKNotification &n) { sharedUndoActionRemoved(n); });
}

ZKBrowserUndoManager::~ZKBrowserUndoManager() = default;

void ZKBrowserUndoManager::sharedUndoActionAdded(const ZKNotification &n)
{
    if (ZKActionTokenPtr token = ZKActionTokenFromUserInfo(n.userInfo))
        m_actionTokens.append(token);
}

void ZKBrowserUndoManager::sharedUndoActionRemoved(const ZKNotification &n)
{
    const QVariant value = n.userInfo.value(kActionTokenKey);
    if (value.metaType() == QMetaType::fromType<ZKActionTokenPtr>())
        m_actionTokens.removeAll(value.value<ZKActionTokenPtr>());
    else if (value.metaType() == QMetaType::fromType<QList<ZKActionTokenPtr>>())
        for (const ZKActionTokenPtr &t : value.value<QList<ZKActionTokenPtr>>())
            m_actionTokens.removeAll(t);
}

bool ZKBrowserUndoManager::closeTabTokenIsAlive(const ZKActionTokenPtr &token)
{
    return !tabManagerOf(token).isNull();
}

void ZKBrowserUndoManager::dropDeadTokens()
{
    // A CloseTab token without results is kept: closeTabTokenIsAlive() would call it dead,
    // although it names no manager to test.
    m_actionTokens.removeIf([](const ZKActionTokenPtr &t) {
        return t->type() == ZKActionToken::CloseTab && t->resultDictionaries() && !t->resultDictionaries()->isEmpty()
            && !closeTabTokenIsAlive(t);
    });
}

void ZKBrowserUndoManager::registerUndoAction(const ZKActionTokenPtr &token)
{
    if (!token)
        return;
    m_actionTokens.append(token);
    // The step is registered under the tab manager when it still exists, so it can be removed by
    // that target, and under this object otherwise.
    QObject *target = tabManagerOf(token).data();
    registerUndo(target ? target : this, [this, token] { doUndo(token); });
    setActionName(token->undoName());
}

void ZKBrowserUndoManager::doUndo(const ZKActionTokenPtr &token)
{
    if (!token || !m_actionTokens.contains(token))
        return;
    // Removed before the tab is reopened, so a token works once, whether the undo step or the
    // closed-tabs list gets to it first.
    m_actionTokens.removeAll(token);
    if (!token->resultDictionaries() || token->resultDictionaries()->isEmpty())
        return;
    const QVariantMap result = token->resultDictionaries()->first();
    ZKTabbedBrowserViewMgr *manager = tabManagerOf(token).data();
    if (!manager)
        return;
    const ZKBrowserTabSpecPtr spec = result.value(ZKTabUndoActionTabSpec).value<ZKBrowserTabSpecPtr>();
    const qsizetype index = qsizetype(result.value(ZKTabUndoActionTabIndex).toULongLong());
    // With 3 tabs left, an old index of 5 appends, while 3 is still a valid insert position,
    // namely the end.
    manager->insertBrowser(index > manager->numberOfTabs() ? ZKTabbedBrowserViewMgr::kAppend : index, spec);
}

QList<ZKActionTokenPtr> ZKBrowserUndoManager::closeTabTokens() const
{
    const_cast<ZKBrowserUndoManager *>(this)->dropDeadTokens();
    QList<ZKActionTokenPtr> tokens;
    for (auto it = m_actionTokens.crbegin(); it != m_actionTokens.crend(); ++it)
        if ((*it)->type() == ZKActionToken::CloseTab)
            tokens.append(*it);
    return tokens;
}

ZKUndoManager *ZKBrowserUndoManager::activeManager() const
{
    // Dead closed-tab tokens must go before the comparison, or one at the end would hide the file
    // action below it. With shared [A] and pane [A, T], T is newest and the pane's manager
    // answers; once T is gone, both lists end in A and the shared one does.
    const_cast<ZKBrowserUndoManager *>(this)->dropDeadTokens();
    const ZKSharedUndoHandler &shared = ZKSharedUndoHandler::sharedInstance();
    if (!m_actionTokens.isEmpty() && !shared.actionTokens().isEmpty()
        && m_actionTokens.last() == shared.actionTokens().last())
        return shared.undoManager();
    return const_cast<ZKBrowserUndoManager *>(this);
}

ZKUndoManager *ZKBrowserUndoManager::windowUndoManager(QWidget *window, Browser *currentBrowser)
{
    // A null window gives a null focus widget, which fails all three casts, so the choice falls
    // through to the pane.
    QWidget *focus = window ? window->focusWidget() : nullptr;
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return nullptr;
    ZKBrowserUndoManager *pane = paneManagerOf(currentBrowser);
    return pane ? pane->activeManager() : nullptr;
}
