// Every item of the main menu and of the list's contextual menu, in a real window over a real
// folder with a file selected, shows enabled exactly when the rule its command was registered
// with answers yes: no second rule decides a menu item. Checked with the keyboard focus in the
// list, in the path bar and in the menu bar (which stands for the view the user was in).

#include "BrowserActions.h"
#include "BrowserModel.h"
#include "OmbrixAppController.h"
#include "QOTrash.h"
#include "QOBarSlot.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "QOBrowserWindow.h"
#include "TestDir.h"
#include "ZKBrowserViewController.h"
#include "ZKCombiView.h"
#include "ZKFileBrowserDocument.h"
#include "ZKFileBrowsersManager.h"
#include "ZKMainMenu.h"
#include "ZKPaneBars.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The responder whose table holds the action: the chain's target, what it forwards to, or, for a
// browser view, its browser's commands.
const ZKResponder *registrant(const QString &action, QWidget *start, const BrowserActions *browserActions)
{
    const ZKResponder *r = ZKResponderChain::targetForAction(action, start);
    const bool found = r != nullptr;
    for (int hops = 0; r && hops < 8; ++hops) {
        if (r->ZKResponder::respondsToAction(action))
            return r;
        r = r->forwardingTargetForAction(action);
    }
    return found && browserActions && browserActions->ZKResponder::respondsToAction(action) ? browserActions : nullptr;
}

// What the registered rule answers for the item: the table's own validator, not an override.
bool registeredAnswer(QAction *item, const QString &action, QWidget *start, const BrowserActions *browserActions)
{
    const ZKResponder *owner = start ? registrant(action, start, browserActions) : nullptr;
    return owner && owner->ZKResponder::validateAction(action, item);
}

struct Mismatch {
    QString path;
    bool shown;
};

std::string describe(const QList<Mismatch> &mismatches)
{
    QStringList lines;
    for (const Mismatch &m : mismatches)
        lines << QStringLiteral("%1 shows %2").arg(m.path, m.shown ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    return lines.join(QLatin1Char('\n')).toStdString();
}

struct MenuWalk {
    const BrowserActions *browserActions = nullptr;
    QList<Mismatch> mismatches;
    int checked = 0;

    // Opens the menu as the menu bar or a right click opens it (its fillers and its validation
    // run), compares each item with its command's rule, then does the same in each submenu.
    // `start` gives where an item's command starts.
    void walk(QMenu *menu, const QString &path, const std::function<QWidget *(QAction *)> &start)
    {
        Q_EMIT menu->aboutToShow();
        compare(menu, path, start);
    }

    // The items as shown, then with Alt held (the alternates in place of their partners).
    void compare(QMenu *menu, const QString &path, const std::function<QWidget *(QAction *)> &start)
    {
        for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::AltModifier)}) {
            ZKMenuExtensions::applyModifiers(menu, modifiers);
            for (QAction *a : menu->actions()) {
                const QString action = ZKMenuItemAction(a);
                if (!a->isVisible() || a->isSeparator() || a->menu() || action.isEmpty())
                    continue;
                if (modifiers != Qt::NoModifier && !ZKMenuExtensions::isAlternate(a))
                    continue;   // seen in the first pass
                // An item made disabled for good (no carrier of its submenu) is no command's.
                const bool expected = !a->property("ZKAlwaysDisabled").toBool() && registeredAnswer(a, action, start(a), browserActions);
                ++checked;
                if (a->isEnabled() != expected)
                    mismatches << Mismatch{path + QStringLiteral(" > ") + a->text() + QStringLiteral(" (") + action + QLatin1Char(')'),
                                           a->isEnabled()};
            }
        }
        ZKMenuExtensions::applyModifiers(menu, Qt::NoModifier);
        for (QAction *a : menu->actions())
            if (a->menu() && a->isVisible())
                walk(a->menu(), path + QStringLiteral(" > ") + a->text(), start);
    }
};

class MenuValidation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZKResponderChain::setApplicationDelegate(&controller);
        // The window's bars as the program makes them.
        ZKPaneBars::install();
        ASSERT_TRUE(controller.hooks().setupMenuBar);
        controller.hooks().setupMenuBar();
        dir.file(QStringLiteral("notes.txt"), "some words");
        dir.file(QStringLiteral("other.txt"), "more words");
        dir.dir(QStringLiteral("folder"));
        ZKFileBrowsersManager::sharedInstance().appendDocumentOptions(
            {ZKBrowserOptionsModel::create(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
        doc = ZKFileBrowserDocument::makeDocumentAndShow(true, {});
        ASSERT_TRUE(doc);
        window = doc->browserWindow();
        window->resize(900, 600);
        showAndSelect(dir.path(), dir.abs(QStringLiteral("notes.txt")));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        walk.browserActions = doc->browser()->browserModel()->viewController()->browserActions();
        ASSERT_TRUE(walk.browserActions);
    }

    void showAndSelect(const QString &folder, const QString &item)
    {
        doc->showFolder(ZKFileDesc::descNoResolve(folder));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            Browser *b = doc->browser();
            return b && b->serverRequest() && b->serverRequest()->directory()->path() == folder && !b->isBusy();
        }, 10000));
        Browser *b = doc->browser();
        b->selectDescs({ZKFileDesc::descNoResolve(item)}, false, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return b->numItemsSelected() == 1; }, 10000));
    }

    // The main menu's item as it shows when its menu opens.
    bool shownEnabled(QAction *item)
    {
        for (QObject *o : item->associatedObjects())
            if (auto *menu = qobject_cast<QMenu *>(o))
                Q_EMIT menu->aboutToShow();
        return item->isEnabled();
    }

    void TearDown() override
    {
        if (window) {
            doc->setTerminating(true);
            window->closeWithoutAsking();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZKResponderChain::setApplicationDelegate(nullptr);
        ZKPaneBars::uninstall();
    }

    QWidget *listView() const { return doc->browser()->responderView(); }

    void focusList()
    {
        listView()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == listView(); }));
    }

    void focusPathBar()
    {
        QOBrowserViewController *pane = doc->container()->activeBrowserViewController();
        ASSERT_TRUE(pane && pane->pathBarSlot());
        doc->browserOptions()->setShowPathNavigator(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->pathBarSlot()->bar() && pane->pathBarSlot()->bar()->isVisible(); }));
        QWidget *bar = pane->pathBarSlot()->bar();
        // Typing a path, as Go > Edit Path starts it.
        doc->container()->setPathBarEditable(true);
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() && bar->isAncestorOf(QApplication::focusWidget()); }, 1000))
            bar->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QWidget *f = QApplication::focusWidget();
            return f && (f == bar || bar->isAncestorOf(f));
        }));
    }

    // The keyboard in the menu bar (Alt+F, or Escape out of a menu) after it was in the list.
    void focusMenuBar()
    {
        focusList();
        window->menuBar()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == window->menuBar(); }));
    }

    void walkMainMenu()
    {
        for (QMenu *menu : ZKMainMenu::sharedInstance().menus())
            walk.walk(menu, menu->title(), [](QAction *) { return QApplication::focusWidget(); });
    }

    // The list's contextual menu, opened by a right click on the selected file.
    void walkContextualMenu()
    {
        Browser *b = doc->browser();
        auto *view = qobject_cast<QAbstractScrollArea *>(listView());
        ASSERT_TRUE(view);
        const QRect rect = b->screenRectForItemWithDesc(ZKFileDesc::descNoResolve(dir.abs(QStringLiteral("notes.txt"))), nullptr);
        ASSERT_FALSE(rect.isEmpty());
        const QPoint global = rect.center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, view->viewport()->mapFromGlobal(global), global);
        QApplication::sendEvent(view->viewport(), &click);
        QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        const auto start = [](QAction *a) { return ZKMenuCommandMgr::startOf(a); };
        // The right click filled and validated it; its submenus validate as they open.
        walk.compare(menu, QStringLiteral("contextual menu"), start);
        menu->close();
    }

    OmbrixAppController controller;
    TestDir dir;
    QPointer<ZKFileBrowserDocument> doc;
    QPointer<QOBrowserWindow> window;
    MenuWalk walk;
};

} // namespace

TEST_F(MenuValidation, ItemsShowWhatTheirCommandsRulesAnswerWithTheFocusInTheList)
{
    focusList();
    walkMainMenu();
    walkContextualMenu();
    EXPECT_GT(walk.checked, 60);
    EXPECT_TRUE(walk.mismatches.isEmpty()) << describe(walk.mismatches);
}

TEST_F(MenuValidation, ItemsShowWhatTheirCommandsRulesAnswerWithTheFocusInThePathBar)
{
    focusPathBar();
    walkMainMenu();
    walkContextualMenu();
    EXPECT_GT(walk.checked, 60);
    EXPECT_TRUE(walk.mismatches.isEmpty()) << describe(walk.mismatches);
}

TEST_F(MenuValidation, ItemsShowWhatTheirCommandsRulesAnswerWithTheFocusInTheMenuBar)
{
    focusMenuBar();
    walkMainMenu();
    walkContextualMenu();
    EXPECT_GT(walk.checked, 60);
    EXPECT_TRUE(walk.mismatches.isEmpty()) << describe(walk.mismatches);
}

// What the trial found: Select All and the Copy Path items disabled while their commands work,
// Put Back enabled outside the trash where it does nothing.
TEST_F(MenuValidation, SelectAllCopyPathAndPutBackShowAsTheirCommandsAct)
{
    focusList();
    ZKMainMenu &menu = ZKMainMenu::sharedInstance();
    QAction *selectAll = menu.itemWithAction(QStringLiteral("selectAll:"));
    QAction *putBack = menu.itemWithAction(QStringLiteral("putBackAction:"));
    QAction *copyPath = menu.itemWithTag(ZKMainMenu::kCopyPathTag);
    ASSERT_TRUE(selectAll && putBack && copyPath);
    EXPECT_TRUE(shownEnabled(selectAll));
    EXPECT_FALSE(shownEnabled(putBack)) << "a file outside the trash";
    ASSERT_TRUE(shownEnabled(copyPath) && copyPath->menu());
    Q_EMIT copyPath->menu()->aboutToShow();
    int copyPathItems = 0;
    for (QAction *a : copyPath->menu()->actions())
        if (!ZKMenuItemAction(a).isEmpty()) {
            ++copyPathItems;
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }
    EXPECT_GE(copyPathItems, 5);

    // The same file in the trash goes back.
    const QOTrash::TrashResult trashed = QOTrash().trash(QFile::encodeName(dir.abs(QStringLiteral("other.txt"))));
    ASSERT_EQ(trashed.error, 0);
    const QString inTrash = QFile::decodeName(trashed.trashedPath);
    showAndSelect(QFileInfo(inTrash).absolutePath(), inTrash);
    focusList();
    EXPECT_TRUE(shownEnabled(putBack));
    ZKMenuExtensions::performKeyEquivalent(putBack);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dir.exists(QStringLiteral("other.txt")); }, 10000));
}
