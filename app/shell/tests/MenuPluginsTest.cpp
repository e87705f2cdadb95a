// The application's side of the menu plug-ins, over copies of the test plug-in: the Window menu's
// Plug-ins submenu made from the user's plug-in folder (and left disabled with none), the
// application commands that hand items to a plug-in, enabled exactly while it is loaded, and the
// screen-capture commands in the status menu.

#include "OmbrixAppController.h"
#include "ProbemenuFixture.h"
#include "ZKDefaultDirectory.h"
#include "ZKMainMenu.h"
#include "ZKMenuExtensions.h"
#include "ZKOmbrixGlobalMenuMgr.h"
#include "ZKPluginHost.h"
#include "ZKPluginLoader.h"
#include "ZKPluginManager.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QMenu>

namespace {

class MenuPlugins : public ProbemenuFixture {
protected:
    void TearDown() override
    {
        // The shared main menu as it was: the Plug-ins placeholder without a submenu.
        if (QAction *item = ZKMainMenu::sharedInstance().itemWithTag(ZKMainMenu::kPluginsTag); item && item->menu()) {
            delete item->menu();
            item->setMenu(nullptr);
        }
        ZKPluginManager::install(nullptr);
        ZKPluginHost::sharedInstance().setPlugins({});
    }
    void installManager() { ZKPluginManager::install(std::make_unique<ZKPluginManager>(specs())); }
};

QStringList titles(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

// The user's folder is read once at start: its menu plug-ins fill the Plug-ins submenu, sorted by
// title, and choosing an item reaches its plug-in.
TEST_F(MenuPlugins, TheUsersPluginsFillThePluginsSubmenu)
{
    pluginFolder = ZKDefaultDirectory::userApplicationSupportPluginsPath();
    ASSERT_TRUE(pluginFolder.startsWith(QDir::homePath())) << "the test's own home";
    install(QStringLiteral("Zip"), QStringLiteral("t.zip"), QStringLiteral("Zip"));
    install(QStringLiteral("Burn"), QStringLiteral("t.burn"), QStringLiteral("Burn"));
    install(QStringLiteral("Hidden"), QStringLiteral("t.hidden"), QStringLiteral("Hidden"),
            {{QStringLiteral("ZKPluginBundleInfoKey_displayInPluginsMenu"), false}});
    // The plug-in list of this process, as the loader reads it at start (this folder's only: the
    // plug-ins that ship with Ombrix left out).
    ZKPluginLoader::sharedInstance();
    ZKPluginHost::sharedInstance().setPlugins(specs());
    QAction *item = ZKMainMenu::sharedInstance().itemWithTag(ZKMainMenu::kPluginsTag);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(ZKMenuExtensions::isPlaceholder(item));
    EXPECT_EQ(item->menu(), nullptr);

    OmbrixAppController::installMenuPlugins();
    ASSERT_NE(ZKPluginManager::sharedInstance(), nullptr);
    ASSERT_NE(item->menu(), nullptr);
    EXPECT_EQ(titles(item->menu()), (QStringList{"Burn", "Zip"}));
    ZKMainMenu::validateMenu(qobject_cast<QMenu *>(item->parent()));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(calls(QStringLiteral("Hidden")).isEmpty()) << "a plug-in hidden from the menu is not made at start";
    item->menu()->actions().at(1)->trigger();
    EXPECT_EQ(calls(QStringLiteral("Zip")), (QStringList{"plugin", "menuItem", "triggered "}));
}

TEST_F(MenuPlugins, WithoutPluginsThePluginsSubmenuStaysDisabled)
{
    ZKPluginLoader::sharedInstance();   // its list at start, then none
    ZKPluginHost::sharedInstance().setPlugins({});
    QAction *item = ZKMainMenu::sharedInstance().itemWithTag(ZKMainMenu::kPluginsTag);
    ASSERT_NE(item, nullptr);
    OmbrixAppController::installMenuPlugins();
    EXPECT_EQ(item->menu(), nullptr);
    ZKMainMenu::validateMenu(qobject_cast<QMenu *>(item->parent()));
    EXPECT_FALSE(item->isEnabled());
}

// Each command is disabled until a plug-in of its identifier is loaded; then it hands it the items
// and parameter the command gives. Without a browser there is no selection to convert or
// synchronise: those hand nothing.
TEST_F(MenuPlugins, ApplicationCommandsAreEnabledExactlyWhileTheirPluginIsLoaded)
{
    struct Case {
        QString action;
        QString pluginID;
        QString handed;   // the plug-in's record of processItems, empty: none
    };
    const QList<Case> cases = {
        {QStringLiteral("diskImageAction:"), ZKPluginManager::kVolumeforgeID, QStringLiteral("processItems  [{\"new\":\"\"}]")},
        {QStringLiteral("burnAction:"), ZKPluginManager::kDiscwriterID, QStringLiteral("processItems  [null]")},
        {QStringLiteral("convertGraphicAction:"), ZKPluginManager::kImageEditorID, QString()},
        {QStringLiteral("syncFoldersAction:"), ZKPluginManager::kFolderSyncID, QString()},
    };
    OmbrixAppController controller;
    controller.setBuses(QDBusConnection(QStringLiteral("no-bus")), QDBusConnection(QStringLiteral("no-bus")));
    controller.setHooks({});
    ZKSimpleAlert::setPresenter([](const ZKSimpleAlert::Alert &) {});
    controller.launch();
    const auto enabled = [&](const QString &action) {
        QAction item;
        return controller.validateMenuItem(action, &item);
    };
    for (const Case &c : cases)
        EXPECT_FALSE(enabled(c.action)) << qPrintable(c.action);
    int n = 0;
    for (const Case &c : cases)
        install(QString::number(n++), c.pluginID, c.action);
    installManager();
    n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.action));
        EXPECT_TRUE(enabled(c.action));
        EXPECT_TRUE(controller.performAction(c.action, nullptr));
        const QStringList handed = calls(QString::number(n++)).filter(QStringLiteral("processItems"));
        EXPECT_EQ(handed, c.handed.isEmpty() ? QStringList() : QStringList{c.handed});
    }
    ZKSimpleAlert::setPresenter({});
}

// The screen-capture plug-in's commands join the status menu, with their own actions; without it
// the menu is as before.
TEST_F(MenuPlugins, ScreenCaptureCommandsJoinTheStatusMenu)
{
    ZKOmbrixGlobalMenuMgr without;
    without.menuNeedsUpdate();
    const QStringList before = titles(without.statusMenu());
    EXPECT_FALSE(before.contains(QStringLiteral("Screen Capture...")));

    install(QStringLiteral("Snap"), ZKPluginManager::kCaptureID, QStringLiteral("Screen Capture"),
            {{QStringLiteral("ProbemenuSubmenu"), QStringLiteral("Screen Capture...|Screen Capture to Clipboard")}});
    installManager();
    ZKOmbrixGlobalMenuMgr with;
    with.menuNeedsUpdate();
    const QStringList after = titles(with.statusMenu());
    const qsizetype at = after.indexOf(QStringLiteral("Screen Capture..."));
    ASSERT_GT(at, 0) << after.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(after.value(at + 1), QStringLiteral("Screen Capture to Clipboard"));
    EXPECT_EQ(after.value(at - 1), QStringLiteral("-"));
    EXPECT_EQ(after.value(at + 2), QStringLiteral("-"));
    QStringList rest = after;
    rest.remove(at, 3);
    EXPECT_EQ(rest, before);
    with.statusMenu()->actions().at(at)->trigger();
    EXPECT_EQ(calls(QStringLiteral("Snap")).last(), QStringLiteral("triggered Screen Capture..."));
}
