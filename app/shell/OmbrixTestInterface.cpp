#include "OmbrixTestInterface.h"

#include "Browser.h"
#include "OmbrixBusAccess.h"
#include "ZKFileBrowserDocument.h"
#include "ZKMainMenu.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKRevealer.h"
#include "ZKSizeBrowserColumns.h"
#include "ZKSizeBrowserController.h"
#include "ZKSizeBrowserModel.h"
#include "ZKToolbar.h"
#include "ZKToolbarItem.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKTrashView.h"
#include "ZKTrashWindow.h"
#include "ZKTrashWindowController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

namespace {
QJsonArray rectValue(const QRect &r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

QRect globalRect(const QWidget *w, const QRect &local)
{
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

QRect globalRect(const QWidget *w)
{
    return globalRect(w, w->rect());
}

quint64 windowId(const QWidget *w)
{
    return w->internalWinId() ? quint64(w->internalWinId()) : quint64(quintptr(w));
}

// The shown top-level window or pop-up with that id, or null.
QWidget *shownTopLevel(quint64 id)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && windowId(w) == id)
            return w;
    return nullptr;
}

// A menu's text without the "&" of its mnemonic and the key shown after a tab.
QString plainText(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QList<QMenu *> openMenus()
{
    QList<QMenu *> menus;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
            menus << menu;
    return menus;
}

// The active window when it is a browser window, else the front browser window.
QWidget *frontBrowserWindow()
{
    const QList<QWidget *> windows = ZKRevealer::browserWindows(true);
    if (QWidget *active = QApplication::activeWindow(); active && windows.contains(active))
        return active;
    return windows.isEmpty() ? nullptr : windows.first();
}

QJsonObject menuItem(const QMenu *menu, QAction *a)
{
    return QJsonObject{
        {QStringLiteral("title"), plainText(a->text())},
        {QStringLiteral("action"), ZKMenuItemAction(a)},
        {QStringLiteral("tag"), qint64(ZKMenuItemTag(a))},
        {QStringLiteral("enabled"), a->isEnabled()},
        {QStringLiteral("checkable"), a->isCheckable()},
        {QStringLiteral("checked"), a->isChecked()},
        {QStringLiteral("separator"), a->isSeparator()},
        {QStringLiteral("visible"), a->isVisible()},
        {QStringLiteral("submenu"), a->menu() != nullptr},
        {QStringLiteral("shortcut"), a->shortcut().toString(QKeySequence::PortableText)},
        {QStringLiteral("rect"), rectValue(a->isVisible() ? globalRect(menu, menu->actionGeometry(a)) : QRect())},
    };
}

QJsonArray menuBarValue()
{
    QJsonArray out;
    QWidget *window = frontBrowserWindow();
    QMenuBar *bar = window ? window->findChild<QMenuBar *>() : nullptr;
    if (!bar || !bar->isVisible())
        return out;
    for (QAction *a : bar->actions())
        if (a->isVisible() && a->menu())
            out << QJsonObject{{QStringLiteral("title"), plainText(a->text())},
                               {QStringLiteral("rect"), rectValue(globalRect(bar, bar->actionGeometry(a)))}};
    return out;
}

QJsonArray menusValue()
{
    QJsonArray out;
    for (QMenu *menu : openMenus()) {
        QJsonArray items;
        for (QAction *a : menu->actions())
            items << menuItem(menu, a);
        out << QJsonObject{{QStringLiteral("title"), plainText(menu->title())},
                           {QStringLiteral("rect"), rectValue(globalRect(menu))},
                           {QStringLiteral("active"), QApplication::activePopupWidget() == menu},
                           {QStringLiteral("items"), items}};
    }
    return out;
}

QJsonArray toolbarValue()
{
    QJsonArray out;
    QWidget *window = frontBrowserWindow();
    ZKToolbar *toolbar = window ? window->findChild<ZKToolbar *>() : nullptr;
    if (!toolbar)
        return out;
    for (QAction *placed : toolbar->actions()) {
        const QString identifier = placed->property(kZKToolbarItemIdentifierProperty).toString();
        if (identifier.isEmpty() || ZKToolbar::isStandardIdentifier(identifier))
            continue;
        ZKToolbarItem *item = toolbar->itemWithIdentifier(identifier);
        QWidget *w = toolbar->widgetForAction(placed);
        const bool visible = toolbar->isVisible() && w && w->isVisible();
        out << QJsonObject{
            {QStringLiteral("identifier"), identifier},
            {QStringLiteral("label"), item ? item->label() : placed->text()},
            {QStringLiteral("action"), item ? item->action() : ZKMenuItemAction(placed)},
            {QStringLiteral("enabled"), placed->isEnabled() && (!item || item->isEnabled()) && (!w || w->isEnabled())},
            {QStringLiteral("visible"), visible},
            {QStringLiteral("widget"), w ? QString::fromLatin1(w->metaObject()->className()) : QString()},
            {QStringLiteral("rect"), rectValue(visible ? globalRect(w) : QRect())},
        };
    }
    return out;
}

QJsonArray windowsValue()
{
    QJsonArray out;
    const QList<QWidget *> browsers = ZKRevealer::browserWindows(false);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QMenu *>(w) || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
            continue;
        out << QJsonObject{
            {QStringLiteral("id"), QString::number(windowId(w))},
            {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
            {QStringLiteral("title"), w->windowTitle()},
            {QStringLiteral("rect"), rectValue(w->frameGeometry())},
            {QStringLiteral("modal"), w->isModal()},
            {QStringLiteral("active"), w->isActiveWindow()},
            {QStringLiteral("minimized"), w->isMinimized()},
            {QStringLiteral("browser"), browsers.contains(w)},
        };
    }
    return out;
}

// The open pop-ups other than menus (a toolbar button's popover): shown, though no window.
QJsonArray popupsValue()
{
    QJsonArray out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QMenu *>(w) || w->windowType() != Qt::Popup)
            continue;
        out << QJsonObject{
            {QStringLiteral("id"), QString::number(windowId(w))},
            {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
            {QStringLiteral("rect"), rectValue(w->frameGeometry())},
        };
    }
    return out;
}

QJsonObject focusValue()
{
    QWidget *window = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    QJsonObject out{{QStringLiteral("window"), window ? QString::number(windowId(window)) : QString()}};
    if (focus) {
        out.insert(QStringLiteral("widget"), QString::fromLatin1(focus->metaObject()->className()));
        out.insert(QStringLiteral("rect"), rectValue(globalRect(focus)));
    }
    return out;
}

QJsonObject browserValue()
{
    Browser *browser = ZKRevealer::activeBrowser(true);
    if (!browser)
        return {};
    QJsonObject out;
    if (QWidget *view = browser->containingView(); view && view->isVisible()) {
        out.insert(QStringLiteral("view"), QString::fromLatin1(view->metaObject()->className()));
        out.insert(QStringLiteral("rect"), rectValue(globalRect(view)));
    }
    QWidget *responder = browser->responderView();
    QWidget *focus = QApplication::focusWidget();
    out.insert(QStringLiteral("focused"), responder && focus && (focus == responder || responder->isAncestorOf(focus)));
    if (const ZKFileDescPtr folder = browser->containingDirectory())
        out.insert(QStringLiteral("folder"), folder->path());
    const ZKFileDescList selected = browser->selectedDescs(false);
    out.insert(QStringLiteral("selected"), selected.size());
    // A pane sliding open or shut holds the pane commands back until it has settled.
    QWidget *window = browser->containingView() ? browser->containingView()->window() : nullptr;
    if (auto *document = dynamic_cast<ZKFileBrowserDocument *>(window ? ZKRevealer::documentWithWindow(window) : nullptr))
        if (const ZKBrowserOptionsModelPtr options = document->browserOptions())
            out.insert(QStringLiteral("paneSliding"), !options->allowsDualBrowser());
    if (!selected.isEmpty()) {
        QRect icon;
        const QRect frame = browser->screenRectForItemWithDesc(selected.first(), &icon);
        out.insert(QStringLiteral("selectionRect"), rectValue(icon.isEmpty() ? frame : icon));
    }
    return out;
}

// The item with the action (and tag, when not 0) in the menus or their submenus.
QAction *findItem(const QList<QMenu *> &menus, const QString &action, qint64 tag)
{
    for (QMenu *menu : menus)
        for (QAction *a : menu->actions()) {
            if (ZKMenuItemAction(a) == action && (tag == 0 || ZKMenuItemTag(a) == tag))
                return a;
            if (a->menu())
                if (QAction *found = findItem({a->menu()}, action, tag))
                    return found;
        }
    return nullptr;
}
} // namespace

bool OmbrixTestInterface::installIfAsked(QDBusConnection bus, QObject *applicationObject)
{
    if (qEnvironmentVariableIntValue(kOmbrixTestInterfaceVariable) != 1 || !bus.isConnected() || !applicationObject)
        return false;
    new OmbrixTestInterface(bus, applicationObject);
    return true;
}

OmbrixTestInterface::OmbrixTestInterface(QDBusConnection bus, QObject *applicationObject)
    : QDBusAbstractAdaptor(applicationObject), m_bus(std::move(bus))
{
}

namespace {
// The trash can on the screen as a person sees it; empty while it is hidden.
QJsonObject trashCanValue()
{
    const ZKTrashWindow *window = ZKTrashWindowController::sharedInstance().window();
    if (!window || !window->isVisible())
        return {};
    const ZKTrashView *view = window->view();
    auto global = [view](const QRectF &r) { return rectValue(r.isEmpty() ? QRect() : globalRect(view, r.toAlignedRect())); };
    return QJsonObject{
        {QStringLiteral("id"), QString::number(windowId(window))},
        {QStringLiteral("rect"), rectValue(window->geometry())},
        {QStringLiteral("iconSize"), view->iconSize()},
        {QStringLiteral("floating"), window->isFloating()},
        {QStringLiteral("translucent"), window->isTranslucent()},
        {QStringLiteral("canRect"), global(view->canRect())},
        {QStringLiteral("count"), qint64(view->badgeCount())},
        {QStringLiteral("badgeCharacters"), view->badgeCount() > 0 ? ZKTrashView::badgeCharacters(view->badgeCount()) : 0},
        {QStringLiteral("badgeRect"), global(view->badgeRect())},
        {QStringLiteral("highlighted"), view->isHighlighted()},
        {QStringLiteral("eject"), view->showsEject()},
    };
}
} // namespace

// The size browser windows: their toolbar items and the rows of their columns as shown.
QJsonArray sizeBrowsersValue()
{
    QJsonArray out;
    for (ZKSizeBrowserController *c : ZKSizeBrowserController::openBrowsers()) {
        QJsonArray toolbar;
        for (QToolBar *bar : c->findChildren<QToolBar *>())
            for (QAction *a : bar->actions())
                if (QWidget *button = bar->widgetForAction(a))
                    toolbar << QJsonObject{{QStringLiteral("identifier"), a->data().toString()},
                                           {QStringLiteral("enabled"), a->isEnabled()},
                                           {QStringLiteral("rect"), rectValue(globalRect(button))}};
        QJsonArray columns;
        for (const ZKSizeBrowserColumn *column : c->columns()->columns()) {
            QJsonArray rows;
            for (size_t i = 0; i < column->rows().size(); ++i) {
                const ZKSizeNode *n = column->rows()[i];
                rows << QJsonObject{{QStringLiteral("name"), n->name()},
                                    {QStringLiteral("size"), ZKSizeBrowserModel::sizeText(n)},
                                    {QStringLiteral("calculating"), n->isCalculating()},
                                    {QStringLiteral("selected"), n == column->selectedNode()},
                                    {QStringLiteral("rect"), rectValue(globalRect(column->viewport(), column->rowRect(i)))}};
            }
            columns << rows;
        }
        out << QJsonObject{{QStringLiteral("id"), QString::number(windowId(c))},
                           {QStringLiteral("title"), c->windowTitle()},
                           {QStringLiteral("done"), c->isWalkDone()},
                           {QStringLiteral("toolbar"), toolbar},
                           {QStringLiteral("columns"), columns}};
    }
    return out;
}

QJsonObject OmbrixTestInterface::state()
{
    return QJsonObject{
        {QStringLiteral("menuBar"), menuBarValue()}, {QStringLiteral("menus"), menusValue()},
        {QStringLiteral("toolbar"), toolbarValue()}, {QStringLiteral("windows"), windowsValue()},
        {QStringLiteral("popups"), popupsValue()},
        {QStringLiteral("focus"), focusValue()},     {QStringLiteral("browser"), browserValue()},
        {QStringLiteral("trashCan"), trashCanValue()},
        {QStringLiteral("sizeBrowsers"), sizeBrowsersValue()},
    };
}

bool OmbrixTestInterface::perform(const QString &action, qint64 tag)
{
    if (action.isEmpty())
        return false;
    QList<QMenu *> menus = openMenus();
    if (QMenu *active = qobject_cast<QMenu *>(QApplication::activePopupWidget()); active && menus.removeOne(active))
        menus.prepend(active);
    // The item a key equivalent would reach: in the open menus, the one taking input first, else
    // in the main menu.
    QAction *item = findItem(menus, action, tag);
    if (!item)
        item = findItem(ZKMainMenu::sharedInstance().menus(), action, tag);
    return item && ZKMenuExtensions::performKeyEquivalent(item);
}

bool OmbrixTestInterface::closeWindow(quint64 id)
{
    QWidget *w = shownTopLevel(id);
    if (!w)
        return false;
    if (auto *dialog = qobject_cast<QDialog *>(w))
        dialog->reject();
    else
        w->close();
    return true;
}

QString OmbrixTestInterface::State(const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return {};
    return QString::fromUtf8(QJsonDocument(state()).toJson(QJsonDocument::Compact));
}

bool OmbrixTestInterface::Perform(const QString &action, int tag, const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return false;
    // A command may open a dialog with an event loop of its own: the answer waits for it, and
    // the caller's other calls are served meanwhile.
    message.setDelayedReply(true);
    QDBusConnection bus = m_bus;
    QTimer::singleShot(0, this, [bus, message, action, tag]() mutable {
        const bool acted = perform(action, tag);
        bus.send(message.createReply(acted));
    });
    return false;
}

bool OmbrixTestInterface::CloseWindow(qulonglong id, const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return false;
    // Rejecting a dialog may end an event loop that runs under this call: after the answer.
    const bool found = shownTopLevel(id) != nullptr;
    if (found)
        QTimer::singleShot(0, this, [id] { closeWindow(id); });
    return found;
}
