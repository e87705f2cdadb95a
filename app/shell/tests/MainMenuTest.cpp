// The main menu: one table shared by every window's menu bar, items found by tag and action
// anywhere in the tree, validated against the active window's responder chain when a menu opens,
// and sending their actions up that chain only.

#include "ZKMainMenu.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A responder that takes one action, logs each time it is performed and answers validation from
// `enabled`. The validator reads the flag when it is asked, so a test can flip it between two
// validations without registering again. Both closures hold `this`, so the object must stay where
// it was built.
struct Document : ZKResponder {
    QStringList performed;
    bool enabled = true;
    explicit Document(const QString &action)
    {
        registerAction(action, [this, action](QObject *) { performed << action; }, [this](QObject *) { return enabled; });
    }
};

struct Window {
    QMainWindow widget;
    Document document{QStringLiteral("openParent:")};
    Window() { ZKResponderChain::setWindowDocument(&widget, &document); widget.resize(300, 200); }
    // The destructor body runs before the members are destroyed, so the chain lets go of the
    // document while both it and the widget still exist.
    ~Window() { ZKResponderChain::setWindowDocument(&widget, nullptr); }
    void activate()
    {
        widget.show();
        widget.activateWindow();
        // A failed ASSERT returns from activate() only; the calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
};

// Three items in two menus, Go before File, an order the tests rely on when they take
// menus().first() and menus().last(). A Document answers only openParent:, which leaves newFolder:
// without a taker.
QList<ZKMainMenu::Item> items()
{
    return {
        {QStringLiteral("Go"), QStringLiteral("Enclosing Folder"), QStringLiteral("openParent:"), 120, QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {QStringLiteral("Go"), QStringLiteral("Home"), QStringLiteral("goHome:"), 110, {}},
        {QStringLiteral("File"), QStringLiteral("New Folder"), QStringLiteral("newFolder:"), 3, {}},
    };
}

} // namespace

TEST(MainMenu, OneTableInEveryWindowFoundByTagAndAction)
{
    ZKMainMenu menu(items());
    Window a, b;
    menu.installInto(a.widget.menuBar());
    menu.installInto(b.widget.menuBar());
    menu.installInto(b.widget.menuBar());   // installing twice adds nothing
    ASSERT_EQ(menu.menus().size(), 2);
    // The lists hold QAction pointers, so equality means both bars show the very same menus, not
    // equal copies. A change to an item therefore shows in both windows.
    EXPECT_EQ(a.widget.menuBar()->actions(), b.widget.menuBar()->actions());
    EXPECT_EQ(b.widget.menuBar()->actions().size(), 2);

    QAction *up = menu.itemWithTag(120);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up, menu.itemWithAction(QStringLiteral("openParent:")));
    EXPECT_EQ(ZKMainMenu::action(up), QStringLiteral("openParent:"));
    EXPECT_EQ(up->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Up));
    EXPECT_EQ(ZKMainMenu::tag(menu.itemWithAction(QStringLiteral("newFolder:"))), 3);
    EXPECT_EQ(menu.itemWithTag(999), nullptr);
    EXPECT_EQ(menu.itemWithAction(QStringLiteral("missing:")), nullptr);

    // Placeholders inside submenus are found too.
    QMenu *go = menu.menus().first();
    QMenu *sub = go->addMenu(QStringLiteral("Recent"));
    QAction *deep = sub->addAction(QStringLiteral("Recent Folders"));
    ZKSetMenuItemTag(deep, 500);
    ZKSetMenuItemAction(deep, QStringLiteral("recent:"));
    EXPECT_EQ(menu.itemWithTag(500), deep);
    // The static lookup starts from a given menu and, like the search over the whole table, goes
    // down into its submenus.
    EXPECT_EQ(ZKMainMenu::itemWithAction(go, QStringLiteral("recent:")), deep);

    // The application's table holds the enclosing-folder command.
    const auto standard = ZKMainMenu::standardItems();
    const auto it = std::find_if(standard.cbegin(), standard.cend(), [](const ZKMainMenu::Item &i) { return i.action == QLatin1String("openParent:"); });
    ASSERT_NE(it, standard.cend());
    EXPECT_EQ(it->tag, ZKMainMenu::kEnclosingFolderTag);
    EXPECT_EQ(it->shortcut, QKeySequence(Qt::CTRL | Qt::Key_Up));

    // The two-pane items of the View menu, the layouts by their tags.
    ZKMainMenu app(standard);
    // A tag of -1 means the tag is not checked. The two layouts share one action and differ only
    // by tag, 0 or 1, so a lookup by action could not tell them apart; the items are found by
    // their text instead.
    const struct { const char *title; const char *action; int tag; } panes[] = {
        {"Two Panes", "toggleDualBrowser:", -1}, {"Swap Panes", "swapPanes:", -1},
        {"Side by Side", "changeDualBrowserLayout:", 0}, {"Stacked", "changeDualBrowserLayout:", 1},
    };
    for (const auto &p : panes) {
        QAction *item = nullptr;
        QString menuTitle;
        for (QMenu *m : app.menus())
            for (QAction *a : m->actions())
                if (a->text() == QLatin1String(p.title)) {
                    item = a;
                    menuTitle = m->title();
                }
        // Stops here when no menu holds the title, since the checks below use the item.
        ASSERT_NE(item, nullptr) << p.title;
        EXPECT_EQ(ZKMainMenu::action(item), QLatin1String(p.action));
        EXPECT_EQ(menuTitle, QObject::tr("&View"));
        if (p.tag >= 0) {
            EXPECT_EQ(ZKMainMenu::tag(item), p.tag) << p.title;
        }
    }
}

TEST(MainMenu, ValidatedAndSentThroughTheActiveWindowOnly)
{
    ZKMainMenu menu(items());
    Window a, b;
    menu.installInto(a.widget.menuBar());
    menu.installInto(b.widget.menuBar());
    QAction *up = menu.itemWithAction(QStringLiteral("openParent:"));
    QAction *newFolder = menu.itemWithAction(QStringLiteral("newFolder:"));
    QMenu *go = menu.menus().first();

    a.activate();
    a.document.enabled = false;
    // The windows are given opposite answers, so a disabled item shows that the active window, a,
    // was asked and not b.
    b.document.enabled = true;
    ZKMainMenu::validateMenu(go);
    EXPECT_FALSE(up->isEnabled());
    ZKMainMenu::validateMenu(menu.menus().last());
    EXPECT_FALSE(newFolder->isEnabled()) << "nobody takes newFolder:";

    // A disabled command does nothing even when its shortcut fires.
    up->trigger();
    EXPECT_TRUE(a.document.performed.isEmpty());

    // The same QAction now answers for b. Window a still refuses, so an enabled item can only come
    // from the change of active window.
    b.activate();
    ZKMainMenu::validateMenu(go);
    EXPECT_TRUE(up->isEnabled());
    up->trigger();
    EXPECT_EQ(b.document.performed, QStringList{QStringLiteral("openParent:")});
    EXPECT_TRUE(a.document.performed.isEmpty());

    // Opening the menu validates it.
    b.document.enabled = false;
    // The item was left enabled by the validation above, so it can only turn disabled if the
    // signal itself runs a new validation. Emitting it does this without popping up the menu.
    Q_EMIT go->aboutToShow();
    EXPECT_FALSE(up->isEnabled());
}

TEST(MainMenu, TabCommandsAndUndoHaveTheirKeys)
{
    ZKMainMenu menu(ZKMainMenu::standardItems());
    struct Case {
        const char *action;
        // Compared as a whole list, so the order counts: the first key is the one
        // QAction::shortcut() returns. Shift+Tab is written with Key_Backtab because Qt reports
        // that press as Backtab, not as Tab with Shift.
        QList<QKeySequence> keys;
    };
    const Case cases[] = {
        {"createNewTab:", {QKeySequence(Qt::CTRL | Qt::Key_T)}},
        {"closeTab:", {QKeySequence(Qt::CTRL | Qt::Key_W)}},
        {"undo:", {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
        {"redo:", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}},
        {"selectNextTab:", {QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)}},
        {"selectPreviousTab:", {QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}},
    };
    for (const Case &c : cases) {
        QAction *item = menu.itemWithAction(QString::fromLatin1(c.action));
        ASSERT_NE(item, nullptr) << c.action;
        EXPECT_EQ(item->shortcuts(), c.keys) << c.action;
    }
}
