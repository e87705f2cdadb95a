// The menu layer: alternates shown for held modifiers with both keystrokes always working,
// key equivalents validated at the keystroke, and the menu helpers.

#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The action string is what the tests know an item by: the validator looks it up in `enabled`, and
// the performer records it in `performed`.
QAction *addItem(QMenu *menu, const QString &title, const QString &action, const QKeySequence &key = {})
{
    QAction *a = menu->addAction(title);
    ZKSetMenuItemAction(a, action);
    ZKMenuExtensions::setKeyEquivalent(a, key);
    return a;
}

// A window with a File menu whose items record what they do; `enabled` answers validation.
struct MenuWindow {
    // Must be declared before `file`, whose initialiser already asks this window for its menu bar.
    QMainWindow window;
    QLineEdit *field = new QLineEdit;
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    QStringList performed;
    // Empty at first, so every command is refused until a test lists it here.
    QSet<QString> enabled;

    MenuWindow()
    {
        window.setCentralWidget(field);
        // Installed while the menu is still empty, so items added later must be covered too. Both
        // callbacks hold `this`: the first answers validation, the second performs the command and
        // returns true for done.
        ZKMenuExtensions::install(
            file, [this](QAction *a) { return enabled.contains(ZKMenuItemAction(a)); },
            [this](QAction *a) {
                performed << ZKMenuItemAction(a);
                return true;
            });
    }
    // Connects just the items present at the time of the call, so it comes after the last addItem.
    // Items inside a submenu are not reached and need a connection of their own.
    void connectItems()
    {
        for (QAction *a : file->actions())
            QObject::connect(a, &QAction::triggered, a, [a] { ZKMenuExtensions::performKeyEquivalent(a); });
    }
    // Shortcuts work only in the active window. The field gets the focus so that a keystroke
    // nobody took would show up as its text. A failed ASSERT leaves this method alone; the calling
    // test goes on.
    void activate()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
};

// Lists hidden items as well as visible ones. Qt menus show what follows a tab in the text as the
// shortcut, so the title ends there.
QStringList titles(const QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text().section(QLatin1Char('\t'), 0, 0));
    return out;
}

} // namespace

TEST(Menu, AlternatesReplaceTheirPartnersWhileTheirModifierIsHeldAndBothKeysWork)
{
    MenuWindow w;
    QAction *close = addItem(w.file, QStringLiteral("Close"), QStringLiteral("performClose:"), QKeySequence(Qt::CTRL | Qt::Key_W));
    QAction *closeAll = addItem(w.file, QStringLiteral("Close All"), QStringLiteral("closeAllAction:"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    QAction *info = addItem(w.file, QStringLiteral("Info"), QStringLiteral("info:"));
    QAction *infoMeta = addItem(w.file, QStringLiteral("Info Meta"), QStringLiteral("infoMeta:"));
    ZKMenuExtensions::setAlternate(closeAll, true, Qt::AltModifier);
    ZKMenuExtensions::setAlternate(infoMeta, true, Qt::MetaModifier);
    w.connectItems();
    // The partner is the item just before the alternate. The Info pair has no keystrokes at all,
    // so pairing cannot depend on them.
    EXPECT_EQ(ZKMenuExtensions::partnerOf(closeAll), close);
    EXPECT_EQ(ZKMenuExtensions::partnerOf(infoMeta), info);

    struct Case {
        Qt::KeyboardModifiers held;
        bool closeShown, closeAllShown, infoShown, infoMetaShown;
    };
    // Each modifier swaps its own pair: Alt alone trades Close for Close All and leaves Info as it
    // is. The last row repeats the first, to see that letting go brings the partners back.
    const Case cases[] = {
        {Qt::NoModifier, true, false, true, false},
        {Qt::AltModifier, false, true, true, false},
        {Qt::MetaModifier, true, false, false, true},
        {Qt::AltModifier | Qt::MetaModifier, false, true, false, true},
        {Qt::NoModifier, true, false, true, false},
    };
    for (const Case &c : cases) {
        ZKMenuExtensions::applyModifiers(w.file, c.held);
        EXPECT_EQ(close->isVisible(), c.closeShown) << int(c.held);
        EXPECT_EQ(closeAll->isVisible(), c.closeAllShown) << int(c.held);
        EXPECT_EQ(info->isVisible(), c.infoShown) << int(c.held);
        EXPECT_EQ(infoMeta->isVisible(), c.infoMetaShown) << int(c.held);
    }

    // The menu closed: the visible partner and the hidden alternate each answer their keystroke.
    w.enabled = {QStringLiteral("performClose:"), QStringLiteral("closeAllAction:")};
    w.activate();
    QTest::keyClick(w.field, Qt::Key_W, Qt::ControlModifier);
    // The last row above left Close All hidden, and Qt does not fire the shortcut of an invisible
    // action, so the menu layer itself has to answer this keystroke.
    QTest::keyClick(w.field, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(w.performed, (QStringList{QStringLiteral("performClose:"), QStringLiteral("closeAllAction:")}));
    EXPECT_TRUE(w.field->text().isEmpty()) << "the alternate's keystroke does not reach the focused field";

    // Moving a key to another item moves its keystroke.
    w.performed.clear();
    // Close gives up Ctrl+W before Close All takes it; with two actions on one key, Qt would find
    // the shortcut ambiguous and trigger neither.
    ZKMenuExtensions::setKeyEquivalent(close, {});
    ZKMenuExtensions::setKeyEquivalent(closeAll, QKeySequence(Qt::CTRL | Qt::Key_W));
    QTest::keyClick(w.field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(w.performed, QStringList{QStringLiteral("closeAllAction:")});
}

TEST(Menu, AKeystrokeValidatesItsItemThenAndNotWhenTheMenuLastOpened)
{
    MenuWindow w;
    QAction *up = addItem(w.file, QStringLiteral("Up"), QStringLiteral("openParent:"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    w.connectItems();
    w.activate();

    // The menu opens while the command cannot act: the item shows disabled.
    Q_EMIT w.file->aboutToShow();
    // Emitting aboutToShow stands for opening the menu and runs the validation; `enabled` is still
    // empty, so the item is refused.
    EXPECT_FALSE(up->isEnabled());
    Q_EMIT w.file->aboutToHide();

    // Now it can: the keystroke is validated at that moment and acts.
    w.enabled = {QStringLiteral("openParent:")};
    // The item was last validated as disabled, and Qt ignores the shortcut of a disabled action.
    // The command can run only if the keystroke brings on a new validation.
    QTest::keyClick(w.field, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.performed, QStringList{QStringLiteral("openParent:")});

    // And it cannot again: nothing happens (the keystroke beeps).
    w.enabled.clear();
    QTest::keyClick(w.field, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w.performed.size(), 1);
    // A refused command is reported as false to a direct caller too.
    EXPECT_FALSE(ZKMenuExtensions::performKeyEquivalent(up));

    // Validation may set the state and the title.
    w.enabled = {QStringLiteral("openParent:")};
    ZKMenuExtensions::install(w.file, {}, {});   // installed once: the first validator stays
    // An action that isn't checkable never reads as checked, so setting the state must also make
    // the item checkable.
    ZKSetMenuItemState(up, ZKMenuItemStateOn);
    EXPECT_TRUE(up->isChecked());
    ZKSetMenuItemState(up, ZKMenuItemStateOff);
    EXPECT_FALSE(up->isChecked());
    EXPECT_EQ(ZKMenuItemState(up), ZKMenuItemStateOff);
}

TEST(Menu, AnItemOfASubmenuNeverOpenedTakesItsKeystrokeThroughTheMenuAbove)
{
    MenuWindow w;
    QMenu *newTab = w.file->addMenu(QStringLiteral("New Tab"));
    QAction *tab = addItem(newTab, QStringLiteral("New Tab"), QStringLiteral("createNewTab:"), QKeySequence(Qt::CTRL | Qt::Key_T));
    // connectItems is not used here, as it would connect only the items directly in the File menu.
    QObject::connect(tab, &QAction::triggered, tab, [tab] { ZKMenuExtensions::performKeyEquivalent(tab); });
    w.activate();
    w.enabled = {QStringLiteral("createNewTab:")};
    // The submenu has had neither install nor aboutToShow, so the item and its validator must be
    // found by way of the File menu.
    QTest::keyClick(w.field, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(w.performed, QStringList{QStringLiteral("createNewTab:")});

    // An item in no installed menu whose trigger comes back to the keystroke handler acts once,
    // never endlessly.
    QMenu loose;
    QAction *alone = addItem(&loose, QStringLiteral("Alone"), QStringLiteral("alone:"));
    int triggered = 0;
    // With no performer installed, performKeyEquivalent falls back to triggering the action, and
    // this handler calls it again from inside that trigger. The inner call must not trigger once
    // more, so the count stops at 1.
    QObject::connect(alone, &QAction::triggered, alone, [&] {
        ++triggered;
        ZKMenuExtensions::performKeyEquivalent(alone);
    });
    EXPECT_TRUE(ZKMenuExtensions::performKeyEquivalent(alone));
    EXPECT_EQ(triggered, 1);
}

TEST(Menu, Helpers)
{
    // Separators: none leading, trailing or doubled; hidden items separate nothing.
    struct Case {
        QStringList layout;   // "-" a separator, "~x" a hidden item
        QStringList expected;
    };
    // In the second row the hidden item does not part the two separators, so the second one goes.
    // In the last row nothing visible follows the separator, which makes it a trailing one.
    const Case cases[] = {
        {{"-", "a", "-", "-", "b", "-"}, {"a", "-", "b"}},
        {{"a", "-", "~h", "-", "b"}, {"a", "-", "~h", "b"}},
        {{"-", "-"}, {}},
        {{"a", "-", "~h"}, {"a", "~h"}},
    };
    for (const Case &c : cases) {
        QMenu menu;
        for (const QString &t : c.layout) {
            if (t == QLatin1String("-"))
                menu.addSeparator();
            else
                menu.addAction(t)->setVisible(!t.startsWith(QLatin1Char('~')));
        }
        // titles() would still list a separator that was merely hidden, so the comparison proves
        // that the surplus ones are taken out of the menu while hidden items stay.
        ZKMenuExtensions::cleanSeparators(&menu);
        EXPECT_EQ(titles(&menu), c.expected) << c.layout.join(QLatin1Char(' ')).toStdString();
    }

    QMenu menu;
    for (const char *t : {"a", "b", "c", "d"})
        menu.addAction(QString::fromLatin1(t));
    // The item at the index itself is kept: 1 leaves a and b, and -1 leaves nothing.
    ZKMenuExtensions::removeAllItemsAfterIndex(&menu, 1);
    EXPECT_EQ(titles(&menu), (QStringList{"a", "b"}));
    ZKMenuExtensions::removeAllItemsAfterIndex(&menu, -1);
    EXPECT_TRUE(menu.actions().isEmpty());

    // Copies keep what an item carries, alternates and submenus included.
    QMenu from;
    QAction *close = addItem(&from, QStringLiteral("Close"), QStringLiteral("performClose:"), QKeySequence(Qt::CTRL | Qt::Key_W));
    ZKSetMenuItemTag(close, 7);
    close->setData(QStringLiteral("/tmp"));
    QAction *all = addItem(&from, QStringLiteral("Close All"), QStringLiteral("closeAllAction:"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    ZKMenuExtensions::setAlternate(all, true, Qt::AltModifier);
    from.addSeparator();
    QMenu *sub = from.addMenu(QStringLiteral("Recent"));
    addItem(sub, QStringLiteral("One"), QStringLiteral("recent:"));
    QMenu to;
    ZKMenuExtensions::copyMenuItems(&from, &to);
    const QList<QAction *> copies = to.actions();
    ASSERT_EQ(copies.size(), 4);
    EXPECT_EQ(ZKMenuItemTag(copies[0]), 7);
    EXPECT_EQ(ZKMenuItemAction(copies[0]), QStringLiteral("performClose:"));
    EXPECT_EQ(copies[0]->data(), QVariant(QStringLiteral("/tmp")));
    EXPECT_EQ(ZKMenuExtensions::keyEquivalent(copies[0]), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_TRUE(ZKMenuExtensions::isAlternate(copies[1]));
    EXPECT_EQ(ZKMenuExtensions::keyEquivalent(copies[1]), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    // The copied alternate has to pair with the copied Close; tied to the original, holding Alt
    // would hide an item in the wrong menu.
    EXPECT_EQ(ZKMenuExtensions::partnerOf(copies[1]), copies[0]);
    EXPECT_TRUE(copies[2]->isSeparator());
    ASSERT_NE(copies[3]->menu(), nullptr);
    // The submenu is copied with its items rather than shared, so the two menus do not depend on
    // one another's.
    EXPECT_NE(copies[3]->menu(), sub);
    EXPECT_EQ(titles(copies[3]->menu()), QStringList{"One"});
}
