// The window's hub: immediate events with the registry told, focus changes sent once per browser
// per batch, the lookup of a window's hub.

#include "Browser.h"
#include "HubRecorder.h"
#include "RecordingRegistry.h"
#include "TestBrowserController.h"
#include "ZKBrowserStateMgr.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

struct HubFixture {
    QWidget window;
    TestWindowDocument doc;
    std::unique_ptr<ZKCurrentBrowserMgr> hub = ZKCurrentBrowserMgr::browserMgr(&window);
    Browser left{1}, right{2};
    HubFixture()
    {
        doc.hub = hub.get();
        doc.browsers = {&left, &right};
        doc.current = &left;
        ZKResponderChain::setWindowDocument(&window, &doc);
    }
    ~HubFixture() { ZKResponderChain::setWindowDocument(&window, nullptr); }
    void focusChanged(QWidget *w) { ZKNotificationCenter::defaultCenter().post(ZKWindowDidChangeFirstResponderNotification, w); }
};

} // namespace

TEST(ZKCurrentBrowserMgr, RelaysEachEventAtOnceAndTellsTheRegistry)
{
    HubFixture f;
    RecordingRegistry registry;
    ZKBrowserStateMgr::install(&registry);
    HubRecorder rec(&f.window);
    for (int event : {1, 2, 3, 4, 0, 7, 2})
        f.hub->browserEventType(event, 2);
    ZKBrowserStateMgr::install(nullptr);
    EXPECT_EQ(rec.take(), (QStringList{"1:2", "2:2", "3:2", "4:2", "0:2", "7:2", "2:2"}));
    // Event 0 counts as a content change; an unknown number changes no state.
    EXPECT_EQ(registry.calls, (QStringList{"content 2", "selection 2", "displayed 2", "sort 2", "content 2", "selection 2"}));
}

TEST(ZKCurrentBrowserMgr, FocusChangesMakeOneEventPerBrowserPerBatch)
{
    HubFixture f;
    HubRecorder rec(&f.window);
    f.focusChanged(&f.window);
    f.focusChanged(&f.window);
    f.doc.current = &f.right;
    f.focusChanged(&f.window);
    f.doc.current = &f.left;
    f.focusChanged(&f.window);
    EXPECT_TRUE(rec.events.isEmpty());   // deferred
    ASSERT_TRUE(waitUntil([&] { return rec.events.size() == 2; }));
    QCoreApplication::processEvents();
    QStringList got = rec.take();
    got.sort();
    EXPECT_EQ(got, (QStringList{"0:1", "0:2"}));

    // A focus change in another window is not this hub's; a later batch is a new one.
    QWidget other;
    f.focusChanged(&other);
    f.focusChanged(&f.window);
    ASSERT_TRUE(waitUntil([&] { return rec.events.size() == 1; }));
    EXPECT_EQ(rec.take(), QStringList{"0:1"});

    // No current browser: nothing is queued.
    f.doc.current = nullptr;
    f.focusChanged(&f.window);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.events.isEmpty());
}

TEST(ZKCurrentBrowserMgr, CachesTheCurrentBrowserUntilEventZero)
{
    HubFixture f;
    EXPECT_EQ(f.hub->browser(), &f.left);
    f.doc.current = &f.right;
    EXPECT_EQ(f.hub->browser(), &f.left);          // cached
    f.hub->browserEventType(ZKCurrentBrowserEventBrowserChanged, 2);   // a tab switch
    EXPECT_EQ(f.hub->browser(), &f.right);
    EXPECT_EQ(f.hub->browserWithID(1), &f.left);
    EXPECT_EQ(f.hub->browserWithID(9), nullptr);
}

TEST(ZKCurrentBrowserMgr, OnlyWindowsWithACompatibleDocumentHaveAHub)
{
    HubFixture f;
    EXPECT_EQ(ZKCurrentBrowserMgr::CBM(&f.window), f.hub.get());
    EXPECT_EQ(ZKCurrentBrowserMgr::CBM(nullptr), nullptr);
    QWidget plain;
    EXPECT_EQ(ZKCurrentBrowserMgr::CBM(&plain), nullptr);
    QWidget findWindow;
    ZKResponder notADelegate;
    ZKResponderChain::setWindowDocument(&findWindow, &notADelegate);
    EXPECT_EQ(ZKCurrentBrowserMgr::CBM(&findWindow), nullptr);
    ZKResponderChain::setWindowDocument(&findWindow, nullptr);
}
