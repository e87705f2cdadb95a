/*
 * Reports what the application shows on the screen as one JSON object, and lets a D-Bus caller act
 * on it. State gathers the value functions below, which read the live widgets and give rectangles
 * in screen coordinates together with window ids. Perform triggers a menu command found by action
 * and tag, CloseWindow takes one of those ids, and two further methods open a find results window
 * and announce a nearby receiver. Each bus method asks OmbrixBusAccess::allowSender before
 * anything else; the lower-case functions do the work without that check. The code touches widgets
 * directly, so it has to run on the GUI thread.
 */
#include "OmbrixTestInterface.h"

#include "Browser.h"
#include "OmbrixBusAccess.h"
#include "QOBarSlot.h"
#include "QOBrowserViewController.h"
#include "OmbrixFindResultsWindow.h"
#include "QOModulePluginWrapper.h"
#include "QOModuleViewController.h"
#include "QOModulesShelfController.h"
#include "ZKFileBrowserDocument.h"
#include "ZKMainMenu.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKRevealer.h"
#include "ZKShelvesController.h"
#include "ZKSizeBrowserColumns.h"
#include "ZKSizeBrowserController.h"
#include "ZKSizeBrowserModel.h"
#include "ZKToolbar.h"
#include "ZKToolbarItem.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKDocumentController.h"
#include "ZKTextDocumentWindow.h"
#include "ZKTextDocumentToolbar.h"
#include "ZKTextEditorView.h"
#include "ZKZoomScrollView.h"
#include "ZKDesktopManager.h"
#include "ZKFindOutlineView.h"
#include "ZKIconFindResultsView.h"
#include "ZKOutlineFindResultsView.h"
#include "ZKDesktopView.h"
#include "ZKDesktopWindow.h"
#include "ZKTrashView.h"
#include "ZKTrashWindow.h"
#include "ZKTrashWindowController.h"

#include <QApplication>
#include <algorithm>
#include <QDBusConnection>
#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QJsonArray>
#include <QTreeView>
#include <QJsonDocument>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

namespace {
// The order is x, y, width, height. A null QRect gives [0,0,0,0], which several functions below
// use for something that exists but is not shown.
QJsonArray rectValue(const QRect &r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// Maps the corner and carries the size over unchanged. With a widget whose origin is at (100,200)
// on the screen, a local rectangle (5,5,20,10) becomes (105,205,20,10). Items of a scrolling view
// have their rectangles in the viewport's coordinates, so for them the viewport has to be passed,
// not the view.
QRect globalRect(const QWidget *w, const QRect &local)
{
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

QRect globalRect(const QWidget *w)
{
    return globalRect(w, w->rect());
}

// internalWinId answers 0 for a widget without a native window, where winId would create one as a
// side effect of asking. The widget's address then serves as the id. An id is therefore good only
// while the window lives, and it changes if the widget gets its native window later.
quint64 windowId(const QWidget *w)
{
    return w->internalWinId() ? quint64(w->internalWinId()) : quint64(quintptr(w));
}

// The shown top-level window or pop-up with that id, or null.
QWidget *shownTopLevel(quint64 id)
{
    // A hidden window is passed over even when its id matches. The pointer belongs to the
    // application, so look it up again after returning to the event loop instead of keeping it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && windowId(w) == id)
            return w;
    return nullptr;
}

// A menu's text without the "&" of its mnemonic and the key shown after a tab.
QString plainText(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    // A doubled ampersand stands for a literal one, so it is parked as a control character while
    // the single ones are removed, then put back. "Cut && &Paste" with a tab and "Ctrl+V" behind
    // it becomes "Cut & Paste". Removing the ampersands first would lose the literal one.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Open submenus are top-level widgets too, so they appear here beside the menu they came from. Qt
// promises no order for the list; perform moves the menu taking input to the front itself.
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
    // When a dialog or another kind of window is active, it is not in the list and the answer
    // falls to the list's first window.
    if (QWidget *active = QApplication::activeWindow(); active && windows.contains(active))
        return active;
    return windows.isEmpty() ? nullptr : windows.first();
}

// The rectangle comes from the menu's own layout, so it needs the menu the action is shown in, not
// just the action. A hidden action keeps its entry with a zero rectangle. "submenu" says that
// there is one; its items are listed by menusValue once it is open. The shortcut is given in its
// portable form, which does not change with the user's language.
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

// The answer is an empty array when there is no browser window, or when its menu bar is missing or
// hidden. Entries without a menu of their own are left out.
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

// With a submenu open, both it and its parent are listed, but "active" is true only for the pop-up
// that Qt currently sends input to.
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
        // Actions in the toolbar that carry no identifier, and the ones ZKToolbar counts as
        // standard, are not reported.
        if (identifier.isEmpty() || ZKToolbar::isStandardIdentifier(identifier))
            continue;
        // The toolbar may know no item for a placed identifier. Label and action are then read
        // from the placed QAction, so the entry is still complete.
        ZKToolbarItem *item = toolbar->itemWithIdentifier(identifier);
        QWidget *w = toolbar->widgetForAction(placed);
        // The widget has to be visible as well as the toolbar, since either can be hidden alone.
        // "enabled" in the entry below works the same way: action, item and widget must agree, and
        // a missing item or widget does not count against it. An enabled action whose widget is
        // disabled is thus reported as disabled.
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
    // Fetched once before the loop, so that each window's "browser" flag is a plain lookup in the
    // same list.
    const QList<QWidget *> browsers = ZKRevealer::browserWindows(false);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Menus are left to menusValue and other pop-ups to popupsValue; tool tips appear in
        // neither. Keep these conditions in step with popupsValue, or a widget is reported twice
        // or not at all.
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
        // Its check boxes as shown (a module's options in a pane's settings popover, say).
        QJsonArray boxes;
        // The search covers all levels below the pop-up. A box on a page that is not in front is
        // not visible and is skipped.
        for (QCheckBox *box : w->findChildren<QCheckBox *>())
            if (box->isVisible())
                boxes << QJsonObject{{QStringLiteral("title"), box->text()},
                                     {QStringLiteral("checked"), box->isChecked()},
                                     {QStringLiteral("rect"), rectValue(globalRect(box))}};
        out << QJsonObject{
            {QStringLiteral("id"), QString::number(windowId(w))},
            {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
            {QStringLiteral("rect"), rectValue(w->frameGeometry())},
            {QStringLiteral("checkBoxes"), boxes},
        };
    }
    return out;
}

// "window" is an empty string when none of the application's windows is active. "widget" and
// "rect" are missing altogether without a focus widget, so a reader has to test for the keys.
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

// An empty object means that there is no active browser. Otherwise "focused" and "selected" are
// present, while the other keys depend on what the browser has: a visible view, a folder, a
// document with options, a selection.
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
    // Focus often sits in a child of the responder, such as an editor, so descendants count too.
    // isAncestorOf is false for the widget itself, which is why equality is tested separately.
    out.insert(QStringLiteral("focused"), responder && focus && (focus == responder || responder->isAncestorOf(focus)));
    if (const ZKFileDescPtr folder = browser->containingDirectory())
        out.insert(QStringLiteral("folder"), folder->path());
    const ZKFileDescList selected = browser->selectedDescs(false);
    out.insert(QStringLiteral("selected"), selected.size());
    // A pane sliding open or shut holds the pane commands back until it has settled.
    QWidget *window = browser->containingView() ? browser->containingView()->window() : nullptr;
    // The window is tested before the lookup because the browser may have no view yet. Without a
    // document or its options the key is absent, which is different from false.
    if (auto *document = dynamic_cast<ZKFileBrowserDocument *>(window ? ZKRevealer::documentWithWindow(window) : nullptr))
        if (const ZKBrowserOptionsModelPtr options = document->browserOptions())
            out.insert(QStringLiteral("paneSliding"), !options->allowsDualBrowser());
    if (!selected.isEmpty()) {
        QRect icon;
        // The call returns the item's frame and fills in the icon's rectangle through the pointer.
        // The icon is preferred, and the frame stands in when the icon's rectangle is empty. Only
        // the first selected item is located, however many "selected" counts.
        const QRect frame = browser->screenRectForItemWithDesc(selected.first(), &icon);
        out.insert(QStringLiteral("selectionRect"), rectValue(icon.isEmpty() ? frame : icon));
    }
    return out;
}

// The item with the action (and tag, when not 0) in the menus or their submenus.
QAction *findItem(const QList<QMenu *> &menus, const QString &action, qint64 tag)
{
    // The search goes depth first: an item is compared, then its submenu is searched, then the
    // next item follows. With several matches the first one in this order wins, so the order of
    // the list passed in matters.
    for (QMenu *menu : menus)
        for (QAction *a : menu->actions()) {
            // A tag of 0 matches whatever tag the item has, so a caller cannot ask for an item
            // whose tag is 0 in particular. Disabled and hidden items are found as well; whether
            // the command runs is left to performKeyEquivalent.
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
    // The variable has to hold the number 1. Unset or non-numeric text reads as 0 and installs
    // nothing, as does any other number.
    if (qEnvironmentVariableIntValue(kOmbrixTestInterfaceVariable) != 1 || !bus.isConnected() || !applicationObject)
        return false;
    // No pointer is kept because the adaptor is a QObject child of applicationObject and is
    // deleted with it.
    new OmbrixTestInterface(bus, applicationObject);
    return true;
}

// Copies of a QDBusConnection refer to the same connection. The member is kept for checking
// callers and for the answer that Perform sends late.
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
    // An empty rectangle stays all zeros instead of being moved to the view's place on the screen,
    // so a missing badge cannot pass for a position. toAlignedRect grows outward to whole pixels:
    // (1.5,2.5) with size 10 by 10 becomes (1,2) with size 11 by 11.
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

// Ombrix's desktop: each screen's window with its icons as a person sees them; empty while off.
QJsonArray desktopValue()
{
    QJsonArray windows;
    // Hidden desktop windows are listed too, with "visible" false, unlike the hidden windows that
    // windowsValue skips. "rebuilds" is the manager's own count and is therefore the same in each
    // entry.
    for (const ZKDesktopWindow *window : ZKDesktopManager::sharedInstance().windows()) {
        const ZKDesktopView *view = window->view();
        QJsonArray items;
        for (qsizetype i = 0; i < view->items().size(); ++i) {
            // The same index addresses the item, its two rectangles and the selection, so the
            // view's items must not change during this loop. An item without a descriptor keeps
            // its entry, with an empty path.
            const ZKFileDescPtr desc = view->items().at(i)->desc();
            items.append(QJsonObject{
                {QStringLiteral("name"), view->items().at(i)->valueForAttributeID(ZKAttributeName).toString()},
                {QStringLiteral("path"), desc ? desc->path() : QString()},
                {QStringLiteral("rect"), rectValue(globalRect(view, view->rectForIndex(i).toAlignedRect()))},
                {QStringLiteral("iconRect"), rectValue(globalRect(view, view->iconRectForIndex(i).toAlignedRect()))},
                {QStringLiteral("selected"), view->selection().contains(i)},
            });
        }
        windows.append(QJsonObject{
            {QStringLiteral("id"), QString::number(windowId(window))},
            {QStringLiteral("rect"), rectValue(window->geometry())},
            {QStringLiteral("visible"), window->isVisible()},
            {QStringLiteral("wallpaper"), window->hasWallpaper()},
            {QStringLiteral("items"), items},
            {QStringLiteral("renaming"), view->isRenaming()},
            {QStringLiteral("rebuilds"), ZKDesktopManager::sharedInstance().screenRebuilds()},
        });
    }
    return windows;
}
// The module panes of the shown browser windows, shelf by shelf.
// A preview module's pane (the tab widget the module names "QOPreviewMainView"): the page in front
// and, for text, the start of what it shows.
QJsonObject previewValue(const QTabWidget *preview)
{
    QJsonObject out{{QStringLiteral("rect"), rectValue(globalRect(preview))}};
    // A tab widget without pages has no current widget. "page" is then an empty string and "text"
    // is left out.
    QWidget *page = preview->currentWidget();
    out.insert(QStringLiteral("page"), page ? page->objectName() : QString());
    // The text is cut to its first 200 UTF-16 units, which keeps the answer small when a long
    // document is previewed.
    if (const auto *text = page ? page->findChild<QPlainTextEdit *>() : nullptr)
        out.insert(QStringLiteral("text"), text->toPlainText().left(200));
    return out;
}

QTabWidget *previewIn(QWidget *view)
{
    if (!view)
        return nullptr;
    // findChild looks only below a widget, so the view itself is tested first. A view with this
    // name that is not a tab widget gives null, and nothing below it is searched.
    if (view->objectName() == QLatin1String("QOPreviewMainView"))
        return qobject_cast<QTabWidget *>(view);
    return view->findChild<QTabWidget *>(QStringLiteral("QOPreviewMainView"));
}

// The preview modules shown outside the shelves (the column view's preview column).
QJsonArray columnPreviewsValue()
{
    QJsonArray out;
    for (QWidget *w : ZKRevealer::browserWindows(false)) {
        auto *document = dynamic_cast<ZKFileBrowserDocument *>(ZKRevealer::documentWithWindow(w));
        if (!w->isVisible())
            continue;
        // The views of the shelf panes are collected first, so that a preview lying inside one of
        // them can be told apart and left to modulePanesValue. A window without a document or
        // shelves simply has an empty list here.
        QList<QWidget *> shelfViews;
        if (document && document->shelves())
            for (auto shelf : {QOWindowSettings::Shelf::Left, QOWindowSettings::Shelf::Right, QOWindowSettings::Shelf::Top,
                               QOWindowSettings::Shelf::Bottom})
                for (QOModuleViewController *pane : document->shelves()->modulePanes(shelf))
                    shelfViews << pane->view();
        for (QTabWidget *preview : w->findChildren<QTabWidget *>(QStringLiteral("QOPreviewMainView"))) {
            if (!preview->isVisible())
                continue;
            if (std::any_of(shelfViews.begin(), shelfViews.end(), [&](QWidget *v) { return v && v->isAncestorOf(preview); }))
                continue;
            QJsonObject p = previewValue(preview);
            p.insert(QStringLiteral("window"), QString::number(windowId(w)));
            out << p;
        }
    }
    return out;
}

QJsonArray modulePanesValue()
{
    QJsonArray out;
    for (QWidget *w : ZKRevealer::browserWindows(false)) {
        auto *document = dynamic_cast<ZKFileBrowserDocument *>(ZKRevealer::documentWithWindow(w));
        if (!document || !document->shelves() || !w->isVisible())
            continue;
        using Shelf = QOWindowSettings::Shelf;
        const std::pair<Shelf, const char *> shelves[] = {{Shelf::Left, "left"}, {Shelf::Right, "right"}, {Shelf::Top, "top"}, {Shelf::Bottom, "bottom"}};
        for (const auto &[shelf, name] : shelves) {
            QOSplitViewItem *item = document->shelves()->splitViewItem(shelf);
            for (QOModuleViewController *pane : document->shelves()->modulePanes(shelf)) {
                QWidget *view = pane->view();
                // A pane counts as shown when its shelf exists and is not collapsed and its own
                // view is visible. A pane that fails this is still listed, but with a zero
                // rectangle and without rows, header or preview.
                const bool shown = item && !item->isCollapsed() && view && view->isVisible();
                QJsonObject p{
                    {QStringLiteral("window"), QString::number(windowId(w))},
                    {QStringLiteral("shelf"), QString::fromLatin1(name)},
                    {QStringLiteral("identifier"), pane->identifier()},
                    {QStringLiteral("bundle"), pane->settings() ? pane->settings()->bundleIdentifier() : QString()},
                    {QStringLiteral("title"), pane->caption()},
                    {QStringLiteral("installed"), pane->showsModule()},
                    {QStringLiteral("empty"), pane->isPlaceholder()},
                    {QStringLiteral("rect"), rectValue(shown ? globalRect(view) : QRect())},
                };
                // A module that shows its places as a tree (the sidebar): its rows as shown.
                if (QTreeView *tree = shown ? view->findChild<QTreeView *>() : nullptr) {
                    QJsonArray rows;
                    // The walk starts at the row in the top left corner of the viewport and
                    // follows indexBelow, which steps through expanded branches and passes over
                    // collapsed ones. Rows scrolled off the top are therefore missing, and an
                    // empty tree gives an invalid index at once and an empty "rows".
                    for (QModelIndex i = tree->indexAt(QPoint(1, 1)); i.isValid(); i = tree->indexBelow(i)) {
                        const QRect r = tree->visualRect(i);
                        // Row positions are relative to the viewport, so a top beyond its height
                        // means that the rest is scrolled out of sight. A row cut off by the lower
                        // edge is still reported.
                        if (r.top() > tree->viewport()->height())
                            break;
                        // "group" is true for each row at the top level, whether or not it has
                        // children. "enabled" reads the selectable flag, not the enabled one, so a
                        // row that is drawn normally but cannot be selected counts as disabled.
                        rows << QJsonObject{{QStringLiteral("title"), i.data().toString()},
                                            {QStringLiteral("group"), !i.parent().isValid()},
                                            {QStringLiteral("enabled"), tree->model()->flags(i).testFlag(Qt::ItemIsSelectable)},
                                            {QStringLiteral("selected"), tree->selectionModel()->isSelected(i)},
                                            {QStringLiteral("rect"), rectValue(globalRect(tree->viewport(), r))}};
                    }
                    p.insert(QStringLiteral("rows"), rows);
                }
                // The header's keys are present only while the header is shown, and "titleRect"
                // needs a title button besides. A reader must not take a missing key for a missing
                // pane.
                if (QOModuleHeaderView *header = pane->headerView(); shown && header && header->isVisible()) {
                    p.insert(QStringLiteral("headerRect"), rectValue(globalRect(header)));
                    if (QWidget *title = pane->titleButton())
                        p.insert(QStringLiteral("titleRect"), rectValue(globalRect(title)));
                    p.insert(QStringLiteral("settingsRect"), rectValue(globalRect(header->preferencesButton())));
                    p.insert(QStringLiteral("closeRect"), rectValue(globalRect(header->closeButton())));
                }
                if (QTabWidget *preview = shown ? previewIn(view) : nullptr)
                    p.insert(QStringLiteral("preview"), previewValue(preview));
                out << p;
            }
        }
    }
    return out;
}
// The modules shelf window while it is shown ({} otherwise): its items and the help's button.
QJsonObject modulesShelfValue()
{
    QOModulesShelfController &shelf = QOModulesShelfController::sharedController();
    QWidget *window = shelf.window();
    if (!window || !window->isVisible())
        return {};
    QJsonArray items;
    QListView *list = shelf.collectionView();
    // The list is tested in the loop condition, so a shelf without one still gives its window
    // entry, with no items. Rows scrolled out of view are included, and their rectangles then lie
    // outside the viewport.
    for (int row = 0; list && row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        items << QJsonObject{{QStringLiteral("title"), index.data().toString()},
                             {QStringLiteral("rect"), rectValue(globalRect(list->viewport(), list->visualRect(index)))}};
    }
    QJsonObject out{{QStringLiteral("id"), QString::number(windowId(window))},
                    {QStringLiteral("rect"), rectValue(window->frameGeometry())},
                    {QStringLiteral("items"), items}};
    // The key is present only while the button can be seen, so its absence tells that the help is
    // not on show.
    if (QWidget *gotIt = shelf.gotItButton(); gotIt && gotIt->isVisible())
        out.insert(QStringLiteral("gotItRect"), rectValue(globalRect(gotIt)));
    return out;
}
} // namespace

// The size browser windows: their toolbar items and the rows of their columns as shown.
QJsonArray sizeBrowsersValue()
{
    QJsonArray out;
    for (ZKSizeBrowserController *c : ZKSizeBrowserController::openBrowsers()) {
        QJsonArray toolbar;
        // Actions that have no widget in the toolbar are left out, since there would be no
        // rectangle to give.
        for (QToolBar *bar : c->findChildren<QToolBar *>())
            for (QAction *a : bar->actions())
                if (QWidget *button = bar->widgetForAction(a))
                    toolbar << QJsonObject{{QStringLiteral("identifier"), a->data().toString()},
                                           {QStringLiteral("enabled"), a->isEnabled()},
                                           {QStringLiteral("rect"), rectValue(globalRect(button))}};
        QJsonArray columns;
        // "columns" is an array of arrays: the outer index is the column and the inner one the
        // row. An empty column keeps its place as an empty array, so the outer indexes stay right.
        for (const ZKSizeBrowserColumn *column : c->columns()->columns()) {
            QJsonArray rows;
            for (size_t i = 0; i < column->rows().size(); ++i) {
                // The pointer is borrowed from the column and used within this pass only.
                // "selected" compares it with the column's selected node, so two nodes with the
                // same name are not confused. "size" is the text as formatted for display, not a
                // number of bytes.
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

// The panes that show the nearby-sharing place, and what stands in for their tabs there.
QJsonArray nearbyValue()
{
    QJsonArray out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        for (QOBrowserViewController *pane : w->findChildren<QOBrowserViewController *>()) {
            // A pane has to be visible and show the place; a pane in a tab that is behind others
            // is skipped.
            if (!pane->isVisible() || !pane->airDropShown())
                continue;
            QWidget *view = pane->airDropViewController();
            QJsonObject p{{QStringLiteral("window"), QString::number(windowId(w))},
                          {QStringLiteral("pane"), int(pane->browserID())},
                          {QStringLiteral("pathBarHeight"), pane->pathBarSlot()->targetHeight()}};
            // The place can be shown before it has a view. The entry then holds just the window,
            // the pane and the height of the path bar.
            if (view) {
                p.insert(QStringLiteral("view"), QString::fromLatin1(view->metaObject()->className()));
                p.insert(QStringLiteral("shown"), view->isVisible());
                p.insert(QStringLiteral("rect"), rectValue(globalRect(view)));
                if (auto *label = qobject_cast<QLabel *>(view))
                    p.insert(QStringLiteral("text"), label->text());
                // The properties are read by name, so this code need not know the view's class. An
                // invalid QVariant means that the view has no such property, and the key is left
                // out; a property that holds an empty string is still reported.
                for (const char *name : {"caption", "note"})
                    if (const QVariant v = view->property(name); v.isValid())
                        p.insert(QString::fromLatin1(name), v.toString());
                if (const QVariant v = view->property("receivers"); v.isValid())
                    p.insert(QStringLiteral("receivers"), QJsonArray::fromStringList(v.toStringList()));
                if (const QVariant v = view->property("pictures"); v.isValid()) {
                    QJsonArray pictures;
                    // These rectangles are passed on just as the view gives them, without the
                    // mapping to the screen that "rect" gets.
                    for (const QVariant &r : v.toList())
                        pictures << rectValue(r.toRect());
                    p.insert(QStringLiteral("pictures"), pictures);
                }
            }
            out << p;
        }
    }
    return out;
}

// The find results windows: the form shown, the control's segments, the count below and the
// results as shown (the list's header and rows, or the icons).
QJsonArray findResultsValue()
{
    QJsonArray out;
    for (OmbrixFindResultsWindow *w : OmbrixFindResultsWindow::openWindows()) {
        ZKFindResultsView *results = w->results();
        QJsonArray segments, header, rows;
        for (int i = 0; i < w->viewButton()->segmentCount(); ++i)
            segments << QJsonObject{{QStringLiteral("tag"), ZKFindViewButton::tagForSegment(i)},
                                    {QStringLiteral("selected"), w->viewButton()->isSelected(i)},
                                    {QStringLiteral("rect"), rectValue(globalRect(w->viewButton(), w->viewButton()->segmentRect(i)))}};
        // A group's header has no file name to show, so it is named by its group value in
        // brackets: a group with the value "Images" becomes "[Images]". This lets a reader tell
        // header rows from files in the same list.
        const auto nameOf = [](const ZKFileServerItemPtr &item) {
            return item->isGroupHeader() ? QStringLiteral("[%1]").arg(item->valueForAttributeID(item->groupAttributeID()).toString())
                                         : item->desc()->name();
        };
        if (ZKOutlineFindResultsView *list = results->outlineResults()) {
            ZKFindOutlineView *o = list->outlineView();
            QHeaderView *h = o->header();
            for (int visual = 0; visual < h->count(); ++visual) {
                // The header is walked in the order seen on the screen, while identifiers and
                // section geometry go by logical index. If the column with logical index 2 has
                // been dragged to the front, visual 0 gives logical 2, and its identifier comes
                // first in the answer.
                const int logical = h->logicalIndex(visual);
                const QRect section(h->sectionViewportPosition(logical), 0, h->sectionSize(logical), h->height());
                header << QJsonObject{{QStringLiteral("identifier"), list->outlineModel()->columnIdentifiers().value(logical)},
                                      {QStringLiteral("rect"), rectValue(globalRect(h->viewport(), section))}};
            }
            for (qint64 r = 0; r < o->numberOfRows(); ++r)
                rows << QJsonObject{{QStringLiteral("name"), nameOf(list->itemAtRow(r))},
                                    {QStringLiteral("selected"), o->isRowSelected(r)},
                                    {QStringLiteral("rect"), rectValue(globalRect(o->viewport(), o->visualRect(o->indexAtRow(r))))}};
        } else if (ZKIconFindResultsView *icons = results->iconResults()) {
            ZKIconView *v = icons->iconView();
            for (qsizetype i = 0; i < v->numberOfItems(); ++i) {
                const QRectF frame = v->itemFrameAtIndex(i);
                // Icon frames are in content coordinates, so the corner is converted to the
                // viewport first, which takes scrolling into account. Mapping the frame directly
                // would place icons wrongly once the view is scrolled.
                const QPointF at = v->viewportPointForContentPoint(frame.topLeft());
                rows << QJsonObject{{QStringLiteral("name"), nameOf(v->itemAtIndex(i))},
                                    {QStringLiteral("selected"), v->isSelected(i)},
                                    {QStringLiteral("rect"), rectValue(globalRect(v->viewport(), QRect(at.toPoint(), frame.size().toSize())))}};
            }
        }
        out << QJsonObject{{QStringLiteral("id"), QString::number(windowId(w))},
                           {QStringLiteral("viewType"), results->currentViewType()},
                           {QStringLiteral("searching"), w->isSearching()},
                           {QStringLiteral("count"), qint64(results->numberOfItemsIgnoringGroups())},
                           {QStringLiteral("segments"), segments},
                           {QStringLiteral("header"), header},
                           {QStringLiteral("rows"), rows}};
    }
    return out;
}

// The text editor's windows: whether they show pages, the page indicator and the zoom.
QJsonArray textEditorsValue()
{
    QJsonArray out;
    for (ZKTextDocumentWindow *w : ZKDocumentController::sharedDocumentController().documentWindows()) {
        // A window may have no page view. The page count is then 0, the current page -1 and
        // "pagesRect" an empty array.
        const ZKTextEditorView *pages = w->textEditorView();
        QJsonArray toolbar;
        for (ZKToolbarItem *item : w->toolbarController()->toolbar()->items()) {
            // The item is asked for its view only if it says that it has one. An item whose view
            // is missing or hidden gets an empty array here, not the four zeros that other
            // functions give, so a reader must check the length.
            QWidget *shown = item->hasView() ? item->view() : nullptr;
            toolbar << QJsonObject{{QStringLiteral("identifier"), item->itemIdentifier()},
                                   {QStringLiteral("enabled"), item->isEnabled()},
                                   {QStringLiteral("rect"), item->hasView() && shown && shown->isVisible() ? rectValue(globalRect(shown)) : QJsonArray()}};
        }
        out << QJsonObject{{QStringLiteral("toolbar"), toolbar},{QStringLiteral("id"), QString::number(windowId(w))},
                           {QStringLiteral("title"), w->windowTitle()},
                           {QStringLiteral("paged"), w->isWrapToPage()},
                           {QStringLiteral("pageNumberText"), w->pageNumberText()},
                           {QStringLiteral("pages"), pages ? qint64(pages->numberOfPages()) : 0},
                           {QStringLiteral("currentPage"), pages ? pages->currentPage() : -1},
                           {QStringLiteral("scale"), w->scrollView()->scaleValue()},
                           {QStringLiteral("pagesRect"), pages ? rectValue(globalRect(pages)) : QJsonArray()},
                           {QStringLiteral("invisibles"), w->showsInvisibleCharacters()}};
    }
    return out;
}

bool OmbrixTestInterface::showFindResults(const QString &folder, const QString &name)
{
    // An empty name of a folder, a path that does not exist and a plain file are refused; a link
    // to a folder is accepted, as QFileInfo follows it. True means that the results window was
    // asked for, not that anything was found.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    OmbrixFindResultsWindow::showResults(folder, name);
    return true;
}

// Nothing is cached: each call reads the widgets anew. The keys are present even when their part
// has nothing to show, as an empty array or object, so a reader can rely on the outer shape.
QJsonObject OmbrixTestInterface::state()
{
    return QJsonObject{
        {QStringLiteral("menuBar"), menuBarValue()}, {QStringLiteral("menus"), menusValue()},
        {QStringLiteral("toolbar"), toolbarValue()}, {QStringLiteral("windows"), windowsValue()},
        {QStringLiteral("popups"), popupsValue()},
        {QStringLiteral("focus"), focusValue()},     {QStringLiteral("browser"), browserValue()},
        {QStringLiteral("trashCan"), trashCanValue()},
        {QStringLiteral("desktop"), desktopValue()},
        {QStringLiteral("modulePanes"), modulePanesValue()},
        {QStringLiteral("columnPreviews"), columnPreviewsValue()},
        {QStringLiteral("modulesShelf"), modulesShelfValue()},
        {QStringLiteral("sizeBrowsers"), sizeBrowsersValue()},
        {QStringLiteral("nearby"), nearbyValue()},
        {QStringLiteral("findResults"), findResultsValue()},
        {QStringLiteral("textEditors"), textEditorsValue()},
    };
}

bool OmbrixTestInterface::perform(const QString &action, qint64 tag)
{
    // findItem compares actions for equality, so an empty name could match an item whose own
    // action is empty.
    if (action.isEmpty())
        return false;
    QList<QMenu *> menus = openMenus();
    // Moves the menu taking input to the front, because findItem returns the first match. With
    // File and Edit open and Edit active, the list becomes Edit, File, and an action found in both
    // is taken from Edit.
    if (QMenu *active = qobject_cast<QMenu *>(QApplication::activePopupWidget()); active && menus.removeOne(active))
        menus.prepend(active);
    // The item a key equivalent would reach: in the open menus, the one taking input first, else
    // in the main menu.
    QAction *item = findItem(menus, action, tag);
    if (!item)
        item = findItem(ZKMainMenu::sharedInstance().menus(), action, tag);
    // False covers two cases that the caller cannot tell apart: no item has the action and tag, or
    // the item was found but performKeyEquivalent did not act.
    return item && ZKMenuExtensions::performKeyEquivalent(item);
}

bool OmbrixTestInterface::closeWindow(quint64 id)
{
    QWidget *w = shownTopLevel(id);
    if (!w)
        return false;
    // reject ends a dialog with the Rejected result, as its Cancel button usually does, and so
    // also ends a running exec. Other windows get close, which their close event may refuse; the
    // true returned below says that the window was found, not that it has gone.
    if (auto *dialog = qobject_cast<QDialog *>(w))
        dialog->reject();
    else
        w->close();
    return true;
}

QString OmbrixTestInterface::State(const QDBusMessage &message)
{
    // The check stands before state so that nothing is gathered for a caller that is refused.
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return {};
    // The whole state travels as one string. A new key therefore changes nothing in the D-Bus
    // signature of this method.
    return QString::fromUtf8(QJsonDocument(state()).toJson(QJsonDocument::Compact));
}

bool OmbrixTestInterface::Perform(const QString &action, int tag, const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return false;
    // A command may open a dialog with an event loop of its own: the answer waits for it, and
    // the caller's other calls are served meanwhile.
    message.setDelayedReply(true);
    // The lambda runs after this method has returned, so it takes copies of the connection and the
    // message; the message reference is not valid by then.
    QDBusConnection bus = m_bus;
    // A delay of 0 means the next turn of the event loop. With this as the context, the timer is
    // dropped if the adaptor is destroyed before it fires. The lambda does not capture this, so
    // perform has to stay static.
    QTimer::singleShot(0, this, [bus, message, action, tag]() mutable {
        const bool acted = perform(action, tag);
        bus.send(message.createReply(acted));
    });
    // Qt does not send this value, since the message is marked as having a delayed reply. The
    // caller gets the answer sent from the lambda.
    return false;
}

bool OmbrixTestInterface::ShowFindResults(const QString &folder, const QString &name, const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return false;
    // Unlike Perform, this answers directly, with the result of the call.
    return showFindResults(folder, name);
}

bool OmbrixTestInterface::NearbyReceiver(const QString &name, const QString &address, ushort port, const QString &pin,
                                         const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return false;
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QOBrowserViewController *pane : w->findChildren<QOBrowserViewController *>())
            if (QWidget *view = pane->airDropShown() ? pane->airDropViewController() : nullptr; view && view->isVisible()) {
                // Holds the view's own answer. It is returned as soon as one view has taken the
                // call, even if that answer is false, so at most one view hears of the receiver.
                bool taken = false;
                // The method is looked up by name and argument types at run time, which is why the
                // port is turned into an int. A view without a matching announceReceiver makes
                // invokeMethod return false, and the search goes on to the next pane. Changing a
                // parameter type in the view still compiles, but then the call no longer finds the
                // method.
                if (QMetaObject::invokeMethod(view, "announceReceiver", Q_RETURN_ARG(bool, taken), Q_ARG(QString, name),
                                              Q_ARG(QString, address), Q_ARG(int, int(port)), Q_ARG(QString, pin)))
                    return taken;
            }
    return false;
}

bool OmbrixTestInterface::CloseWindow(qulonglong id, const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return false;
    // Rejecting a dialog may end an event loop that runs under this call: after the answer.
    const bool found = shownTopLevel(id) != nullptr;
    // The id is passed on, not the widget, because the window may be gone when the timer fires;
    // closeWindow looks it up again and does nothing if it finds none. The answer therefore tells
    // that the window was shown when the call came in, not that it was closed.
    if (found)
        QTimer::singleShot(0, this, [id] { closeWindow(id); });
    return found;
}
