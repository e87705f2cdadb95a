// File > New Tab and File > New Window: their plain commands first, and the tails rebuilt each
// time they open (tab commands and sets with the recently closed tabs; browser sets with their
// check marks), over a real browser window.

#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "TestDir.h"
#include "ZKBrowserSetManager.h"
#include "ZKFileBrowserDocument.h"
#include "ZKMainMenu.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKMenuKeyManager.h"
#include "ZKNewBrowserSubmenu.h"
#include "ZKNewTabSubmenu.h"
#include "ZKRevealer.h"
#include "ZKTabSetManager.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The tail of a submenu as "title[tag]" (separators "-"), with "(off)" for disabled and "(on)" for
// checked items.
QStringList tail(QMenu *menu, qsizetype after)
{
    QStringList out;
    const QList<QAction *> items = menu->actions();
    for (qsizetype i = after + 1; i < items.size(); ++i) {
        QAction *a = items.at(i);
        if (a->isSeparator()) {
            out << QStringLiteral("-");
            continue;
        }
        QString s = a->text().trimmed();
        if (ZKMenuItemAction(a) == QLatin1String("changeTabOptions:"))
            s += QStringLiteral("[%1]").arg(ZKMenuItemTag(a));
        if (!a->isEnabled())
            s += QStringLiteral("(off)");
        if (a->isChecked())
            s += QStringLiteral("(on)");
        out << s;
    }
    return out;
}

struct Window {
    Window() : doc(ZKFileBrowserDocument::makeDocumentAndShow(true)), window(doc->browserWindow())
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    ~Window()
    {
        for (QWidget *w : ZKRevealer::browserWindows(false))
            if (auto *d = dynamic_cast<ZKFileBrowserDocument *>(ZKResponderChain::windowDocument(w))) {
                d->setTerminating(true);
                d->close();
            }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPointer<ZKFileBrowserDocument> doc;
    QPointer<QOBrowserWindow> window;
};

} // namespace

TEST(NewSubmenus, NewWindowListsTheBrowserSetsWithTheDefaultChecked)
{
    ZKNewBrowserSubmenu &submenu = ZKNewBrowserSubmenu::sharedInstance();
    ASSERT_TRUE(submenu.install());
    QMenu *menu = submenu.menu();
    ASSERT_EQ(ZKMainMenu::action(menu->actions().value(submenu.newTabIndex())), "newFileWindowAction:");
    EXPECT_EQ(menu->actions().value(submenu.newTabIndex())->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    Window w;
    // Opened from the menu bar: the File menu opens first, and what validates its items also
    // takes in the submenus it holds.
    auto *fileMenu = qobject_cast<QMenu *>(menu->parentWidget());
    ASSERT_NE(fileMenu, nullptr);
    Q_EMIT fileMenu->aboutToShow();
    ZKBrowserSetManager &sets = ZKBrowserSetManager::sharedInstance();
    sets.addBrowserSet(ZKBrowserSet::browserSetWithName("Work", ZKBrowserOptionsModel::create()));
    sets.addBrowserSet(ZKBrowserSet::browserSetWithName("Home", ZKBrowserOptionsModel::create()));

    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(tail(menu, submenu.newTabIndex()),
              (QStringList{"-", "Default Browser(on)", "Work", "Home", "-", "Save Browser...", "Edit Browsers..."}));
    sets.setDefaultName("Home");
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(tail(menu, submenu.newTabIndex()),
              (QStringList{"-", "Default Browser", "Work", "Home(on)", "-", "Save Browser...", "Edit Browsers..."}));

    // Choosing a set opens a window from it and makes it the default; a set that is gone opens nothing.
    const qsizetype windows = ZKRevealer::browserDocuments().size();
    menu->actions().at(submenu.newTabIndex() + 3)->trigger();
    EXPECT_EQ(ZKRevealer::browserDocuments().size(), windows + 1);
    EXPECT_EQ(sets.defaultName(), "Work");
    submenu.newBrowserWithSetAction(QStringLiteral("Gone"));
    EXPECT_EQ(ZKRevealer::browserDocuments().size(), windows + 1);
    EXPECT_EQ(sets.defaultName(), "Work");

    sets.editorResults({});
    sets.writeNow();
}

TEST(NewSubmenus, NewTabListsTheTabCommandsSetsAndRecentlyClosedTabs)
{
    TestDir dir;
    const QString a = dir.dir("a");
    ZKNewTabSubmenu &submenu = ZKNewTabSubmenu::sharedInstance();
    ASSERT_TRUE(submenu.install());
    QMenu *menu = submenu.menu();
    ASSERT_EQ(ZKMainMenu::action(menu->actions().value(submenu.newTabIndex())), "createNewTab:");
    Window w;
    Q_EMIT menu->aboutToShow();
    // No sets: nothing to edit; combining windows is not answered here.
    EXPECT_EQ(tail(menu, submenu.newTabIndex()),
              (QStringList{"-", "Save Tabs as Tab Set...[2]", "Edit Tab Sets...[3](off)", "-",
                           "Combine All Windows into Tabs[5](off)", "-", "Recently Closed Tabs(off)"}));

    ZKTabSetManager::sharedManager().addTabSet(ZKTabSet::tabSet("Projects", {}, 0));
    ZKTabbedBrowserViewMgr *tabs = w.doc->activeTabs();
    ASSERT_NE(tabs, nullptr);
    tabs->addBrowser(ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(a)), 0, {}));
    tabs->closeTabItem(nullptr);   // the new tab, selected
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(tail(menu, submenu.newTabIndex()),
              (QStringList{"-", "Save Tabs as Tab Set...[2]", "Edit Tab Sets...[3]", "Projects[4]", "-",
                           "Combine All Windows into Tabs[5](off)", "-", "Recently Closed Tabs"}));
    QMenu *recent = menu->actions().last()->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions().first()->text(), "a");
    EXPECT_FALSE(recent->actions().first()->icon().isNull());

    // Reopening it through the item brings the tab back.
    const qsizetype count = tabs->numberOfTabs();
    recent->actions().first()->trigger();
    EXPECT_EQ(tabs->numberOfTabs(), count + 1);

    // A closed tab whose folder is gone is not offered.
    tabs->closeTabItem(nullptr);
    ASSERT_TRUE(QDir(a).removeRecursively());
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(tail(menu, submenu.newTabIndex()).last(), "Recently Closed Tabs(off)");

    ZKTabSetManager::sharedManager().editorResults({});
    ZKTabSetManager::sharedManager().writeNow();
}

// The items made each time New Window and New Tab open get the shortcuts the person gave them.
TEST(NewSubmenus, ItemsMadeOnOpeningGetTheirOwnShortcuts)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.setObject(ZKMenuKeyManager::kMenuKeysKey,
                       QVariantMap{{QStringLiteral("File > New Window > Save Browser..."),
                                    QVariantList{QStringLiteral("b"), qint64(ZKMenuKeyEntry::kCommand | ZKMenuKeyEntry::kOption)}},
                                   {QStringLiteral("File > New Tab > Recently Closed Tabs"),
                                    QVariantList{QStringLiteral("r"), qint64(ZKMenuKeyEntry::kCommand)}}});
    Window w;
    struct Case {
        QMenu *menu;
        QString title;
        QKeySequence expected;
    };
    ASSERT_TRUE(ZKNewBrowserSubmenu::sharedInstance().install());
    ASSERT_TRUE(ZKNewTabSubmenu::sharedInstance().install());
    const QList<Case> cases = {
        {ZKNewBrowserSubmenu::sharedInstance().menu(), QStringLiteral("Save Browser..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B)},
        {ZKNewBrowserSubmenu::sharedInstance().menu(), QStringLiteral("Edit Browsers..."), QKeySequence()},
        // A title without a command keeps none.
        {ZKNewTabSubmenu::sharedInstance().menu(), QStringLiteral("Recently Closed Tabs"), QKeySequence()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        Q_EMIT c.menu->aboutToShow();
        QAction *item = nullptr;
        for (QAction *a : c.menu->actions())
            if (a->text() == c.title)
                item = a;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(ZKMenuExtensions::keyEquivalent(item), c.expected) << ZKMenuKeyEntry::pathOfMenuItem(item).toStdString();
    }
    defaults.removeObjectForKey(ZKMenuKeyManager::kMenuKeysKey);
}
