// Data managers: the busy notice and the guards that keep late work away from a controller that
// has gone.

#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKException.h"

#include <gtest/gtest.h>

TEST(ZKBaseViewDataMgr, BusyNoticeOnlyForListingsThatLast)
{
    TestBrowserController vc(1);
    int notices = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(ZKBrowserBusyNotification, nullptr,
        [&](const ZKNotification &n) { ++notices; EXPECT_EQ(n.object, nullptr); EXPECT_TRUE(n.userInfo.isEmpty()); });
    ZKBaseViewDataMgr *mgr = vc.dataMgr();
    // Busy and idle again at once: only the idle notice, also after the delay.
    mgr->fileServer_isBusy(true);
    mgr->fileServer_isBusy(false);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(waitUntil([&] { return notices > 1; }, int(ZKBaseViewDataMgr::kBusyNotificationDelay * 1000 * 2)));
    // Busy for long: the busy notice, then the idle one.
    mgr->fileServer_isBusy(true);
    EXPECT_TRUE(waitUntil([&] { return notices == 2; }));
    EXPECT_TRUE(vc.browserModel()->isBusy());
    mgr->fileServer_isBusy(false);
    EXPECT_EQ(notices, 3);
}

TEST(ZKBaseViewDataMgr, LateWorkNeverReachesADelegateThatHasGone)
{
    TestDir t;
    t.file("d/a");
    auto vc = std::make_unique<TestBrowserController>(1);
    vc->setNewRequestAndViewOptions(requestFor(t.abs("d")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return vc->rows.size() == 1; }));
    auto mgr = ZKListIconBaseViewDataMgr::dataMgr(vc.get());
    mgr->displayServerRequest(requestFor(t.abs("d")), nullptr);   // a listing on its way
    mgr->fileServer_isBusy(true);                                  // a busy notice pending
    vc.reset();
    EXPECT_EQ(mgr->delegate(), nullptr);
    QCoreApplication::processEvents();
    waitUntil([] { return false; }, 700);
    mgr->clearDelegate();
}

TEST(ZKBaseViewDataMgr, TheBaseIsAbstract)
{
    struct Plain : ZKBaseViewDataMgr { Plain() : ZKBaseViewDataMgr(nullptr) {} };
    Plain p;
    EXPECT_THROW(p.displayServerRequest(requestFor("/"), nullptr), ZKException);
    EXPECT_THROW(p.fileServer_willUpdateRequest(requestFor("/")), ZKException);
}
