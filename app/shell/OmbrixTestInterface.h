#pragma once
// What end-to-end tests ask of the running program that a person reads off the screen: the
// menus, the toolbar, the windows and the focused view, with their places on the screen, so that
// a test can drive the real program with real input (a click at a menu's title, a key press) and
// check the result. Served only when Ombrix is started with OMBRIX_TEST_INTERFACE=1, as
// "org.ombrix.Ombrix.Test1" on the application's object (/org/ombrix/Ombrix). Every method
// checks that the caller runs as our uid (OmbrixBusAccess). Geometry is global (screen pixels),
// as [x, y, width, height].
//
//   State() -> s        a JSON object:
//     "menuBar":  [{title, rect}]                 the active (else front) browser window's menus;
//     "menus":    [{title, rect, active, items}]  every open menu, the one taking input marked
//                 "active"; an item: {title, action (selector, "" when none), tag, enabled,
//                 checkable, checked, separator, visible, submenu (bool), shortcut, rect};
//     "toolbar":  [{identifier, label, action, enabled, visible, widget (class), rect}] the
//                 front browser window's toolbar in the order shown;
//     "windows":  [{id, class, title, rect, modal, active, minimized, browser}] the shown
//                 top-level windows other than menus and pop-ups (minimized ones too);
//     "popups":   [{id, class, rect}] the open pop-ups that are no menus (a popover);
//     "focus":    {window (id), widget (class), rect} the keyboard focus;
//     "browser":  {view (class), rect, focused, folder, selected, selectionRect, paneSliding} the
//                 active browser's view, whether it has the keyboard focus, its folder, the number
//                 of selected items, where the first one is shown, and whether a pane of its window
//                 is sliding open or shut (the pane commands are disabled until it has settled);
//     "trashCan": {id, rect, iconSize, floating, translucent, canRect, count, badgeCharacters,
//                 badgeRect, highlighted, eject} the trash can on the screen ({} while hidden):
//                 the count its badge shows (0: none) and the characters its pill has room for;
//     "modulePanes": [{window, shelf, identifier, bundle, title, installed, empty, rect, headerRect,
//                 titleRect, settingsRect, closeRect}] the module panes of the shown browser windows'
//                 shelves ("left", "right", "top", "bottom"), nested ones in order; rect is empty
//                 while the pane is not shown, the header's parts are there while it shows;
//     "modulesShelf": {id, rect, items: [{title, rect}], gotItRect} the modules shelf window while
//                 it is shown ({} otherwise); gotItRect while its help shows;
//     "sizeBrowsers": [{id, title, done, toolbar: [{identifier, enabled, rect}], columns: [[{name,
//                 size, calculating, selected, rect}]]}] the size browser windows: whether the walk
//                 ended, the toolbar's items and each column's rows in the order shown;
//     "nearby":   [{window, pane, pathBarHeight, view (class), shown, rect, text, caption, note,
//                 receivers}] the panes that show the nearby-sharing place: what stands in for the
//                 tabs there (its text when it is a page, else its caption, its note about the Avahi
//                 service, empty when none shows, the receivers' names in order and their pictures'
//                 rects as "pictures").
//     "textEditors": [{id, title, paged, pageNumberText, pages, currentPage, scale, pagesRect,
//                 invisibles, toolbar: [{identifier, enabled, rect}]}] the text editor's windows
//                 (rect: of the items with a field of their own, while shown): whether the text wraps to the page, the
//                 page indicator, the page count, the page in the middle of the view (from 0), the
//                 zoom in percent, where the pages are (all of them, scaled) and whether
//                 invisible characters are marked.
//   Perform(s action, i tag) -> b
//                       what the key equivalent of the item with that action (and tag, when not
//                       0) does: the item of an open menu, else of the main menu, is validated
//                       against the active window's responder chain and carried out only when it
//                       validates. Answers whether it acted (false: refused, or no such item).
//                       The answer comes after the command returned.
//   ShowFindResults(s folder, s name) -> b
//                       opens a window with the find window's results of a search of the folder for
//                       names containing `name` (until the find window shows them itself); State
//                       lists such windows under "findResults": [{id, viewType (1 icons, 2 list),
//                       searching, count, segments: [{tag, selected, rect}] of the as Icons / as
//                       List control, header: [{identifier, rect}] of the list's columns in the order
//                       shown, rows: [{name ("[title]" for a group), selected, rect}] of the rows or
//                       icons}]; false for a folder that does not exist.
//   NearbyReceiver(s name, s address, q port, s pin) -> b
//                       a nearby-sharing receiver at that address with that key pin, as DNS-SD would
//                       report it (the sessions have no Avahi daemon); false without a shown
//                       nearby-sharing view or with a malformed address.
//   CloseWindow(t id) -> b
//                       dismisses a top-level window or pop-up of State's lists as its Cancel or close
//                       button would (a dialog is rejected); false when there is none.
// Main thread.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonObject>
#include <QObject>

inline const QString kOmbrixTestInterface = QStringLiteral("org.ombrix.Ombrix.Test1");
inline const char *const kOmbrixTestInterfaceVariable = "OMBRIX_TEST_INTERFACE";

class OmbrixTestInterface : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ombrix.Ombrix.Test1")
public:
    // Adds the interface to `applicationObject` (already served at /org/ombrix/Ombrix on `bus`)
    // when the environment asks for it; answers whether it did.
    static bool installIfAsked(QDBusConnection bus, QObject *applicationObject);
    OmbrixTestInterface(QDBusConnection bus, QObject *applicationObject);

    // The parts of State (also for the tests of this class).
    static QJsonObject state();
    static bool perform(const QString &action, qint64 tag);
    static bool closeWindow(quint64 id);
    static bool showFindResults(const QString &folder, const QString &name);

public Q_SLOTS:
    QString State(const QDBusMessage &message);
    bool Perform(const QString &action, int tag, const QDBusMessage &message);
    bool CloseWindow(qulonglong id, const QDBusMessage &message);
    bool ShowFindResults(const QString &folder, const QString &name, const QDBusMessage &message);
    bool NearbyReceiver(const QString &name, const QString &address, ushort port, const QString &pin, const QDBusMessage &message);

private:
    QDBusConnection m_bus;
};
