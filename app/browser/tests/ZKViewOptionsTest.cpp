// The view-option rules of a browser view controller: which options it gets, the listing
// settings made from them, re-posting the same model, and a hand sort against default changes.

#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKException.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"
#include "ZKViewColorSetMgr.h"
#include "ZKViewOptions.h"
#include "ZKViewOptionsMgr.h"

#include <gtest/gtest.h>

// The options are compared as pointers: a controller has to get the manager's own shared model for
// its style, not a copy with equal values.
TEST(ZKViewOptions, MapsEachKindToItsStyleAndRefusesOthers)
{
    ZKViewOptions &vo = ZKViewOptions::sharedInstance();
    ZKViewOptionsMgr &mgr = ZKViewOptionsMgr::sharedInstance();
    struct Case { int style; ZKViewOptionsMgr::ModelPtr expected; };
    const Case cases[] = {{1, mgr.listOptions()}, {2, mgr.iconOptions()}, {3, mgr.desktopOptions()}, {4, mgr.columnOptions()}};
    for (const Case &c : cases) {
        TestBrowserController vc(1, c.style);
        EXPECT_EQ(vo.viewOptionsWithController(&vc), c.expected);
        EXPECT_EQ(vc.browserStyle(), c.style);
    }
    // No controller is a valid question with an empty answer. An object that is not a view-options
    // client has style 0, but asking for its options throws.
    EXPECT_EQ(vo.viewOptionsWithController(nullptr), nullptr);
    QObject other;
    EXPECT_EQ(vo.browserStyleForController(&other), 0);
    try {
        // FAIL is reached only when nothing was thrown. The exception's reason carries the class
        // name of the refused object.
        vo.viewOptionsWithController(&other);
        FAIL() << "no exception";
    } catch (const ZKException &e) {
        EXPECT_EQ(e.name(), "ZKViewOptions: controller is bad.");
        EXPECT_EQ(e.reason(), "QObject");
    }
}

// The same conversion runs for a list and a desktop controller, as some settings come from the
// options and others depend on the style.
TEST(ZKViewOptions, ListingSettingsFollowTheStyle)
{
    TestBrowserController list(1, ZKBrowserViewStyleList), desktop(1, ZKBrowserViewStyleDesktop);
    auto listOptions = ZKViewOptionsMgr::sharedInstance().listOptions();
    // With arrange order 0 the sort alone makes the descriptors, so the list has one. The desktop
    // below is arranged by kind as well and gets two.
    listOptions->setArrangeOrder(0);
    listOptions->setSortOrder(ZKAttributeDate);
    listOptions->setSortAscending(false);
    // The option says show and the listing setting says hide, so the value is turned round: true
    // here gives false for "hideInvisibles". The hard disks below go the same way.
    listOptions->setShowInvisibles(true);
    const QVariantMap l = list.fileServerSettingsFromViewOptions(*listOptions);
    EXPECT_EQ(l.value("sortDescriptors").value<ZKSortDescriptors>(), (ZKSortDescriptors{{ZKAttributeDate, false}}));
    EXPECT_FALSE(l.value("hideInvisibles").toBool());
    EXPECT_FALSE(l.value("hideNetworkVolume").toBool());
    EXPECT_EQ(l.value("useRelativeDates").toBool(), listOptions->useRelativeDates());

    auto desktopOptions = ZKViewOptionsMgr::sharedInstance().desktopOptions();
    desktopOptions->setArrangeOrder(ZKAttributeKind);
    desktopOptions->setIncludeHardDisks(false);
    const QVariantMap d = desktop.fileServerSettingsFromViewOptions(*desktopOptions);
    EXPECT_TRUE(d.value("hideNetworkVolume").toBool());
    EXPECT_TRUE(d.value("hideHardDisks").toBool());
    EXPECT_FALSE(d.value("useRelativeDates").toBool());
    EXPECT_EQ(d.value("sortDescriptors").value<ZKSortDescriptors>().size(), 2);
}

// Setting a model must not return early when the pointer is unchanged, because the notification is
// what tells the observers to read the options again.
TEST(ZKViewOptions, SettingTheSameModelAgainStillPostsIt)
{
    TestBrowserController vc(1);
    int posts = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(ZKBrowserViewOptionsChangedNotification, nullptr,
        [&](const ZKNotification &n) { ++posts; EXPECT_EQ(n.object, vc.viewOptionsModel().get()); });
    vc.setViewOptionsModel(vc.viewOptionsModel());
    vc.setViewOptionsModel(vc.viewOptionsModel());
    EXPECT_EQ(posts, 2);
}

TEST(ZKViewOptions, AHandSortStandsAgainstDefaultSortChangesButNotOthers)
{
    // The column style sorts on its default options, so they stay the browser's model.
    TestDir t;
    t.file("d/a");
    TestBrowserController vc(1, ZKBrowserViewStyleColumn);
    vc.setNewRequestAndViewOptions(requestFor(t.abs("d")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return vc.rows.size() == 1; }));
    auto defaults = ZKViewOptionsMgr::sharedInstance().columnOptions();
    ASSERT_EQ(vc.viewOptionsModel(), defaults);

    // Sorts this browser by hand. The order goes into its listing settings, while the shared
    // default options keep their own.
    vc.updateToSortDescriptors({{ZKAttributeSize, true}}, false);
    EXPECT_TRUE(vc.hasCustomSortSettings());
    const ZKSortDescriptors handSort = vc.dataMgr()->serverSettings()->sortDescriptors();
    EXPECT_EQ(handSort, (ZKSortDescriptors{{ZKAttributeSize, true}}));

    // The browser uses this very model, so the change does reach it, and the hand sort has to hold
    // it off.
    defaults->setSortOrder(ZKAttributeKind);   // from the options panel, say
    EXPECT_EQ(vc.dataMgr()->serverSettings()->sortDescriptors(), handSort);
    // Three points more, so the new font is sure to differ from the old one and the check cannot
    // pass by chance.
    QFont f = defaults->font();
    f.setPointSize(f.pointSize() + 3);
    defaults->setFont(f);
    EXPECT_EQ(vc.dataMgr()->serverSettings()->textFont(), f);   // other options still reach it

    // New options (a refresh) end the hand sort.
    vc.setViewOptionsModel(nullptr);
    // The model is the same as before. Setting it anew, after null, is what ends the hand sort,
    // not a difference in its values.
    vc.setViewOptionsModel(defaults);
    EXPECT_FALSE(vc.hasCustomSortSettings());
}

// Two things happen at different times: the listing settings take the new folder's sort at once,
// while its options wait as the pending model and become current only when the listing is there.
// Until then the old rows keep the options they were shown with.
TEST(ZKViewOptions, ANewFolderWithItsOwnOptionsWaitsForItsListing)
{
    TestDir t;
    t.file("own/a");
    t.file("other/b");
    const QString key = ZKFileDesc::descNoResolve(t.abs("own"))->dictionaryKey();
    // Both the flag and the options are stored under the folder's key, and both are needed: the
    // flag turns the defaults off for this folder, the options hold its own sort.
    ZKDirectoryAttributesStore::sharedInstance().setUseDefaultViewOptions(false, key, 1);
    ZKViewOptionsMgr::sharedInstance().optionsForViewStyle(1, key, 1)->setSortOrder(ZKAttributeSize);

    TestBrowserController vc(1);
    // Shows a folder without options of its own first, so there is a current model that must stay
    // in place during the change.
    vc.setNewRequestAndViewOptions(requestFor(t.abs("other")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return vc.rows.size() == 1; }));
    const auto before = vc.viewOptionsModel();
    int posts = 0;
    // Added after the first listing is complete, so only posts caused by the move to "own" are
    // counted.
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(ZKBrowserViewOptionsChangedNotification, nullptr,
        [&](const ZKNotification &) { ++posts; });

    vc.setNewRequestAndViewOptions(requestFor(t.abs("own")), nullptr);
    // Listed with its own sort at once; its options become current with the listing.
    EXPECT_EQ(ZKFileServer::sortOrderForSortDescriptors(vc.dataMgr()->serverSettings()->sortDescriptors()), int(ZKAttributeSize));
    // No events have been processed since the request, so the listing cannot have been delivered
    // yet and the options must still be pending.
    ASSERT_NE(vc.pendingViewOptionsModel(), nullptr);
    EXPECT_EQ(vc.viewOptionsModel(), before);
    EXPECT_EQ(posts, 0);
    ASSERT_TRUE(waitUntil([&] { return vc.pendingViewOptionsModel() == nullptr; }));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(vc.viewOptionsModel()->sortOrder(), int(ZKAttributeSize));
}

// Themed views draw with one's own colour set while the system's colours are off; the others, and
// every view while they are on, with the default set.
TEST(ZKViewOptions, ThemedControllersTakeTheCustomColourSet)
{
    // Has the same style as the themed controller below and differs in its theme support, so a
    // different colour set can only come from that.
    struct Plain : QObject, ZKViewOptionsClient {
        int viewOptionsStyle() const override { return 1; }
        bool controllerSupportsThemes() const override { return false; }
    };
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const QColor own(12, 34, 56);
    defaults.setObject(QStringLiteral("ZKViewColorSetBackgroundColor"), ZKPropertyListFromColor(own));
    // Read from the default set, which does not take up the custom colour stored just before.
    const QColor standard = ZKViewColorSetMgr::sharedInstance().defaultSet().backgroundColor;
    TestBrowserController themed(1, 1);
    Plain plain;
    const struct {
        bool systemColors;
        const QObject *controller;
        QColor background;
    } cases[] = {{false, &themed, own}, {true, &themed, standard}, {false, &plain, standard}, {false, nullptr, standard}};
    // The setting changes between the calls, and each answer has to follow its current value. A
    // null controller counts as one without themes.
    for (const auto &c : cases) {
        defaults.setBool(QStringLiteral("QOUseSystemColors"), c.systemColors);
        EXPECT_EQ(ZKViewOptions::colorSetForController(c.controller).backgroundColor, c.background);
    }
    defaults.removeObjectForKey(QStringLiteral("ZKViewColorSetBackgroundColor"));
    defaults.removeObjectForKey(QStringLiteral("QOUseSystemColors"));
}

// A new smart-sort order from the preferences reaches the shown list's settings at once; taken
// away, the factory order comes back.
TEST(ZKViewOptions, TheSmartSortOrderReachesTheShownListAtOnce)
{
    TestBrowserController vc(1);
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Type 3 stands before type 2, so its rank must be the lower number.
    const QVariantList filesFirst = {QVariantMap{{QStringLiteral("type"), qint64(3)}, {QStringLiteral("enabled"), true}},
                                     QVariantMap{{QStringLiteral("type"), qint64(2)}, {QStringLiteral("enabled"), true}}};
    defaults.setObject(QStringLiteral("smartSortOrderArray"), filesFirst);
    // Read straight after the change, with no events processed between, so the new order has to
    // arrive within the call that stores it.
    EXPECT_EQ(vc.dataMgr()->serverSettings()->smartSortOrderArray(), filesFirst);
    EXPECT_LT(vc.dataMgr()->serverSettings()->smartSortRanks()[3], vc.dataMgr()->serverSettings()->smartSortRanks()[2]);
    defaults.removeObjectForKey(QStringLiteral("smartSortOrderArray"));
    EXPECT_EQ(vc.dataMgr()->serverSettings()->smartSortOrderArray(), ZKFileServerSettings::defaultSmartSortOrderArray());
}
