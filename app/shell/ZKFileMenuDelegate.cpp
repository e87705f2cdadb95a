/*
 * Keeps the shortcuts of the File menu's closing items in step with the number of tabs in front.
 * The constructor finds the items, adds Quick Look and connects the events that can change the
 * count to menuNeedsUpdate(). That method sends a query up the responder chain and picks
 * setupMenu() or normalizeMenu(), both of which start from clearKeys(). Which layout is in force
 * is not stored anywhere: it is read from whether Close Tab has a key.
 */
#include "ZKFileMenuDelegate.h"

#include "ZKMainMenu.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>

namespace {
const QString kTabBarModified = QStringLiteral("ZKTabBarModifiedNotification");

QMenu *menuHolding(ZKMainMenu &mainMenu, QAction *item)
{
    for (QMenu *menu : mainMenu.menus())
        if (menu->actions().contains(item))
            return menu;
    return nullptr;
}

// Key_unknown stands for no key and becomes an empty sequence, which takes the shortcut away. A
// null item, for a command the menu lacks, is passed over.
void setKey(QAction *item, QKeyCombination key, bool alternate)
{
    if (!item)
        return;
    if (ZKMenuExtensions::isAlternate(item) != alternate)
        ZKMenuExtensions::setAlternate(item, alternate, Qt::AltModifier);
    ZKMenuExtensions::setKeyEquivalent(item, key.key() == Qt::Key_unknown ? QKeySequence() : QKeySequence(key));
}

constexpr QKeyCombination kNoKey(Qt::Key_unknown);
} // namespace

ZKFileMenuDelegate *ZKFileMenuDelegate::install(ZKMainMenu &mainMenu)
{
    static ZKFileMenuDelegate *delegate = new ZKFileMenuDelegate(mainMenu);
    return delegate;
}

ZKFileMenuDelegate::ZKFileMenuDelegate(ZKMainMenu &mainMenu, QObject *parent) : QObject(parent)
{
    QAction *close = mainMenu.itemWithAction(QStringLiteral("performClose:"));
    m_fileMenu = close ? menuHolding(mainMenu, close) : nullptr;
    if (!m_fileMenu)
        return;
    m_close = close;
    m_closeAll = ZKMainMenu::itemWithAction(m_fileMenu, QStringLiteral("closeAllAction:"));
    m_closeTab = ZKMainMenu::itemWithAction(m_fileMenu, QStringLiteral("closeTab:"));
    m_closeOtherTabs = ZKMainMenu::itemWithAction(m_fileMenu, QStringLiteral("closeOtherTabs:"));

    // Quick Look after the summary-info item, else first.
    m_quickLook = new QAction(QObject::tr("Quick Look"), m_fileMenu);
    ZKSetMenuItemAction(m_quickLook, QStringLiteral("quickLookAction:"));
    ZKMenuExtensions::setKeyEquivalent(m_quickLook, QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(m_quickLook, &QAction::triggered, m_quickLook, [item = m_quickLook.data()] { ZKMenuExtensions::performKeyEquivalent(item); });
    QAction *before = nullptr;
    const QList<QAction *> items = m_fileMenu->actions();
    if (QAction *summary = ZKMainMenu::itemWithAction(m_fileMenu, QStringLiteral("showGetSummaryInfoPanelAction:"))) {
        // A null "before" makes insertAction() append: with the summary item last of five, "at" is
        // 5 and Quick Look goes to the end.
        const qsizetype at = items.indexOf(summary) + 1;
        before = at < items.size() ? items[at] : nullptr;
    } else {
        before = items.value(0);
    }
    m_fileMenu->insertAction(before, m_quickLook);

    connect(m_fileMenu, &QMenu::aboutToShow, this, &ZKFileMenuDelegate::menuNeedsUpdate);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { menuNeedsUpdate(); });
    // The focus moving to the other pane changes the active pane, and its number of tabs with it
    // (asked once the window has followed the focus).
    connect(qApp, &QApplication::focusChanged, this, [this] { menuNeedsUpdate(); }, Qt::QueuedConnection);
    ZKNotificationCenter::defaultCenter().addObserver(this, kTabBarModified, nullptr, [this](const ZKNotification &) { menuNeedsUpdate(); });
    menuNeedsUpdate();
}

void ZKFileMenuDelegate::menuNeedsUpdate()
{
    if (!m_fileMenu)
        return;
    ZKCloseTabQuery query;
    QWidget *window = QApplication::activeWindow();
    // The query starts at the focused widget so that the pane with the focus can answer first; the
    // window itself is the fallback when nothing in it has the focus.
    QWidget *start = window ? (window->focusWidget() ? window->focusWidget() : window) : nullptr;
    if (start)
        ZKResponderChain::tryToPerform(QString::fromLatin1(ZKCloseTabQuery::kAction), &query, start);
    // Close Tab has a key only in the layout for several tabs, so its key tells which layout is
    // set and spares reassigning the shortcuts at every focus change.
    const bool tabKeyed = m_closeTab && !ZKMenuExtensions::keyEquivalent(m_closeTab).isEmpty();
    if (query.hasNumTabs() && query.numTabs() > 1) {
        if (!tabKeyed)
            setupMenu();
    } else if (query.hasNumTabs()) {
        if (tabKeyed)
            normalizeMenu();
    } else {
        // Nobody answered, so the plain layout is applied without looking at the present one.
        normalizeMenu();
    }
    // The layouts reset the alternate flags, so an open menu has to work out again which item of
    // each pair to show, by the modifiers held at this moment.
    if (m_fileMenu->isVisible())
        ZKMenuExtensions::applyModifiers(m_fileMenu, QGuiApplication::queryKeyboardModifiers());
}

void ZKFileMenuDelegate::clearKeys()
{
    for (QAction *item : {m_close.data(), m_closeAll.data(), m_closeTab.data(), m_closeOtherTabs.data()})
        setKey(item, kNoKey, false);
}

void ZKFileMenuDelegate::setupMenu()
{
    // All four keys go first: otherwise Close and Close Tab would both hold Ctrl+W for a moment,
    // and Qt treats a shortcut held twice as ambiguous.
    clearKeys();
    setKey(m_close, Qt::CTRL | Qt::SHIFT | Qt::Key_W, false);
    setKey(m_closeAll, Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_W, true);
    setKey(m_closeTab, Qt::CTRL | Qt::Key_W, false);
    setKey(m_closeOtherTabs, Qt::CTRL | Qt::ALT | Qt::Key_W, true);
}

void ZKFileMenuDelegate::normalizeMenu()
{
    clearKeys();
    setKey(m_close, Qt::CTRL | Qt::Key_W, false);
    setKey(m_closeAll, Qt::CTRL | Qt::ALT | Qt::Key_W, true);
    setKey(m_closeTab, kNoKey, false);
    setKey(m_closeOtherTabs, kNoKey, true);
}
