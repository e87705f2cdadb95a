// The menu-plug-in manager over copies of the test plug-in: the Plug-ins menu in title order where
// its placeholder was, plug-ins hidden from it not made, one host per plug-in, the lookups, and
// plug-ins that throw or have no class.

#include "LogCapture.h"
#include "ProbemenuFixture.h"
#include "QOPluginHost.h"
#include "ZKCocoaPluginHost.h"
#include "ZKMenuItem.h"
#include "ZKPluginManager.h"

#include <QAction>
#include <QMenu>

namespace {

class Manager : public ProbemenuFixture {
protected:
    void TearDown() override { ZKPluginManager::install(nullptr); }
};

QStringList titles(const QMenu &menu)
{
    QStringList out;
    for (const QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

TEST_F(Manager, ThePluginsMenuReplacesItsPlaceholderWithTheItemsInTitleOrder)
{
    install(QStringLiteral("A"), QStringLiteral("t.zip"), QStringLiteral("Zip"));
    install(QStringLiteral("B"), QStringLiteral("t.burn"), QStringLiteral("Burn"));
    install(QStringLiteral("C"), QStringLiteral("t.hidden"), QStringLiteral("Hidden"),
            {{QStringLiteral("ZKPluginBundleInfoKey_displayInPluginsMenu"), false}});
    install(QStringLiteral("D"), QStringLiteral("t.checksum"), QStringLiteral("Checksum"));
    install(QStringLiteral("E"), QStringLiteral("t.noitem"), QStringLiteral("None"), {{QStringLiteral("ProbemenuNoItems"), true}});
    ZKPluginManager manager(specs());
    ASSERT_EQ(manager.plugins().size(), 5);

    QMenu menu;
    menu.addAction(QStringLiteral("Before"));
    QMenu *sub = menu.addMenu(QStringLiteral("Plug-ins"));
    sub->addAction(QStringLiteral("First"));
    ZKSetMenuItemTag(sub->addAction(QStringLiteral("placeholder")), ZKPluginManager::kPluginsPlaceholderTag);
    sub->addAction(QStringLiteral("Last"));

    EXPECT_EQ(manager.buildPluginsMenu(&menu), 3);
    EXPECT_EQ(titles(*sub), (QStringList{"First", "Burn", "Checksum", "Zip", "Last"}));
    for (const QAction *a : sub->actions()) {
        EXPECT_FALSE(ZKMenuItemHasTag(a) && ZKMenuItemTag(a) == ZKPluginManager::kPluginsPlaceholderTag);
        if (a->text() != QLatin1String("First") && a->text() != QLatin1String("Last"))
            EXPECT_EQ(a->property("ZKIndentationLevel").toInt(), 1);
    }
    EXPECT_EQ(titles(menu), (QStringList{"Before", "Plug-ins"}));
    // The hidden plug-in was not made; the others were, once, and asked for their item once.
    EXPECT_TRUE(calls(QStringLiteral("C")).isEmpty());
    EXPECT_EQ(calls(QStringLiteral("A")), (QStringList{"plugin", "menuItem"}));
    EXPECT_EQ(calls(QStringLiteral("E")), (QStringList{"plugin", "menuItem"}));

    // Choosing an item reaches its plug-in.
    sub->actions().at(1)->trigger();
    EXPECT_EQ(calls(QStringLiteral("B")).last(), QStringLiteral("triggered "));
    // Asked for later, the hidden plug-in is made then.
    ASSERT_NE(manager.pluginWithID(QStringLiteral("t.hidden"))->pluginInstance(), nullptr);
    EXPECT_EQ(calls(QStringLiteral("C")), QStringList{"plugin"});
}

TEST_F(Manager, WithoutThePlaceholderOrWithoutItemsTheMenusStayAsTheyAre)
{
    install(QStringLiteral("A"), QStringLiteral("t.a"), QStringLiteral("A"));
    ZKPluginManager manager(specs());
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    EXPECT_EQ(manager.buildPluginsMenu(&menu), 0);
    EXPECT_EQ(manager.buildPluginsMenu(nullptr), 0);
    EXPECT_EQ(titles(menu), QStringList{"One"});

    // No plug-ins: the placeholder goes and nothing comes.
    ZKPluginManager none({});
    ZKSetMenuItemTag(menu.addAction(QStringLiteral("placeholder")), ZKPluginManager::kPluginsPlaceholderTag);
    EXPECT_EQ(none.buildPluginsMenu(&menu), 0);
    EXPECT_EQ(titles(menu), QStringList{"One"});
}

TEST_F(Manager, EachPluginHasAHostOfItsOwn)
{
    install(QStringLiteral("A"), QStringLiteral("t.a"), QStringLiteral("A"));
    install(QStringLiteral("B"), QStringLiteral("t.b"), QStringLiteral("B"));
    ZKPluginManager manager(specs());
    ZKMenuPluginInstance *a = manager.pluginWithID(QStringLiteral("t.a"));
    ZKMenuPluginInstance *b = manager.pluginWithID(QStringLiteral("t.b"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->menuHost(), nullptr) << "nothing is made before it is needed";
    ASSERT_TRUE(a->pluginInstance() && b->pluginInstance());
    ASSERT_TRUE(a->menuHost() && b->menuHost());
    EXPECT_NE(a->menuHost(), b->menuHost());
    EXPECT_EQ(a->menuHost()->menuPlugin(), a);
    EXPECT_EQ(b->menuHost()->menuPlugin(), b);
    EXPECT_NE(a->menuHost()->modifyAttributeNotificationName(), b->menuHost()->modifyAttributeNotificationName());
    EXPECT_EQ(a->pluginInstance(), a->pluginInstance()) << "made once";
    EXPECT_EQ(calls(QStringLiteral("A")), QStringList{"plugin"});
}

TEST_F(Manager, LookupsFindTheFirstPluginOfAnIdentifierOrNothing)
{
    install(QStringLiteral("A"), ZKPluginManager::kVolumeforgeID, QStringLiteral("Disk Image"));
    install(QStringLiteral("B"), ZKPluginManager::kVolumeforgeID, QStringLiteral("Second"));
    install(QStringLiteral("C"), ZKPluginManager::kDiscwriterID, QStringLiteral("Burn"));
    ZKPluginManager manager(specs());
    EXPECT_EQ(manager.volumeforge(), manager.plugins().at(0).get());
    EXPECT_EQ(manager.discwriter(), manager.plugins().at(2).get());
    EXPECT_EQ(manager.hexViewPlugin(), nullptr);
    EXPECT_EQ(manager.imageEditorPlugin(), nullptr);
    EXPECT_EQ(manager.pluginWithID(QStringLiteral("no.such")), nullptr);
    EXPECT_EQ(manager.pluginWithID(QString()), nullptr);

    // Through the shared manager: nothing before it is installed.
    EXPECT_EQ(ZKPluginManager::loadedPlugin(ZKPluginManager::kDiscwriterID), nullptr);
    EXPECT_FALSE(ZKPluginManager::processItems(ZKPluginManager::kDiscwriterID, {}, {}));
    ZKPluginManager::install(std::make_unique<ZKPluginManager>(specs()));
    EXPECT_NE(ZKPluginManager::loadedPlugin(ZKPluginManager::kDiscwriterID), nullptr);
    EXPECT_EQ(ZKPluginManager::loadedPlugin(ZKPluginManager::kHexViewID), nullptr);
}

TEST_F(Manager, ItemsHandedToAPluginReachItWithTheParameter)
{
    install(QStringLiteral("A"), QStringLiteral("t.takes"), QStringLiteral("Takes"));
    install(QStringLiteral("B"), QStringLiteral("t.refuses"), QStringLiteral("Refuses"), {{QStringLiteral("ProbemenuTakesNoItems"), true}});
    ZKPluginManager::install(std::make_unique<ZKPluginManager>(specs()));
    const QString one = dir.file(QStringLiteral("one.txt"), "1");
    const QString two = dir.dir(QStringLiteral("two"));
    const ZKFileDescList items = ZKFileDesc::pathsToDescs({one, two});

    QVariant answer;
    EXPECT_TRUE(ZKPluginManager::processItems(QStringLiteral("t.takes"), items, QVariantMap{{"new", ""}}, &answer));
    EXPECT_EQ(answer.toString(), QStringLiteral("processed 2"));
    EXPECT_EQ(calls(QStringLiteral("A")).last(), QStringLiteral("processItems %1|%2 [{\"new\":\"\"}]").arg(one, two));

    // A module hands items through its host the same way; an identifier of no plug-in does nothing.
    QWidget window;
    QOPluginHost host(&window);
    host.processItems(ZKFileDesc::pathsToDescs({one}), QStringLiteral("t.takes"), QStringLiteral("from a module"));
    EXPECT_EQ(calls(QStringLiteral("A")).last(), QStringLiteral("processItems %1 [\"from a module\"]").arg(one));
    const QStringList before = calls(QStringLiteral("A"));
    host.processItems(items, QStringLiteral("no.such"), {});
    EXPECT_EQ(calls(QStringLiteral("A")), before);

    // A plug-in that takes no items is not handed them and answers nothing.
    answer = QStringLiteral("unchanged");
    EXPECT_TRUE(ZKPluginManager::processItems(QStringLiteral("t.refuses"), items, {}, &answer));
    EXPECT_FALSE(answer.isValid());
    EXPECT_EQ(calls(QStringLiteral("B")), QStringList{"plugin"});
}

// What a plug-in throws is caught and logged, and the plug-in is skipped: the menu is built
// without its item, its items answer nothing. One that throws while it is made is not made again.
TEST_F(Manager, APluginThatThrowsIsLoggedAndSkipped)
{
    struct Case {
        const char *call;
        int menuItems;      // in the Plug-ins menu besides the good plug-in's
        bool made;          // the plug-in object exists afterwards
        bool answers;       // processItems answers
    };
    for (const Case &c : {Case{"plugin", 0, false, false}, Case{"menuItem", 0, true, true}, Case{"processItems", 1, true, false}}) {
        SCOPED_TRACE(c.call);
        pluginFolder = QStringLiteral("PlugIns-") + QString::fromLatin1(c.call);
        install(QStringLiteral("Good"), QStringLiteral("t.good"), QStringLiteral("Good"));
        install(QStringLiteral("Bad"), QStringLiteral("t.bad"), QStringLiteral("Bad"), {{QStringLiteral("ProbemenuThrows"), QString::fromLatin1(c.call)}});
        ZKPluginManager manager(specs());
        LogCapture log;
        QMenu menu;
        ZKSetMenuItemTag(menu.addAction(QStringLiteral("placeholder")), ZKPluginManager::kPluginsPlaceholderTag);
        EXPECT_EQ(manager.buildPluginsMenu(&menu), 1 + c.menuItems);
        EXPECT_EQ(menu.actions().first()->text(), c.menuItems ? QStringLiteral("Bad") : QStringLiteral("Good"));
        ZKMenuPluginInstance *bad = manager.pluginWithID(QStringLiteral("t.bad"));
        EXPECT_EQ(bad->pluginInstance() != nullptr, c.made);
        EXPECT_EQ(bad->processItems({}, {}).isValid(), c.answers);
        bad->contextualMenuItem();
        bad->pluginInstance();
        EXPECT_TRUE(log.contains(QStringLiteral("threw"))) << log.lines().join('\n').toStdString();
        EXPECT_EQ(calls(QStringLiteral("Bad")).count(QStringLiteral("plugin")), 1) << "made, or tried, once";
    }
}

// A bundle whose class cannot be made has no plug-in: its items are null, it takes no items, and
// that is logged once however often it is asked.
TEST_F(Manager, APluginWithoutAClassIsLoggedOnce)
{
    install(QStringLiteral("A"), {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("t.noclass")},
                                  {QStringLiteral("NSPrincipalClass"), QStringLiteral("NoSuchClass")}});
    ZKPluginManager manager(specs());
    ASSERT_EQ(manager.plugins().size(), 1);
    ZKMenuPluginInstance *plugin = manager.plugins().first().get();
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plugin->pluginInstance(), nullptr);
        EXPECT_EQ(plugin->menuItem(), nullptr);
        EXPECT_EQ(plugin->contextualMenuItem(), nullptr);
        EXPECT_FALSE(plugin->processItems({}, QStringLiteral("x")).isValid());
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("no principal class")).size(), 1) << log.lines().join('\n').toStdString();
}
