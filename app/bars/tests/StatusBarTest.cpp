// The status bar: its texts, free space read off the main thread with stale answers dropped, the
// coalesced refresh, the watches it keeps, and the busy button's stop.

#include "OpenDocument.h"
#include "QOBarSlot.h"
#include "InotifyWatches.h"
#include "QOBrowserContainerViewController.h"
#include "TestDir.h"
#include "ZKBrowserRevealer.h"
#include "ZKBrowserStatusBar.h"
#include "ZKClickStringView.h"
#include "ZKCombiView.h"
#include "ZKFileBrowsersManager.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKFileServerRequest.h"
#include "ZKItemDetails.h"
#include "ZKProgressStopButton.h"
#include "ZKResponder.h"
#include "ZKSegmentedMessage.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <cmath>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <atomic>

namespace {

QString folderShownBy(Browser *browser)
{
    const ZKFileServerRequestPtr r = browser ? browser->serverRequest() : nullptr;
    return r && r->directory() ? r->directory()->path() : QString();
}

// A free-space query that the test holds back until it lets it go.
struct HeldQuery {
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::atomic<int> started{0};
    QString holdFor;   // only this folder is held

    ZKBrowserStatusBar::SpaceQuery query()
    {
        return [this](const ZKFileDescPtr &folder) {
            ++started;
            if (folder->path() == holdFor) {
                std::unique_lock lock(m);
                cv.wait(lock, [this] { return released; });
            }
            ZKBrowserStatusBar::Space s;
            s.folder = folder;
            s.freeBytes = folder->path() == holdFor ? 111 : 5000000;
            s.totalBytes = 9000000;
            s.writable = folder->path() != holdFor;
            return s;
        };
    }
    void release()
    {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
};

} // namespace

TEST(StatusBarText, CountsSelectionAndSpace)
{
    const QString free = ZKItemDetails::sizeText(4000), used = ZKItemDetails::sizeText(6000);
    struct Case {
        quint64 listed, selected, freeBytes, totalBytes;
        bool showUsed;
        QString expected;
    };
    const Case cases[] = {
        {1, 0, 0, 0, false, QStringLiteral("1 item")},
        {2, 0, 0, 0, false, QStringLiteral("2 items")},
        {0, 0, 0, 0, false, QStringLiteral("0 items")},
        {10, 2, 4000, 10000, false, QStringLiteral("2 of 10 selected, ") + free + QStringLiteral(" available")},
        {10, 0, 4000, 10000, true, QStringLiteral("10 items, ") + free + QStringLiteral(" available, ") + used + QStringLiteral(" used")},
        {3, 0, 4000, 0, true, QStringLiteral("3 items")},   // a volume of size 0 (statvfs failed) shows no space
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expected.toStdString());
        EXPECT_EQ(ZKBrowserStatusBar::infoString(k.listed, k.selected,
                                                 ZKBrowserStatusBar::spaceString(k.freeBytes, k.totalBytes, k.showUsed)),
                  k.expected);
    }
    // A folder whose statvfs fails reads total 0.
    const ZKBrowserStatusBar::Space none = ZKBrowserStatusBar::readSpace(ZKFileDesc::descNoResolve(QStringLiteral("/no/such/folder")));
    EXPECT_EQ(none.totalBytes, 0u);
}

struct StatusBarWindow : ::testing::Test {
    TestDir d;
    std::unique_ptr<OpenDocument> document;
    HeldQuery held;
    QList<std::pair<int, std::function<void()>>> scheduled;
    bool injectClock = false;

    void SetUp() override
    {
        ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());
        ZKFileBrowserDocument::installTabHandlers();
        QOBrowserViewController::setBarsMaker([this](QOBrowserViewController *pane) {
            auto *bar = new ZKBrowserStatusBar;
            bar->setSpaceQuery(held.query());
            if (injectClock)
                bar->setScheduler([this](int msec, std::function<void()> work) { scheduled.append({msec, std::move(work)}); });
            pane->setStatusBar(bar);
        });
        for (const char *name : {"A/one.txt", "A/two.txt", "A/three.txt", "B/x.txt", "Held/y.txt"})
            d.file(QString::fromLatin1(name), "t");
        held.holdFor = d.abs(QStringLiteral("Held"));
    }
    void TearDown() override
    {
        held.release();
        document.reset();
        QOBrowserViewController::setBarsMaker({});
        ZKRevealer::setSharedInstance(nullptr);
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKStatusShowsUsedSpace);
    }
    ZKFileBrowserDocument *show(const QString &folder)
    {
        if (!document)
            document = std::make_unique<OpenDocument>(true);
        ZKFileBrowserDocument *doc = document->doc;
        doc->showFolder(ZKFileDesc::descNoResolve(d.abs(folder)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(doc->browser()) == d.abs(folder); }, 10000));
        return doc;
    }
    ZKBrowserStatusBar *bar() const
    {
        return qobject_cast<ZKBrowserStatusBar *>(document->doc->container()->activeBrowserViewController()->statusBarSlot()->bar());
    }
    bool textIs(const QString &text)
    {
        return QTest::qWaitFor([&] { return bar()->text() == text; }, 10000);
    }
};

TEST_F(StatusBarWindow, CountsItemsSelectionAndTogglesUsedSpace)
{
    show(QStringLiteral("A"));
    ASSERT_TRUE(bar());
    const QString space = ZKItemDetails::sizeText(5000000);
    EXPECT_TRUE(textIs(QStringLiteral("3 items, ") + space + QStringLiteral(" available"))) << bar()->text().toStdString();
    EXPECT_FALSE(bar()->isNoWriteIconShown());

    document->doc->browser()->selectDescs({ZKFileDesc::descNoResolve(d.abs(QStringLiteral("A/two.txt")))}, false, false);
    EXPECT_TRUE(textIs(QStringLiteral("1 of 3 selected, ") + space + QStringLiteral(" available"))) << bar()->text().toStdString();

    // A click on the text shows the used space, in this bar at once and the setting for the others.
    QTest::mouseClick(bar()->infoMessageView(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(ZKUserDefaults::standardUserDefaults().boolForKey(kZKStatusShowsUsedSpace));
    EXPECT_TRUE(textIs(QStringLiteral("1 of 3 selected, ") + space + QStringLiteral(" available, ")
                       + ZKItemDetails::sizeText(4000000) + QStringLiteral(" used")))
        << bar()->text().toStdString();
}

TEST_F(StatusBarWindow, ASelectionTouchesNoDiskAndAStaleAnswerIsDropped)
{
    show(QStringLiteral("Held"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started > 0; }, 10000));
    // The free-space query for Held is held back: the count shows all the same, and a selection
    // updates it at once.
    EXPECT_TRUE(textIs(QStringLiteral("1 item"))) << bar()->text().toStdString();
    document->doc->browser()->selectDescs({ZKFileDesc::descNoResolve(d.abs(QStringLiteral("Held/y.txt")))}, false, false);
    EXPECT_TRUE(textIs(QStringLiteral("1 of 1 selected"))) << bar()->text().toStdString();

    // The pane moves on to B before Held's answer comes: B's answer shows…
    show(QStringLiteral("B"));
    const QString bSpace = QStringLiteral(", ") + ZKItemDetails::sizeText(5000000) + QStringLiteral(" available");
    held.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->text().endsWith(bSpace); }, 10000)) << bar()->text().toStdString();
    // …and Held's late one (111 bytes free, not writable) never replaces it.
    QTest::qWait(300);
    EXPECT_TRUE(bar()->text().endsWith(bSpace)) << bar()->text().toStdString();
    EXPECT_FALSE(bar()->isNoWriteIconShown());
}

// A pane that shows a list of found items (no engine fills it here): the count alone, the
// no-write icon, no folder watched; the free-space answer for the folder shown before, held back
// until then, is dropped when it comes.
TEST_F(StatusBarWindow, AListOfFoundItemsShowsNoSpaceAndWatchesNoFolder)
{
    ZKFileBrowserDocument *doc = show(QStringLiteral("Held"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started > 0; }, 10000));
    // The search lists the one item it finds: counted, with no space and no folder watched.
    const auto find = ZKFileServerRequest::requestWithFind(
        ZKFindFileParam::findByNameParam(QStringLiteral("one"), {ZKFileDesc::descNoResolve(d.abs(QStringLiteral("A")))}));
    doc->browser()->setServerRequest(find);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->browser()->serverRequest() == find; }, 10000));
    EXPECT_TRUE(textIs(QStringLiteral("1 item"))) << bar()->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->isNoWriteIconShown() && !bar()->watchedFolder(); }, 10000));
    held.release();
    QTest::qWait(300);
    EXPECT_EQ(bar()->text(), QStringLiteral("1 item"));
    EXPECT_TRUE(bar()->isNoWriteIconShown());
    EXPECT_EQ(bar()->watchedFolder(), nullptr);

    // Back to a folder: its space, writable, watched.
    show(QStringLiteral("A"));
    EXPECT_TRUE(textIs(QStringLiteral("3 items, ") + ZKItemDetails::sizeText(5000000) + QStringLiteral(" available")))
        << bar()->text().toStdString();
    EXPECT_FALSE(bar()->isNoWriteIconShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->watchedFolder() != nullptr; }, 10000));
}

TEST_F(StatusBarWindow, ChangesInTheFolderGiveOneRefreshTwoSecondsAfterTheFirst)
{
    injectClock = true;
    show(QStringLiteral("A"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->watchedFolder() != nullptr; }, 10000));
    for (int i = 0; i < 10; ++i) {
        d.file(QStringLiteral("A/new%1.txt").arg(i), "n");
        QTest::qWait(100);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scheduled.isEmpty(); }, 5000));
    QTest::qWait(300);   // the watcher's last reports
    ASSERT_EQ(scheduled.size(), 1);
    EXPECT_EQ(scheduled[0].first, ZKBrowserStatusBar::kUpdateDelayMsec);
    // (The listing's own content events refresh the bar as they come; the coalesced refresh is one.)
    const int before = bar()->refreshCount();
    scheduled[0].second();
    EXPECT_EQ(bar()->refreshCount(), before + 1);
    // The next change after the refresh schedules again.
    d.file(QStringLiteral("A/later.txt"), "n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheduled.size() == 2; }, 5000));
}

TEST_F(StatusBarWindow, KeepsAtMostFiveInotifyWatches)
{
    show(QStringLiteral("A"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->watchedFolder() != nullptr; }, 10000));
    show(QStringLiteral("B"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar()->watchedFolder() && bar()->watchedFolder()->name() == QStringLiteral("B"); }, 10000));
    QTest::qWait(300);   // the window's own watches settle
    const int withBar = int(inotifyWatchedInodes().size());
    // What the bar holds goes with it: the window's own watches stay.
    document->doc->container()->activeBrowserViewController()->setStatusBar(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(300);
    const int withoutBar = int(inotifyWatchedInodes().size());
    EXPECT_GE(withBar - withoutBar, 0);
    EXPECT_LE(withBar - withoutBar, 5);
}

namespace {
struct StopRecorder : ZKResponder {
    int stops = 0;
    StopRecorder() { registerAction(QStringLiteral("stop:"), [this](QObject *) { ++stops; }); }
};
} // namespace

// Every status bar follows the view options a browser announces while it is made, and asks its
// pane for that browser: a new tab or a second pane must come up once, not make browsers without end.
TEST_F(StatusBarWindow, NewTabsAndASecondPaneComeUpWithStatusBarsWatching)
{
    // Options of the window's own: a window that follows the default options would leave the
    // second pane on for every window opened after it.
    ZKFileBrowsersManager::sharedInstance().appendDocumentOptions(
        {ZKBrowserOptionsModel::create(), ZKFileBrowsersManager::newIdentifier()});
    ZKFileBrowserDocument *doc = show(QStringLiteral("A"));
    QOBrowserContainerViewController *container = doc->container();
    ZKTabbedBrowserViewMgr *tabs = container->activeBrowserViewController()->tabbedBrowserViewMgr();
    // A closed tab brought back by Undo is made anew the same way.
    for (const char *command : {"createNewTab:", "toggleDualBrowser:", "createNewTab:", "closeTab:", "undo:"}) {
        QWidget *focus = container->activeBrowserViewController()->browser()->responderView();
        ASSERT_TRUE(ZKResponderChain::tryToPerform(QString::fromLatin1(command), nullptr, focus)) << command;
        QCoreApplication::processEvents();
    }
    EXPECT_GE(tabs->numberOfTabs(), 2);
    EXPECT_GE(container->numberOfTabsTotal(), 4);   // the second pane opens as the first was
    EXPECT_TRUE(container->dualBrowserMode());
    for (QOBrowserViewController *pane : {container->leftBrowserViewController(), container->rightBrowserViewController()}) {
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !folderShownBy(pane->browser()).isEmpty(); }, 10000));
        EXPECT_NE(qobject_cast<ZKBrowserStatusBar *>(pane->statusBarSlot()->bar()), nullptr);
    }
}

TEST(ProgressStopButton, TheWheelTurnsIntoAStopButtonThatSendsStop)
{
    StopRecorder recorder;
    ZKResponderChain::setApplicationDelegate(&recorder);
    QWidget window;
    auto *button = ZKProgressStopButton::button(&window);
    button->setGeometry(0, 0, 20, 20);
    window.show();
    button->startAnimation();
    EXPECT_TRUE(button->isAnimating());
    EXPECT_FALSE(button->isStopButtonShown());
    button->updateMouseOver(true);
    EXPECT_TRUE(button->isStopButtonShown());
    EXPECT_TRUE(button->stopButton()->isVisible());
    QTest::mouseClick(button->stopButton(), Qt::LeftButton);
    EXPECT_EQ(recorder.stops, 1);
    button->updateMouseOver(false);
    EXPECT_FALSE(button->stopButton()->isVisible());
    button->stopAnimation();
    EXPECT_FALSE(button->isAnimating());
    ZKResponderChain::setApplicationDelegate(nullptr);
}

TEST(SegmentedMessage, SegmentsAreAsWideAsTheirTextsWithAMinimum)
{
    ZKSegmentedMessage view;
    view.resize(400, 20);
    const QString longText = QStringLiteral("a much longer segment text");
    view.updateMessages({QStringLiteral("a"), longText});
    ASSERT_EQ(view.segmentRects().size(), 2);
    EXPECT_EQ(view.segmentRects()[0].width(), ZKSegmentedMessage::kMinimumWidth + ZKSegmentedMessage::kPadding);
    EXPECT_EQ(view.segmentRects()[1].width(),
              int(std::ceil(QFontMetricsF(view.font()).horizontalAdvance(longText))) + ZKSegmentedMessage::kPadding);
    EXPECT_EQ(view.segmentRects()[1].left(), view.segmentRects()[0].right() + 1);
    EXPECT_EQ(view.totalWidth(), view.segmentRects()[0].width() + view.segmentRects()[1].width());
}
