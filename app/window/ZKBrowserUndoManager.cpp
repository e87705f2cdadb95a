#include "ZKBrowserUndoManager.h"

#include "Browser.h"
#include "ZKNotificationCenter.h"
#include "ZKRevealer.h"
#include "ZKTabbedBrowserViewMgr.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {
ZKBrowserUndoManager *paneManagerOf(Browser *browser)
{
    return browser ? qobject_cast<ZKBrowserUndoManager *>(browser->undoManager()) : nullptr;
}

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

QList<ZKActionTokenPtr> ZKSharedUndoManager::closeTabTokens() const
{
    ZKBrowserUndoManager *pane = paneManagerOf(ZKRevealer::activeBrowser(false));
    return pane ? pane->closeTabTokens() : QList<ZKActionTokenPtr>{};
}

// ---- ZKSharedUndoHandler ----

ZKSharedUndoHandler &ZKSharedUndoHandler::sharedInstance()
{
    static ZKSharedUndoHandler *handler = new ZKSharedUndoHandler;
    return *handler;
}

ZKSharedUndoHandler::ZKSharedUndoHandler() : m_undoManager(std::make_unique<ZKSharedUndoManager>()) {}

void ZKSharedUndoHandler::addActionToken(const ZKActionTokenPtr &token)
{
    if (!token)
        return;
    m_actionTokens.append(token);
    ZKNotificationCenter::defaultCenter().post(ZKSharedUndoHandlerActionAdded, this,
                                               {{kActionTokenKey, QVariant::fromValue(token)}});
}

void ZKSharedUndoHandler::removeActionTokens(const QList<ZKActionTokenPtr> &tokens)
{
    for (const ZKActionTokenPtr &t : tokens)
        m_actionTokens.removeAll(t);
    const QVariant value = tokens.size() == 1 ? QVariant::fromValue(tokens.first()) : QVariant::fromValue(tokens);
    ZKNotificationCenter::defaultCenter().post(ZKSharedUndoHandlerActionRemoved, this, {{kActionTokenKey, value}});
}

// ---- ZKBrowserUndoManager ----

ZKBrowserUndoManager::ZKBrowserUndoManager(QObject *parent) : ZKSharedUndoManager(parent)
{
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
    QObject *target = tabManagerOf(token).data();
    registerUndo(target ? target : this, [this, token] { doUndo(token); });
    setActionName(token->undoName());
}

void ZKBrowserUndoManager::doUndo(const ZKActionTokenPtr &token)
{
    if (!token || !m_actionTokens.contains(token))
        return;
    m_actionTokens.removeAll(token);
    if (!token->resultDictionaries() || token->resultDictionaries()->isEmpty())
        return;
    const QVariantMap result = token->resultDictionaries()->first();
    ZKTabbedBrowserViewMgr *manager = tabManagerOf(token).data();
    if (!manager)
        return;
    const ZKBrowserTabSpecPtr spec = result.value(ZKTabUndoActionTabSpec).value<ZKBrowserTabSpecPtr>();
    const qsizetype index = qsizetype(result.value(ZKTabUndoActionTabIndex).toULongLong());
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
    const_cast<ZKBrowserUndoManager *>(this)->dropDeadTokens();
    const ZKSharedUndoHandler &shared = ZKSharedUndoHandler::sharedInstance();
    if (!m_actionTokens.isEmpty() && !shared.actionTokens().isEmpty()
        && m_actionTokens.last() == shared.actionTokens().last())
        return shared.undoManager();
    return const_cast<ZKBrowserUndoManager *>(this);
}

ZKUndoManager *ZKBrowserUndoManager::windowUndoManager(QWidget *window, Browser *currentBrowser)
{
    QWidget *focus = window ? window->focusWidget() : nullptr;
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return nullptr;
    ZKBrowserUndoManager *pane = paneManagerOf(currentBrowser);
    return pane ? pane->activeManager() : nullptr;
}
