// The commands of a browser window's tabs and tab sets.

#include "ZKTabCommands.h"

#include "Browser.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "ZKBrowserSetManager.h"
#include "ZKBrowserTabSpec.h"
#include "ZKBrowserUndoManager.h"
#include "ZKFileBrowserDocument.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKRevealer.h"
#include "ZKTabSetManager.h"
#include "ZKTabbedBrowserViewMgr.h"

#include <QAction>

// Each command is registered under its name with the function that runs it and, where one is
// given, the rule that enables it. The functions ask the document for the active pane's tabs when
// they run instead of keeping a pointer, so a command acts on whichever pane is active at that
// moment.
ZKTabCommands::ZKTabCommands(ZKFileBrowserDocument *document) : m_document(document)
{
    const auto hasTabs = [this](QObject *) { return m_document->activeTabs() != nullptr; };
    // The last tab never closes and has no other to step to: with one tab those commands show disabled.
    const auto hasOtherTabs = [this](QObject *) { return m_document->activeTabs() && m_document->activeTabs()->numberOfTabs() > 1; };
    registerAction(QStringLiteral("createNewTab:"), [this](QObject *sender) { createNewTab(sender); }, hasTabs);
    // A command on the active pane's tabs; the item ones take the sender's tab (none: the selected tab).
    const auto onTabs = [this](void (ZKTabbedBrowserViewMgr::*step)()) {
        // Turns a method pointer into a handler, so next and previous share one body. The null
        // test stays although hasOtherTabs also makes it: the handler does not count on the rule
        // having been asked just before.
        return [this, step](QObject *) {
            if (ZKTabbedBrowserViewMgr *tabs = m_document->activeTabs())
                (tabs->*step)();
        };
    };
    const auto onItem = [this](void (ZKTabbedBrowserViewMgr::*close)(const ZKTabBarItemPtr &)) {
        return [this, close](QObject *sender) {
            if (ZKTabbedBrowserViewMgr *tabs = m_document->activeTabs())
                (tabs->*close)(ZKTabbedBrowserViewMgr::tabBarItemFromSender(sender));
        };
    };
    registerAction(QStringLiteral("closeTab:"), onItem(&ZKTabbedBrowserViewMgr::closeTabItem), hasOtherTabs);
    registerAction(QStringLiteral("closeOtherTabs:"), onItem(&ZKTabbedBrowserViewMgr::closeOtherTabsItem), hasOtherTabs);
    registerAction(QStringLiteral("selectNextTab:"), onTabs(&ZKTabbedBrowserViewMgr::selectNextTab), hasOtherTabs);
    registerAction(QStringLiteral("selectPreviousTab:"), onTabs(&ZKTabbedBrowserViewMgr::selectPreviousTab), hasOtherTabs);
    registerAction(
        QStringLiteral("openRecentTab:"),
        [this](QObject *sender) {
            // The item carries the token of the closed tab in its data. A sender that is not a
            // QAction, or one without such data, gives a null token, and the command then does
            // nothing.
            auto *action = qobject_cast<QAction *>(sender);
            const ZKActionTokenPtr token = action ? action->data().value<ZKActionTokenPtr>() : nullptr;
            QOBrowserViewController *pane = container() ? container()->activeBrowserViewController() : nullptr;
            // The token goes to the undo manager of the active pane. A pane whose manager is of
            // another class fails the cast and is passed over.
            if (auto *undo = pane ? qobject_cast<ZKBrowserUndoManager *>(pane->undoManager()) : nullptr; token && undo)
                undo->undoClosedTab(token);
        },
        hasTabs);
    registerAction(
        QStringLiteral("undo:"),
        [this](QObject *) {
            // The manager is looked up with the same window and browser here and in the rule
            // below, so the item is judged by the manager that the command will use.
            if (ZKUndoManager *manager = ZKBrowserUndoManager::windowUndoManager(window(), m_document->CBM_currentBrowser()))
                manager->undo();
        },
        [this](QObject *item) {
            return ZKUndoManager::validateUndoItem(qobject_cast<QAction *>(item),
                                                   ZKBrowserUndoManager::windowUndoManager(window(), m_document->CBM_currentBrowser()));
        });
    // Nothing here is redone.
    registerAction(QStringLiteral("redo:"), [](QObject *) {}, [](QObject *) { return false; });
    registerAction(QStringLiteral("changeTabOptions:"), [this](QObject *sender) { changeTabOptions(sender); }, [this](QObject *item) {
        auto *menuItem = qobject_cast<QAction *>(item);
        const qint64 tag = menuItem ? ZKMenuItemTag(menuItem) : 0;
        // The list can include this window's own document, which combineWindows passes over, so
        // there must be at least two.
        if (tag == kZKCombineWindowsTag)
            return ZKRevealer::browserDocuments().size() > 1;
        // Only a real menu item can get here: a sender that is no QAction has tag 0, so menuItem
        // is not null when it is passed on.
        if (tag >= 2 && tag <= 4)
            return validateTabSetOptions(menuItem);
        return true;
    });
    // The sender of this one is the question itself, not a menu item: the handler writes its
    // answer into it.
    registerAction(QString::fromLatin1(ZKCloseTabQuery::kAction), [this](QObject *sender) { supportsCloseTabMenuItemMessage(sender); });
    registerSetActions();
}

ZKTabCommands::~ZKTabCommands() = default;

// Read from the document at each use. It can be null, which supportsCloseTabMenuItemMessage checks
// before it asks whether the window is active.
QOBrowserWindow *ZKTabCommands::window() const
{
    return m_document->browserWindow();
}

QOBrowserContainerViewController *ZKTabCommands::container() const
{
    return m_document->container();
}

// These two go to the shared ZKBrowserSetManager and do not depend on the active pane having tabs.
// Saving has no rule of its own; editing is enabled while at least one browser set exists.
void ZKTabCommands::registerSetActions()
{
    registerAction(QStringLiteral("saveFileWindowSet:"),
                   [this](QObject *) { ZKBrowserSetManager::sharedInstance().createBrowserSetWithWindow(window(), m_document); });
    registerAction(QStringLiteral("editFileWindowSet:"),
                   [this](QObject *) { ZKBrowserSetManager::sharedInstance().editBrowserSetWithWindow(window()); },
                   [](QObject *) { return !ZKBrowserSetManager::sharedInstance().browserSets().isEmpty(); });
}

// Asks the rule again before acting, so a direct call is held to the same conditions as a menu
// item. The branches below rely on it: the container exists and, for tag 4, the sender is a
// QAction whose index names a set. With three sets, an index of 7 ends here.
void ZKTabCommands::changeTabOptionsSets(int tag, QObject *sender)
{
    if (!validateTabOptionsSets(tag, sender))
        return;
    ZKTabSetManager &sets = ZKTabSetManager::sharedManager();
    if (tag == 2) {
        // Only opens the name prompt. The set is taken from the container later, when the prompt
        // is answered.
        sets.newTabSet(window(), container());
    } else if (tag == 3) {
        sets.editTabSets(window());
    } else if (tag == 4) {
        // Used without a null test because validateTabOptionsSets has already refused tag 4 for a
        // sender that is not a QAction.
        auto *action = qobject_cast<QAction *>(sender);
        if (const ZKTabSetPtr set = sets.tabSetAtIndex(action->data().toLongLong()))
            container()->setTabSet(set);
    }
}

bool ZKTabCommands::validateTabOptionsSets(int tag, QObject *sender) const
{
    // Comes before the tags are told apart, since saving, editing and opening all need a pane with
    // tabs.
    if (!container() || !m_document->activeTabs())
        return false;
    if (tag == 2)
        return true;
    if (tag == 3)
        return !ZKTabSetManager::sharedManager().tabSets().isEmpty();
    auto *action = qobject_cast<QAction *>(sender);
    // canConvert keeps an item without an index apart from one with index 0: toLongLong() gives 0
    // for data it cannot convert, which would pick the first set.
    if (tag == 4 && action && action->data().canConvert<qlonglong>())
        return ZKTabSetManager::sharedManager().tabSetAtIndex(action->data().toLongLong()) != nullptr;
    return false;
}

// Opens the sender's folder (a menu item's or the list's middle click) in a new tab of the active
// pane; without one, a default tab.
void ZKTabCommands::createNewTab(QObject *sender)
{
    ZKTabbedBrowserViewMgr *tabs = m_document->activeTabs();
    if (!tabs)
        return;
    auto *action = qobject_cast<QAction *>(sender);
    ZKFileDescPtr folder = action ? action->data().value<ZKFileDescPtr>() : nullptr;
    // A file stands for the folder that holds it: an item carrying /Docs/a.txt opens /Docs. The
    // folder is tested again below, so a missing parent falls back to the default tab.
    if (folder && !folder->isDirectory())
        folder = folder->parentDesc();
    if (folder && !folder->path().isEmpty())
        tabs->addBrowser(ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(folder), 0, {}));
    else
        tabs->addBrowser();
}

bool ZKTabCommands::validateTabSetOptions(QAction *item) const
{
    return validateTabOptionsSets(int(ZKMenuItemTag(item)), item);
}

void ZKTabCommands::changeTabOptions(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item)
        return;
    switch (ZKMenuItemTag(item)) {
    case kZKNewTabOptionsTag:
        // Passes no sender, so the item's own data cannot choose a folder and the tab is a default
        // one.
        createNewTab(nullptr);
        break;
    case 2:
    case 3:
    case 4:
        changeTabOptionsSets(int(ZKMenuItemTag(item)), item);
        break;
    case kZKCombineWindowsTag:
        combineWindows();
        break;
    default:
        break;
    }
}

// Works in three passes: collect the tab models of the other windows, close those windows, then
// add the tabs here. The models must be taken first, while the panes they describe still exist.
// For example, two tabs here and another window with panes of three and one make four models, and
// six tabs at the end.
void ZKTabCommands::combineWindows()
{
    ZKTabbedBrowserViewMgr *tabs = m_document->activeTabs();
    if (!tabs)
        return;
    QList<ZKBrowserTabModelPtr> models;
    QList<ZKFileBrowserDocument *> others;
    for (ZKBrowserWindowDocumentKind *kind : ZKRevealer::browserDocuments()) {
        // The list holds documents by their base type. One that is not a ZKFileBrowserDocument, or
        // has no container, gives no tabs and stays open.
        auto *other = dynamic_cast<ZKFileBrowserDocument *>(kind);
        if (!other || other == m_document || !other->container())
            continue;
        // Every shown pane's tabs, the active pane's first: the other pane's tabs are not lost.
        QOBrowserContainerViewController *c = other->container();
        // The active pane is also the left or the right one, so the contains() test below keeps
        // its tabs from being collected twice. It may be null, which the loop over the panes
        // allows for.
        QList<QOBrowserViewController *> panes{c->activeBrowserViewController()};
        if (c->showsTwoPanes())
            for (QOBrowserViewController *pane : {c->leftBrowserViewController(), c->rightBrowserViewController()})
                if (pane && !panes.contains(pane))
                    panes.append(pane);
        for (QOBrowserViewController *pane : panes)
            if (ZKTabbedBrowserViewMgr *paneTabs = pane ? pane->tabbedBrowserViewMgr() : nullptr)
                models += paneTabs->browserTabModels(nullptr);
        // Noted for closing after the loop, so no document goes away while the list of documents
        // is being walked.
        others.append(other);
    }
    // Closed without asking about their tabs: the tabs move, none is lost.
    for (ZKFileBrowserDocument *other : others)
        other->close();
    // The tabs go to the pane that was active when the command began, because tabs was read before
    // any window closed.
    for (const ZKBrowserTabModelPtr &model : std::as_const(models))
        tabs->addBrowser(ZKBrowserTabSpec::spec(model));
}

// The answer is written into the query. A window that is not the active one leaves it untouched,
// so with several windows open an inactive one cannot overwrite the count.
void ZKTabCommands::supportsCloseTabMenuItemMessage(QObject *sender)
{
    auto *query = dynamic_cast<ZKCloseTabQuery *>(sender);
    if (!query || !window() || !window()->isActiveWindow())
        return;
    if (container())
        query->setNumTabs(container()->numberOfTabs());
}
