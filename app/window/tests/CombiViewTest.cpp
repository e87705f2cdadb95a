// The combined browser of a tab: which style each request is shown in, the person's switch with
// the folder and selection carried across, and the style-change announcement. The icon and column
// pages are played by list browsers registered for those styles.

#include "ListViewController.h"
#include "ListView.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKCombiView.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKNotificationCenter.h"
#include "ZKRevealParameters.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stand-in browsers for the styles that have none of their own here.
struct StandInStyles {
    StandInStyles()
    {
        for (int style : {int(ZKBrowserViewStyleIcon), int(ZKBrowserViewStyleColumn)})
            ZKBrowserTabViewItem::registerBrowserFactory(style, [](quint16 id) { return std::make_unique<ListBrowser>(id); });
    }
    ~StandInStyles()
    {
        ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleIcon, nullptr);
        ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleColumn, nullptr);
    }
};

struct StyleChanges {
    StyleChanges()
    {
        obs = ZKNotificationCenter::defaultCenter().addObserver(ZKBrowserStyleChangedNotificationName, nullptr,
                                                               [this](const ZKNotification &n) {
                                                                   ids << n.userInfo.value("browserID").toUInt();
                                                               });
    }
    QList<uint> ids;
    ZKObservation obs;
};

ZKRevealParametersPtr params(const QVariantMap &other) { return ZKRevealParameters::params(false, other); }

QString shownFolder(Browser *b)
{
    const auto r = b ? b->serverRequest() : nullptr;
    return r && r->directory() ? r->directory()->path() : QString();
}

bool waitListed(Browser *b, int rows)
{
    return QTest::qWaitFor([&] { return b->visibleItems().size() == rows; }, 10000);
}

} // namespace

TEST(CombiView, NewViewShowsTheListAndStylesWithoutBrowserOnlyBeep)
{
    ZKCombiView view(3);
    StyleChanges changes;
    EXPECT_TRUE(view.isListBrowser());
    EXPECT_EQ(view.activeBrowser(), view.listBrowser());
    EXPECT_EQ(view.responderView(), view.listBrowser()->listViewController()->listView());
    // No icon or column browser is registered in this test: nothing changes.
    for (int style : {0, 2, 3, 4, 9}) {
        view.setBrowserStyle(style);
        EXPECT_TRUE(view.isListBrowser()) << style;
    }
    view.setBrowserStyle(ZKBrowserViewStyleList);   // already shown
    EXPECT_TRUE(changes.ids.isEmpty());
}

TEST(CombiView, RequestPicksStyleFromParameterThenRememberedStyle)
{
    StandInStyles standIns;
    TestDir d;
    d.file("iconic/a.txt");
    d.file("listed/b.txt");
    d.file("plain/c.txt");
    auto &store = ZKDirectoryAttributesStore::sharedInstance();
    store.setViewStyle(ZKBrowserViewStyleIcon, ZKFileDesc::descNoResolve(d.abs("iconic"))->dictionaryKey(), 5);
    store.setViewStyle(ZKBrowserViewStyleList, ZKFileDesc::descNoResolve(d.abs("listed"))->dictionaryKey(), 5);

    ZKCombiView view(5);
    StyleChanges changes;
    // The remembered style: icons, announced once with the view's identifier.
    view.setServerRequest(requestFor(d.abs("iconic")), nullptr);
    EXPECT_TRUE(view.isIconBrowser());
    EXPECT_EQ(changes.ids, QList<uint>({5}));
    EXPECT_TRUE(waitListed(view.activeBrowser(), 1));
    // The browser that was left holds the null request and lists nothing.
    EXPECT_TRUE(view.listBrowser()->serverRequest() == nullptr || view.listBrowser()->serverRequest()->isNull());

    // "browserStyle" wins over the folder's remembered list style.
    view.setServerRequest(requestFor(d.abs("listed")), params({{"browserStyle", int(ZKBrowserViewStyleIcon)}}));
    EXPECT_TRUE(view.isIconBrowser());
    EXPECT_EQ(shownFolder(view.activeBrowser()), d.abs("listed"));
    EXPECT_EQ(changes.ids.size(), 1);   // no switch, no announcement

    // Without a remembered style nothing switches; remembered list switches back.
    view.setServerRequest(requestFor(d.abs("plain")), nullptr);
    EXPECT_TRUE(view.isIconBrowser());
    view.setServerRequest(requestFor(d.abs("listed")), nullptr);
    EXPECT_TRUE(view.isListBrowser());
    EXPECT_EQ(changes.ids.size(), 2);
    EXPECT_TRUE(waitListed(view.activeBrowser(), 1));

    // A request for another browser is dropped; identifier 0 is everybody's.
    view.setServerRequest(requestFor(d.abs("plain")), params({{"browserID", 6}}));
    EXPECT_EQ(shownFolder(view.activeBrowser()), d.abs("listed"));
    view.setServerRequest(requestFor(d.abs("plain")), params({{"browserID", 0}}));
    EXPECT_EQ(shownFolder(view.activeBrowser()), d.abs("plain"));

    // Stored styles outside list, icon and column count as none.
    store.setViewStyle(ZKBrowserViewStyleDesktop, ZKFileDesc::descNoResolve(d.abs("iconic"))->dictionaryKey(), 5);
    view.setServerRequest(requestFor(d.abs("iconic")), nullptr);
    EXPECT_TRUE(view.isListBrowser());
}

TEST(CombiView, ColumnsKeepRequestsUnlessTheyComeFromTheInterfaceOrNameAStyle)
{
    StandInStyles standIns;
    TestDir d;
    d.file("iconic/a.txt");
    ZKDirectoryAttributesStore::sharedInstance().setViewStyle(
        ZKBrowserViewStyleIcon, ZKFileDesc::descNoResolve(d.abs("iconic"))->dictionaryKey(), 2);

    const struct {
        QVariantMap other;
        int style;
    } cases[] = {
        {{}, ZKBrowserViewStyleColumn},
        {{{"ui", "toolbar"}}, ZKBrowserViewStyleColumn},
        {{{"ui", "shelf"}}, ZKBrowserViewStyleIcon},
        {{{"ui", "menu"}}, ZKBrowserViewStyleIcon},
        {{{"ui", "backButton"}}, ZKBrowserViewStyleIcon},
        {{{"browserStyle", int(ZKBrowserViewStyleList)}}, ZKBrowserViewStyleList},
        {{{"browserStyle", int(ZKBrowserViewStyleDesktop)}}, ZKBrowserViewStyleColumn},
    };
    for (const auto &c : cases) {
        ZKCombiView view(2);
        view.setBrowserStyle(ZKBrowserViewStyleColumn);
        ASSERT_TRUE(view.isColumnBrowser());
        view.setServerRequest(requestFor(d.abs("iconic")), params(c.other));
        EXPECT_EQ(view.browserStyle(), c.style) << QVariant(c.other).toString().toStdString();
        EXPECT_EQ(shownFolder(view.activeBrowser()), d.abs("iconic"));
    }
}

TEST(CombiView, PersonsSwitchCarriesFolderAndSelectionAndShelfRequestsTakeFocus)
{
    StandInStyles standIns;
    TestDir d;
    d.file("a.txt");
    d.file("b.txt");
    d.file("c.txt");
    ZKCombiBrowser browser(1);
    ZKCombiView *view = browser.combiView();
    QWidget window;
    view->containingView()->setParent(&window);
    window.resize(600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    browser.setServerRequest(requestFor(d.path()));
    ASSERT_TRUE(waitListed(view->activeBrowser(), 3));
    const ZKFileDescList two = {ZKFileDesc::descNoResolve(d.abs("a.txt")), ZKFileDesc::descNoResolve(d.abs("c.txt"))};
    browser.selectDescs(two, false, false);
    ASSERT_EQ(browser.numItemsSelected(), 2);

    StyleChanges changes;
    browser.setToIconBrowser();
    ASSERT_TRUE(browser.isIconBrowser());
    EXPECT_EQ(changes.ids, QList<uint>({1}));
    Browser *icons = view->browserForStyle(ZKBrowserViewStyleIcon);
    EXPECT_TRUE(waitListed(icons, 3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return icons->numItemsSelected() == 2; }, 10000));
    QStringList names;
    for (const auto &desc : icons->selectedDescs(false))
        names << desc->name();
    EXPECT_EQ(names, QStringList({"a.txt", "c.txt"}));

    // The same style again: nothing is sent and nothing announced.
    browser.setToIconBrowser();
    EXPECT_EQ(changes.ids.size(), 1);

    // A request from a module pane moves the focus into the browser even without a switch.
    window.setFocus();
    browser.setServerRequest(requestFor(d.path()), params({{"ui", "shelf"}}));
    EXPECT_TRUE(browser.isIconBrowser());
    EXPECT_EQ(window.focusWidget(), icons->responderView());
}
