// Back and forward through a tab's history over real folders: the history menus (titles, order,
// places that are gone), a place that does not answer in time, going back up selecting the folder
// one came from, a jump through the menu ending the forward history, and the toolbar control's
// quick click against press and hold.

#include "Browser.h"
#include "OpenDocument.h"
#include "TestDir.h"
#include "ZKBackForwardButton.h"
#include "ZKCombiView.h"
#include "ZKFileBrowsersManager.h"
#include "ZKMenuItem.h"
#include "ZKRecentListRequestManager.h"
#include "ZKTabbedBrowserViewMgr.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
// A null string stands for the computer, which has no path to pass in; an empty but non-null
// string would still go to descNoResolve.
ZKFileServerRequestPtr requestFor(const QString &path)
{
    return ZKFileServerRequest::requestWithDirectory(path.isNull() ? ZKFileDesc::computer() : ZKFileDesc::descNoResolve(path));
}

// Keeps the menu's own order, so comparing against a list checks the sequence as well as the
// titles.
QStringList titles(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << a->text();
    return out;
}

// A document window opened on a folder, for tests that drive navigation through the document and
// check what its active tab has recorded.
struct Window : OpenDocument {
    // The comma operator runs fresh() before the base constructor, which a call in the body could
    // not do because bases are initialised first. When construction ends, the wait in go() has
    // finished, so a test can navigate at once.
    explicit Window(const QString &folder) : OpenDocument((fresh(), true))
    {
        window->resize(800, 500);
        go(folder);
    }
    // Static because it runs before any part of the object is constructed. The return value
    // carries no information; it only lets the call stand in an expression.
    static bool fresh()
    {
        // A new UUID on each call keeps the options of one window from sharing an identifier with
        // those of another.
        ZKFileBrowsersManager::sharedInstance().appendDocumentOptions(
            {ZKBrowserOptionsModel::create(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
        return true;
    }
    // Gives an empty string while there is no browser, request or directory, and also while the
    // browser is busy. A folder therefore counts as shown only once its loading is over, not when
    // the request is merely set.
    QString shown() const
    {
        const ZKFileServerRequestPtr r = doc->browser() ? doc->browser()->serverRequest() : nullptr;
        return r && r->directory() && !doc->browser()->isBusy() ? r->directory()->path() : QString();
    }
    void go(const QString &folder)
    {
        doc->showFolder(ZKFileDesc::descNoResolve(folder));
        waitFor(folder);
    }
    // Waits for the browser and the history together, since the last back entry is the present
    // place and later steps depend on it being recorded. The path is compared first, so last() is
    // not reached while the folder is still loading. A timeout records a failure but lets the test
    // go on.
    void waitFor(const QString &folder)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == folder && history()->backButtonRequests().last()->directory()->path() == folder; },
                                    10000))
            << shown().toStdString() << " wanted " << folder.toStdString();
    }
    // Looked up on each call, so it follows whichever tab is active at that moment.
    ZKRecentListRequestManager *history() const { return doc->activeTabs()->recentRequestManager(); }
};
} // namespace

TEST(HistoryMenus, TitlesNewestFirstWithoutThePresentPlaceOrVanishedPlaces)
{
    TestDir d;
    for (const char *n : {"a", "b", "gone", "c"})
        d.dir(n);
    ZKRecentListRequestManager h;
    h.addRecent(requestFor(QString()));   // the computer
    h.addRecent(requestFor(QStringLiteral("/")));
    for (const char *n : {"a", "b", "gone", "c"})
        h.addRecent(requestFor(d.abs(n)));
    // Removed only after it was recorded, so the history holds a request whose folder has since
    // disappeared.
    QDir(d.abs("gone")).removeRecursively();

    std::unique_ptr<QMenu> back(h.recentMenu(true, QStringLiteral("goBackForwardPopUp:")));
    const QString root = ZKFileDesc::descNoResolve(QStringLiteral("/"))->displayName();
    // Six places were added: c is the present one and "gone" no longer exists, which leaves four,
    // from b back to the computer.
    EXPECT_EQ(titles(back.get()), QStringList({d.abs("b"), d.abs("a"), root, QStringLiteral("Computer")}));
    for (QAction *a : back->actions()) {
        EXPECT_EQ(ZKMenuItemAction(a), QStringLiteral("goBackForwardPopUp:"));
        EXPECT_TRUE(a->isEnabled());
        EXPECT_EQ(a->font().pointSizeF(), 10);
        EXPECT_TRUE(ZKRecentListRequestManager::requestOfMenuItem(a));
    }
    // Checked after the menu was built: six entries less the vanished one make five, with the
    // present place still counted.
    EXPECT_EQ(h.backButtonRequests().size(), 5) << "the vanished place left the list";

    // Forward: everything, newest (the next step) first.
    ASSERT_TRUE(h.getBack());   // to b; c goes forward
    // No browser is attached here, so the test records the arrival at b itself. The forward menu
    // below still expects c, so recording the place just stepped back to must not clear the
    // forward list.
    h.addRecent(requestFor(d.abs("b")));
    ASSERT_TRUE(h.getBack());   // to a; b goes forward
    std::unique_ptr<QMenu> forward(h.recentMenu(false, QStringLiteral("goBackForwardPopUp:")));
    EXPECT_EQ(titles(forward.get()), QStringList({d.abs("b"), d.abs("c")}));

    // 45 places: the back list keeps 39, its menu lists 38.
    ZKRecentListRequestManager many;
    // Places m0 to m44 are added. The newest 39 are m6 to m44, and leaving out the present place
    // m44 gives a menu running from m43 down to m6.
    for (int i = 0; i < 45; ++i)
        many.addRecent(requestFor(d.dir(QStringLiteral("m%1").arg(i))));
    std::unique_ptr<QMenu> manyMenu(many.recentMenu(true, QStringLiteral("x:")));
    ASSERT_EQ(manyMenu->actions().size(), 38);
    EXPECT_EQ(manyMenu->actions().first()->text(), d.abs("m43"));
    EXPECT_EQ(manyMenu->actions().last()->text(), d.abs("m6"));
}

TEST(HistoryMenus, APlaceThatDoesNotAnswerInTimeCountsAsValid)
{
    TestDir d;
    for (const char *n : {"a", "hung", "b"})
        d.dir(n);
    ZKRecentListRequestManager h;
    for (const char *n : {"a", "hung", "b"})
        h.addRecent(requestFor(d.abs(n)));
    const QString hung = d.abs("hung");
    // The check is shared by all histories, not held by h, so it has to be put back before the
    // test ends. The path is captured by value, so the check does not lean on the test's local
    // variable.
    ZKRecentListRequestManager::setValidityCheck([hung](const ZKFileServerRequestPtr &r) {
        if (r->directory()->path() == hung)
            QThread::msleep(3000);   // a mount that stopped answering
        return r->directory()->stillExists();
    });
    QElapsedTimer clock;
    clock.start();
    const ZKFileServerRequestPtr back = h.getBack();
    std::unique_ptr<QMenu> menu(h.recentMenu(true, QStringLiteral("x:")));
    // Covers both the step back and the building of the menu. Since the check sleeps 3000 ms,
    // staying under 2500 ms shows that neither sat through it.
    const qint64 waited = clock.elapsed();
    // Reset ahead of the assertions, because a failing ASSERT leaves the function at once and
    // would carry the slow check into later tests.
    ZKRecentListRequestManager::setValidityCheck({});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->directory()->path(), hung) << "not answering is not gone";
    EXPECT_LT(waited, 2500) << "the window did not wait for the hung place";
}

TEST(History, BackUpSelectsTheFolderOneCameFromAndMenuJumpsEndTheForwardHistory)
{
    TestDir d;
    d.dir("top/inner");
    d.dir("elsewhere");
    Window w(d.abs("top"));
    w.go(d.abs("top/inner"));
    w.go(d.abs("elsewhere"));
    w.go(d.abs("top"));

    // Back to "elsewhere" (not the parent): nothing new is selected.
    w.doc->goBackPath();
    w.waitFor(d.abs("elsewhere"));
    EXPECT_EQ(w.doc->browser()->numItemsSelected(), 0);
    EXPECT_TRUE(w.history()->hasForward());
    // Forward then to "top", back into inner, then back up: inner is selected.
    w.doc->goForwardPath();
    w.waitFor(d.abs("top"));
    w.go(d.abs("top/inner"));
    w.doc->goBackPath();
    w.waitFor(d.abs("top"));
    // Polled rather than checked once, because the selection may arrive after the folder counts as
    // shown.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const ZKFileDescList sel = w.doc->browser()->selectedDescs(false);
        return sel.size() == 1 && sel.first()->path() == d.abs("top/inner");
    }, 10000));

    // A jump through the back menu to an older place ends the forward history.
    std::unique_ptr<QMenu> menu(w.doc->buildBackForwardMenu(true));
    ASSERT_GE(menu->actions().size(), 2);
    EXPECT_TRUE(w.history()->hasForward());
    // Index 0 is the nearest earlier place, which a plain step back would reach; index 1 makes
    // this a real jump.
    QAction *older = menu->actions().at(1);
    // For these folders the title is the full path, which is what waitFor compares.
    const QString target = older->text();
    older->trigger();
    w.waitFor(target);
    EXPECT_FALSE(w.history()->hasForward());

    // The window's commands validate against the history.
    EXPECT_TRUE(w.doc->validateAction(QStringLiteral("goBackPath:"), nullptr));
    EXPECT_FALSE(w.doc->validateAction(QStringLiteral("goForwardPath:"), nullptr));
}

TEST(BackForwardButton, QuickClickActsPressAndHoldOpensTheMenu)
{
    QWidget window;
    // The window is the parent and deletes the button, so the test must not.
    auto *button = new ZKBackForwardButton(&window);
    EXPECT_EQ(button->sizeHint(), QSize(56, 25));
    // Segment 0 is back and segment 1 is forward; both start disabled until the history allows
    // them.
    EXPECT_FALSE(button->isEnabled(0));
    EXPECT_FALSE(button->isEnabled(1));
    EXPECT_EQ(button->holdTimer()->interval(), ZKBackForwardButton::kHoldMsec);
    button->setBackButtonEnabled(true);
    button->setForwardButtonEnabled(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QList<int> clicked;
    ZKResponder doc;
    // The action carries no direction, so the receiver asks the sending button which segment was
    // clicked.
    doc.registerAction(QStringLiteral("goBackForwardPath:"),
                       [&clicked](QObject *sender) { clicked << qobject_cast<ZKBackForwardButton *>(sender)->clickedSegment(); });
    ZKResponderChain::setWindowDocument(&window, &doc);
    QList<bool> built;
    // The builder is shared by all buttons and refers to the local list, recording each request
    // for a menu along with its direction.
    ZKBackForwardButton::setMenuBuilder([&built](QWidget *, bool back) {
        built << back;
        auto *menu = new QMenu;
        menu->addAction(back ? QStringLiteral("earlier") : QStringLiteral("later"));
        return menu;
    });

    const QPoint back = button->segmentRect(0).center();
    const QPoint forward = button->segmentRect(1).center();
    // A quick click: the action, no menu.
    QTest::mousePress(button, Qt::LeftButton, {}, back);
    // Pressing only starts the timer; whether this becomes a click or a menu is settled by which
    // comes first, the release or the timeout.
    EXPECT_TRUE(button->holdTimer()->isActive());
    QTest::mouseRelease(button, Qt::LeftButton, {}, back);
    EXPECT_EQ(clicked, QList<int>({0}));
    EXPECT_TRUE(built.isEmpty());
    EXPECT_FALSE(button->holdTimer()->isActive());

    // Held past the delay (the timer's interval shortened stands in for waiting): the forward
    // menu, no action.
    button->holdTimer()->setInterval(0);
    QTest::mousePress(button, Qt::LeftButton, {}, forward);
    // Even at interval 0 the timer fires only when the event loop runs, which this wait provides.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->shownMenu() != nullptr; }, 2000));
    EXPECT_EQ(titles(button->shownMenu()), QStringList({"later"}));
    button->shownMenu()->close();
    QTest::mouseRelease(button, Qt::LeftButton, {}, forward);
    // The release that follows a hold adds no click, so the list still holds only the earlier back
    // click.
    EXPECT_EQ(clicked, QList<int>({0}));
    EXPECT_EQ(built, QList<bool>({false}));

    // A disabled segment takes nothing.
    button->setBackButtonEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, back);
    EXPECT_EQ(clicked, QList<int>({0}));

    // Both registrations point at locals of this test, so they are withdrawn before those go out
    // of scope.
    ZKBackForwardButton::setMenuBuilder({});
    ZKResponderChain::setWindowDocument(&window, nullptr);
}
