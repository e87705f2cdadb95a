/*
 * Tests how browser window options are archived, copied and tied to the saved default model.
 * Models are built fresh or from hand-made archive maps, changed through their setters, and then
 * compared by getter, by whole archive or by what was saved in the user defaults. A following
 * window passes its changes to the manager's default model, which saves itself under one key. That
 * manager and the user defaults are shared by the process, so the test that needs a default stored
 * beforehand runs in a process of its own.
 */
#include "ZKBrowserOptionsModelMgr.h"
#include "LogCapture.h"
#include "Unprivileged.h"

#include "ZKPropertyList.h"
#include "ZKUserDefaults.h"

#include <gtest/gtest.h>

namespace {
// Builds a model from bare key and value pairs by adding the class entry that the unarchiver is
// asked for. The insert comes last, so it replaces a "$class" given in the values. The result is
// null when the archive can't be opened, so callers check it before use.
ZKBrowserOptionsModelPtr unarchive(const QVariantMap &values)
{
    QVariantMap archive = values;
    archive.insert(QStringLiteral("$class"), QStringLiteral("ZKBrowserOptionsModel"));
    auto coder = ZKKeyedUnarchiver::open(archive, ZKBrowserOptionsModel::staticClassName());
    return coder ? ZKBrowserOptionsModel::fromCoder(*coder) : nullptr;
}

// Takes no position on showDualBrowser, because the archive with "r" set differs from a new model
// in just that value. The text in `what` tells which of the callers' models failed.
void expectInitialValues(const ZKBrowserOptionsModel &m, const char *what)
{
    EXPECT_TRUE(m.showPathNavigator()) << what;
    EXPECT_TRUE(m.showBookmarksBar()) << what;
    EXPECT_TRUE(m.showStatusBar()) << what;
    EXPECT_TRUE(m.allowsDualBrowser()) << what;
    EXPECT_FALSE(m.verticalDualBrowser()) << what;
    EXPECT_FALSE(m.dualBrowserSwapped()) << what;
    EXPECT_FALSE(m.altBrowserActive()) << what;
    EXPECT_EQ(m.toolbarState(), 0) << what;
    EXPECT_EQ(m.horizontalDividerPosition(), -20.0) << what;
    EXPECT_EQ(m.verticalDividerPosition(), 120.0) << what;
    EXPECT_TRUE(m.tabModels().isEmpty()) << what;
    EXPECT_TRUE(m.altTabModels().isEmpty()) << what;
    EXPECT_EQ(m.selectedTab(), 0) << what;
    EXPECT_FALSE(m.windowState().hasFrame()) << what;
    EXPECT_FALSE(m.syncWithDefaultModel()) << what;
}
} // namespace

TEST(ZKBrowserOptionsModel, NewModelsAndArchivesWithMissingOrBadKeysHoldInitialValues)
{
    auto fresh = ZKBrowserOptionsModel::create();
    expectInitialValues(*fresh, "new model");
    EXPECT_FALSE(fresh->showDualBrowser());

    auto onlyDual = unarchive({{QStringLiteral("r"), true}});
    ASSERT_TRUE(onlyDual);
    expectInitialValues(*onlyDual, "archive with only \"r\"");
    EXPECT_TRUE(onlyDual->showDualBrowser());

    // Values of the wrong type read as missing.
    LogCapture log;
    // The type has to match exactly, and a number does not stand in for a flag: "u" holds 1 here
    // and the model still does not follow the default, while the boolean true under the same key
    // makes it follow in a later test.
    auto bad = unarchive({{QStringLiteral("a"), QStringLiteral("no")}, {QStringLiteral("d"), QStringLiteral("tabs")},
                          {QStringLiteral("h"), 3}, {QStringLiteral("o"), QStringLiteral("x")}, {QStringLiteral("w"), QStringLiteral("wide")},
                          {QStringLiteral("u"), 1}, {QStringLiteral("t"), QStringLiteral("not data")},
                          {QStringLiteral("f"), QVariantList{QVariantMap{{QStringLiteral("$class"), QStringLiteral("Other")}}}}});
    ASSERT_TRUE(bad);
    expectInitialValues(*bad, "archive with values of the wrong type");
    EXPECT_TRUE(bad->defaultsClient().allKeys().isEmpty());
    EXPECT_FALSE(log.lines().isEmpty());
}

TEST(ZKBrowserOptionsModel, ArchiveAndCopyKeepEverythingButTheItemsToSelect)
{
    // New tabs take their style from this setting, so it must be set before the first tab is
    // created. The tabs made further down in this test pick it up as well.
    ZKUserDefaults::standardUserDefaults().setInteger(QStringLiteral("kZKNewWindowsViewType"), 4);
    auto tab = ZKBrowserTabModel::create();
    EXPECT_EQ(tab->browserStyle(), 4);
    EXPECT_TRUE(tab->path().isNull());
    tab->setPath(QStringLiteral("/home/u/Documents"));
    // One null entry is enough to make the list non-empty, which is what shows that the copy
    // dropped it.
    tab->setSelectDescs({nullptr});
    auto tabCopy = tab->copy();
    EXPECT_EQ(tabCopy->browserStyle(), 4);
    EXPECT_EQ(tabCopy->path(), QStringLiteral("/home/u/Documents"));
    EXPECT_TRUE(tabCopy->selectDescs().isEmpty());

    // A tab archive without a style reads as style 0, whatever new windows use.
    auto styleless = ZKKeyedUnarchiver::open(QVariantMap{{QStringLiteral("$class"), QStringLiteral("ZKBrowserTabModel")}},
                                             ZKBrowserTabModel::staticClassName());
    EXPECT_EQ(ZKBrowserTabModel::fromCoder(*styleless)->browserStyle(), 0);
    // A null path is left out of the archive instead of being written as an empty string.
    EXPECT_FALSE(ZKBrowserTabModel::create()->archive().archive().contains(QStringLiteral("Path")));

    // Gives the fields values that differ from the initial ones, such as toolbar state 2 instead
    // of 0 and a divider at 333.5 instead of -20, so that a field lost in the copy shows up as a
    // difference.
    auto m = ZKBrowserOptionsModel::create();
    m->setShowBookmarksBar(false);
    m->setShowDualBrowser(true);
    m->setVerticalDualBrowser(true);
    m->setDualBrowserSwapped(true);
    m->setAltBrowserActive(true);
    m->setToolbarState(2);
    m->setTabModels({tab, ZKBrowserTabModel::create()});
    m->setSelectedTab(1);
    m->setAltTabModels({tab});
    ZKWindowStateModel state;
    state.setFrame(QRectF(5, 6, 700, 500));
    m->setWindowState(state);
    m->setHorizontalDividerPosition(333.5);
    m->setVerticalDividerPosition(-1);
    m->defaultsClient().setObject(240.0, QStringLiteral("leftShelfWidth"));

    const QVariantMap archive = m->archive().archive();
    EXPECT_FALSE(archive.contains(QStringLiteral("allowsDualBrowser")));
    auto copy = m->copy();
    ASSERT_TRUE(copy);
    // Comparing whole archives covers the archived fields at once; the checks after it look at
    // what an equal archive can't show, such as object identity and the dropped items to select.
    EXPECT_EQ(copy->archive().archive(), archive);
    ASSERT_EQ(copy->tabModels().size(), 2);
    EXPECT_NE(copy->tabModels()[0], tab);   // tabs are copies
    EXPECT_EQ(copy->tabModels()[0]->path(), tab->path());
    EXPECT_TRUE(copy->tabModels()[0]->selectDescs().isEmpty());
    EXPECT_EQ(copy->windowState(), state);
    EXPECT_EQ(copy->defaultsClient().objectForKey(QStringLiteral("leftShelfWidth")).toDouble(), 240.0);
    EXPECT_TRUE(copy->description().startsWith(QStringLiteral("defaultsContainer_manualUpdate: ")));
    // The description puts no separator between one value and the next name, so the expected text
    // runs together.
    EXPECT_TRUE(copy->description().contains(QStringLiteral("horizontalDividerPosition: 333.5verticalDividerPosition: -1")));

    // The archive survives a round trip through a property-list file.
    auto back = ZKKeyedUnarchiver::openData(ZKPropertyList::toData(archive), ZKBrowserOptionsModel::staticClassName());
    ASSERT_TRUE(back);
    // Archiving the restored model again and comparing the maps shows that no value was lost or
    // altered by the file format.
    EXPECT_EQ(ZKBrowserOptionsModel::fromCoder(*back)->archive().archive(), archive);
}

TEST(ZKBrowserOptionsModel, AFollowingModelCopiesItsLayoutIntoTheSavedDefault)
{
    auto &defaults = ZKUserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("Default:ZKBrowserOptionsModel");
    EXPECT_EQ(ZKBrowserOptionsModelMgr::defaultsKey(), key);
    // Asking for the default model does not save it, which the check of the stored key below
    // relies on. That key must not have been written earlier in this process.
    auto def = ZKBrowserOptionsModelMgr::sharedInstance().defaultOptionsModel();
    ASSERT_TRUE(def);
    EXPECT_FALSE(defaults.hasStoredValue(key));   // nothing stored yet: a new model

    // The archived flag alone makes the model follow the default; no call to
    // syncWithDefaultOptionModel is needed after loading.
    auto window = unarchive({{QStringLiteral("u"), true}});
    ASSERT_TRUE(window->syncWithDefaultModel());
    LogCapture log;
    // Each setter travels from the window to the default model and from there to the user
    // defaults. The checks read both ends: `def` in memory, and `saved` as a new model loaded from
    // the key.
    window->setShowStatusBar(false);
    window->setVerticalDividerPosition(300);
    window->setDualBrowserSwapped(true);
    EXPECT_FALSE(def->showStatusBar());
    EXPECT_EQ(def->verticalDividerPosition(), 300);
    EXPECT_TRUE(def->dualBrowserSwapped());
    auto saved = ZKModelObject::loadFromUserDefaults<ZKBrowserOptionsModel>(key);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->showStatusBar());
    EXPECT_EQ(saved->verticalDividerPosition(), 300);

    // The tabs of a window never reach the default.
    window->setTabModels({ZKBrowserTabModel::create()});
    window->setSelectedTab(3);
    EXPECT_TRUE(def->tabModels().isEmpty());
    EXPECT_EQ(def->selectedTab(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("disabled save for key : tabModels")));
    EXPECT_TRUE(log.contains(QStringLiteral("disabled save for key : selectedTab")));

    // Container values follow too, and observers of the window hear of them.
    QStringList heard;
    // The address of `heard` doubles as the observer's identity for removeObserver. The callback
    // writes into that local list, so the registration is taken off before the test ends.
    window->addObserver(&heard, [&](const ZKNotification &n) { heard << n.changedKeys(); });
    window->defaultsClient().setObject(180.0, QStringLiteral("rightShelfWidth"));
    // A change inside the container is announced under one fixed key, whatever value was set, so
    // an observer does not learn that it was "rightShelfWidth".
    EXPECT_EQ(heard, QStringList{QStringLiteral("defaultsContainer_manualUpdate")});
    EXPECT_EQ(def->defaultsClient().objectForKey(QStringLiteral("rightShelfWidth")).toDouble(), 180.0);
    saved = ZKModelObject::loadFromUserDefaults<ZKBrowserOptionsModel>(key);
    EXPECT_EQ(saved->defaultsClient().objectForKey(QStringLiteral("rightShelfWidth")).toDouble(), 180.0);
    EXPECT_TRUE(defaults.synchronize());

    // A model that does not follow changes nothing in the default.
    window->syncWithDefaultOptionModel(false);
    window->setShowStatusBar(true);
    window->defaultsClient().setObject(1.0, QStringLiteral("rightShelfWidth"));
    EXPECT_FALSE(def->showStatusBar());
    EXPECT_EQ(def->defaultsClient().objectForKey(QStringLiteral("rightShelfWidth")).toDouble(), 180.0);
    window->removeObserver(&heard);
}

// Restoring needs two things together: the model does not follow the default, and its window state
// has a frame. The steps go through following without a frame, following with one, own with a
// frame and own without one; the third alone gives true.
TEST(ZKBrowserOptionsModel, FollowingRegistersOnceAndWindowStateIsRestoredOnlyWhenOwn)
{
    auto m = ZKBrowserOptionsModel::create();
    m->syncWithDefaultOptionModel(true);
    m->syncWithDefaultOptionModel(true);
    EXPECT_EQ(m->observerCount(), 1);
    EXPECT_FALSE(m->shouldRestoreWindowState());
    ZKWindowStateModel framed;
    framed.setFrame(QRectF(0, 0, 640, 480));
    m->setWindowState(framed);
    EXPECT_FALSE(m->shouldRestoreWindowState());   // following: the default decides
    m->syncWithDefaultOptionModel(false);
    EXPECT_EQ(m->observerCount(), 0);
    EXPECT_TRUE(m->shouldRestoreWindowState());
    m->setWindowState(ZKWindowStateModel());
    EXPECT_FALSE(m->shouldRestoreWindowState());   // empty frame
}

TEST(ZKBrowserOptionsModelMgr, StartsFromTheStoredDefault)
{
    // The manager reads the stored default when it is made, the first time a process asks for it.
    runInFreshProcess([] {
        // The model is saved before the first sharedInstance call, because the manager would not
        // look at the stored value again afterwards.
        auto stored = ZKBrowserOptionsModel::create();
        stored->setShowPathNavigator(false);
        stored->setShowDualBrowser(true);
        stored->saveToUserDefaults(ZKBrowserOptionsModelMgr::defaultsKey());
        auto def = ZKBrowserOptionsModelMgr::sharedInstance().defaultOptionsModel();
        EXPECT_FALSE(def->showPathNavigator());
        EXPECT_TRUE(def->showDualBrowser());
        // A change of the default itself is saved.
        def->setShowBookmarksBar(false);
        EXPECT_FALSE(ZKModelObject::loadFromUserDefaults<ZKBrowserOptionsModel>(ZKBrowserOptionsModelMgr::defaultsKey())->showBookmarksBar());
    });
}
