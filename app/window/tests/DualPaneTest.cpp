// The commands of two panes over real folders: the command info and its direction table, copy,
// move, compress and expand into the other pane checked on disk, the toolbar variants' single-pane
// fallback, Tab between the panes (not from an editor), and the heads-up display (the arrow's
// direction in a rendered image, reuse, the fade to nothing, clicks passing through).

#include "Browser.h"
#include "ProbemenuFixture.h"
#include "ZKPluginManager.h"
#include "OpenDocument.h"
#include "ZKDualPaneCommands.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "QOCopyManager.h"
#include "QOModulePluginWrapper.h"
#include "QOPluginHost.h"
#include "StandInModules.h"
#include "ZKBrowserStateRegistry.h"
#include "TestDir.h"
#include "ZKCombiView.h"
#include "ZKDualPaneHUDController.h"
#include "ZKFileBrowsersManager.h"
#include "ZKUserDefaults.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Runs the two-pane commands in real windows over temporary folders and polls until the disk, the
// browsers or the heads-up display show the result. A Window opens on one folder. twoPanes() then
// turns the second pane on, and focus() and select() fix the pane and items a command starts from.
// Loading and file work go on in the background, so the helpers wait for each state before the
// next step. The fixture's settings and copy manager are shared by the process and must be set
// before a command runs. The heads-up display is also tested alone over plain widgets, and the
// last tests add module panes and a plug-in.
struct Window : OpenDocument {
    // Returns once the folder is listed, so a test can select items at once. The check is an
    // EXPECT because a constructor cannot use ASSERT, which returns a value.
    explicit Window(const QString &folder) : OpenDocument((fresh(), true))
    {
        window->resize(900, 600);
        doc->showFolder(ZKFileDesc::descNoResolve(folder));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows(doc->browser(), folder); }, 10000));
    }
    // Static, as it runs while the base class's argument is worked out and no member exists yet.
    // The options are therefore appended before the document opens.
    static bool fresh()
    {
        ZKFileBrowsersManager::sharedInstance().appendDocumentOptions(
            {ZKBrowserOptionsModel::create(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
        return true;
    }
    // True once the browser's request names this folder and the loading is over. The request alone
    // is set before the rows arrive, so a test relying on it could select items not yet listed. A
    // null browser or a request without a folder counts as not shown.
    static bool shows(Browser *b, const QString &folder)
    {
        const ZKFileServerRequestPtr r = b ? b->serverRequest() : nullptr;
        return r && r->directory() && r->directory()->path() == folder && !b->isBusy();
    }
    QOBrowserContainerViewController *c() const { return doc->container(); }
    // Two panes, the first on `first`, the second on `second`, the focus in the first.
    void twoPanes(bool vertical, const QString &first, const QString &second)
    {
        doc->browserOptions()->setVerticalDualBrowser(vertical);
        doc->browserOptions()->setShowDualBrowser(true);
        // The container's panes and the options' permission are separate states, and both must
        // hold before a pane is used.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c()->showsTwoPanes() && doc->browserOptions()->allowsDualBrowser(); }));
        // The first pane is filled last because showIn() moves the focus, which should end there.
        showIn(c()->rightBrowserViewController(), second);
        showIn(c()->leftBrowserViewController(), first);
    }
    // A failed ASSERT in these helpers leaves the helper and not the test, so the test runs on and
    // may report further failures that follow from the first.
    void showIn(QOBrowserViewController *pane, const QString &folder)
    {
        focus(pane);
        pane->browser()->setServerRequest(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(folder)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows(pane->browser(), folder); }, 10000));
    }
    // Commands take the active pane as their source. The switch is asked for by browser identifier
    // and is complete when the container names this pane as active.
    void focus(QOBrowserViewController *pane)
    {
        c()->switchFirstResponder(pane->browser()->browserID());
        ASSERT_TRUE(QTest::qWaitFor([&] { return c()->activeBrowserViewController() == pane; }));
    }
    // The paths must be in the folder the browser shows, or the count is never reached and the
    // wait runs out. An empty list clears the selection and waits for zero.
    void select(Browser *b, const QStringList &paths)
    {
        ZKFileDescList descs;
        for (const QString &p : paths)
            descs << ZKFileDesc::descNoResolve(p);
        b->selectDescs(descs, false, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return b->numItemsSelected() == paths.size(); }, 10000));
    }
};

// Both folders hold a b.txt with different text, so a copy from left to right meets one free name
// and one conflict, and the text tells which file survived.
class DualPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("kShowDualPaneCommandNotifications"), true);
        ZKUserDefaults::standardUserDefaults().setInteger(QStringLiteral("ZKDefaultCompressionFormat"), 1);
        left.file("a.txt", "alpha");
        left.file("b.txt", "beta");
        left.dir("sub");
        right.file("b.txt", "other beta");
        // Answers name conflicts without a question on screen, which would hold up the test.
        QOCopyManager::sharedManager().setConflictResponse(QOResponseSkip);
    }
    void TearDown() override
    {
        // The manager is shared, so the automatic answer is withdrawn before other tests copy
        // files.
        QOCopyManager::sharedManager().setConflictResponse(QOResponseNone);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TestDir left;
    TestDir right;
};

} // namespace

TEST_F(DualPane, CommandInfoFollowsLayoutSwapAndFocus)
{
    Window w(left.path());
    EXPECT_TRUE(w.doc->dualPaneCommands()->dualPaneCommandInfo().isEmpty()) << "one pane";
    struct Case {
        bool vertical, swapped, focusLeftOrTop;
        uint direction;
    };
    // Side by side, the left pane gives 1 and the right 0; one above the other, the top gives 3
    // and the bottom 2. The swapped rows repeat the values of the unswapped ones, because the
    // direction follows the pane's position and not which browser is in it.
    const Case cases[] = {
        {false, false, true, 1}, {false, false, false, 0}, {true, false, true, 3}, {true, false, false, 2},
        {false, true, true, 1},  {true, true, false, 2},
    };
    for (const Case &c : cases) {
        w.twoPanes(c.vertical, left.path(), right.path());
        // A swap toggles, so it is done only when the state differs: the fifth case swaps, and the
        // sixth finds the panes swapped already and leaves them.
        if (c.swapped != w.doc->browserOptions()->dualBrowserSwapped())
            w.c()->swapBrowserPanes();
        // Picked after the swap, so that left and right mean the sides as they are now.
        QOBrowserViewController *pane = c.focusLeftOrTop ? w.c()->leftBrowserViewController() : w.c()->rightBrowserViewController();
        w.focus(pane);
        const QVariantMap info = w.doc->dualPaneCommands()->dualPaneCommandInfo();
        EXPECT_EQ(info.value(kZKDualPaneCommandDirection).toUInt(), c.direction)
            << c.vertical << c.swapped << c.focusLeftOrTop;
        // The destination is the other pane's folder; nothing selected gives no sources.
        Browser *other = (pane == w.c()->leftBrowserViewController() ? w.c()->rightBrowserViewController()
                                                                     : w.c()->leftBrowserViewController())->browser();
        EXPECT_EQ(info.value(QStringLiteral("kZKDualPaneDestination")).value<ZKFileDescPtr>()->path(),
                  other->containingDirectory()->path());
        // With nothing selected the key is missing altogether, not present with an empty list.
        EXPECT_FALSE(info.contains(QStringLiteral("kZKDualPaneSources")));
    }
    // A swap shows the direction after it.
    w.twoPanes(false, left.path(), right.path());
    w.focus(w.c()->leftBrowserViewController());
    w.c()->swapBrowserPanes();
    ZKDualPaneHUDController *hud = ZKDualPaneHUDController::controllerOfWindow(w.window);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->contentView()->image(), ZKDualPaneCommandView::imageForType(ZKDualPaneCommandType::Swap));
    // The expected direction is asked for after the swap, so an arrow worked out before it would
    // not match.
    EXPECT_EQ(hud->contentView()->angle(), ZKDualPaneCommandView::angleForDirection(w.doc->otherPaneDirection()));
}

TEST_F(DualPane, CopyMoveCompressAndExpandIntoTheOtherPane)
{
    // An archive to expand, made by the compress command itself first.
    Window w(left.path());
    w.twoPanes(false, left.path(), right.path());
    Browser *source = w.c()->leftBrowserViewController()->browser();
    w.focus(w.c()->leftBrowserViewController());

    // Copy: a.txt arrives, the existing b.txt is asked about (here: skipped), never replaced.
    w.select(source, {left.abs("a.txt"), left.abs("b.txt")});
    w.doc->dualPaneCommands()->copyToOtherPane();
    EXPECT_TRUE(QTest::qWaitFor([&] { return right.exists("a.txt"); }, 20000));
    // The wait above ends with a.txt. This pause gives a wrong replacement of b.txt time to happen
    // before its text is read.
    QTest::qWait(200);
    EXPECT_EQ(right.read("a.txt"), QByteArray("alpha"));
    EXPECT_EQ(right.read("b.txt"), QByteArray("other beta"));
    EXPECT_TRUE(left.exists("a.txt"));

    // Compress: one archive in the other pane.
    w.select(source, {left.abs("sub")});
    w.doc->dualPaneCommands()->compressToOtherPane();
    // The pattern leaves the extension open, and the Files filter keeps folders out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(right.path()).entryList({QStringLiteral("sub*.*")}, QDir::Files).isEmpty(); }, 20000));
    const QString archive = QDir(right.path()).entryList({QStringLiteral("sub*.*")}, QDir::Files).value(0);

    // Move: the file leaves this pane.
    w.select(source, {left.abs("a.txt")});
    // The copy step left an a.txt here. It would be a conflict answered with skip, and the file
    // would then stay in the left pane.
    QDir(right.path()).remove(QStringLiteral("a.txt"));
    w.doc->dualPaneCommands()->moveToOtherPane();
    // Both halves are needed: the new file alone would also fit a copy, and the missing source
    // alone a deletion.
    EXPECT_TRUE(QTest::qWaitFor([&] { return right.exists("a.txt") && !left.exists("a.txt"); }, 20000));

    // Expand from the right pane into the left: only the archive is handed over.
    QDir(left.path()).rename(QStringLiteral("sub"), QStringLiteral("sub-original"));
    Browser *rightBrowser = w.c()->rightBrowserViewController()->browser();
    w.focus(w.c()->rightBrowserViewController());
    // b.txt is selected along with the archive, to see that the command leaves out what is not an
    // archive.
    w.select(rightBrowser, {right.abs(archive), right.abs("b.txt")});
    w.doc->dualPaneCommands()->decompressToOtherPane();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(left.abs("sub")).isDir(); }, 20000)) << archive.toStdString();
    EXPECT_FALSE(left.exists("b.txt (2)"));

    // The display showed the last command (expand) pointing left.
    ZKDualPaneHUDController *hud = ZKDualPaneHUDController::controllerOfWindow(w.window);
    // The display fades by itself and may be gone after the long wait, so it is checked only if it
    // is still there.
    if (hud) {
        EXPECT_EQ(hud->contentView()->image(), ZKDualPaneCommandView::imageForType(ZKDualPaneCommandType::Expand));
        // The source is the right pane, so the arrow points left, which is 180 degrees.
        EXPECT_EQ(hud->contentView()->angle(), 180);
    }
}

// An archive name taken in the other pane: the new archive gets a number, what was there stays.
TEST_F(DualPane, CompressingIntoTheOtherPaneNumbersATakenName)
{
    // Takes the name the archive of sub would get, so the new one must become "sub 2.zip". The
    // text shows afterwards that this file was not written over.
    right.file("sub.zip", "taken");
    Window w(left.path());
    w.twoPanes(false, left.path(), right.path());
    Browser *source = w.c()->leftBrowserViewController()->browser();
    w.focus(w.c()->leftBrowserViewController());
    w.select(source, {left.abs("sub")});
    w.doc->dualPaneCommands()->compressToOtherPane();
    EXPECT_TRUE(QTest::qWaitFor([&] { return right.exists("sub 2.zip"); }, 20000));
    EXPECT_EQ(right.read("sub.zip"), QByteArray("taken"));
}

TEST_F(DualPane, ToolbarVariantsFallBackToTheBrowsersOwnCommandsWithOnePane)
{
    Window w(left.path());
    w.select(w.doc->browser(), {left.abs("a.txt")});
    const char *const variants[] = {"copyFromToolbar:", "moveFromToolbar:", "compressFromToolbar:", "decompressFromToolbar:"};
    // With one pane the variants are the browser's own commands: disabled while those cannot act,
    // and sent to them when they can.
    QStringList sent;
    bool canAct = false;
    // The commands look for their target from the focused widget, so the focus must be in the pane
    // before the targets are replaced below.
    w.focus(w.c()->leftBrowserViewController());
    for (const char *a : {"copyAction:", "moveAction:", "compress:", "decompress:"}) {
        // Finds the responder the browser's command would reach from the focus, and registers a
        // recorder under the same name. A variant that falls back then adds to the list and does
        // no file work.
        ZKResponder *target = ZKResponderChain::targetForAction(QString::fromLatin1(a), w.window->focusWidget());
        ASSERT_NE(target, nullptr) << a;
        // Both functions hold references, so changing canAct later switches the validation of all
        // four commands at once.
        target->registerAction(
            QString::fromLatin1(a), [&sent, a](QObject *) { sent << QString::fromLatin1(a); }, [&canAct](QObject *) { return canAct; });
    }
    ZKDualPaneCommands *commands = w.doc->dualPaneCommands();
    // Each variant must give the answer of the command behind it, which is no while canAct is
    // false.
    for (const char *a : variants)
        EXPECT_FALSE(commands->validateAction(QString::fromLatin1(a), nullptr)) << a;
    canAct = true;
    for (const char *a : variants) {
        EXPECT_TRUE(commands->validateAction(QString::fromLatin1(a), nullptr)) << a;
        commands->performAction(QString::fromLatin1(a), nullptr);
    }
    // Four variants give four entries in the same order, so each was sent once and to its own
    // command: copyFromToolbar: to copyAction:, compressFromToolbar: to compress:.
    EXPECT_EQ(sent, QStringList({"copyAction:", "moveAction:", "compress:", "decompress:"}));

    // With two panes the copy goes into the other pane instead.
    sent.clear();
    w.twoPanes(false, left.path(), right.path());
    w.focus(w.c()->leftBrowserViewController());
    w.select(w.c()->leftBrowserViewController()->browser(), {left.abs("a.txt")});
    commands->performAction(QStringLiteral("copyFromToolbar:"), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return right.exists("a.txt"); }, 20000));
    // The recorders are still registered, so a copy that had also gone the single-pane way would
    // be in the list.
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(DualPane, TabSwitchesPanesExceptFromEditorsAndWithModifiers)
{
    Window w(left.path());
    // Keys reach a widget by way of the active window's focus, so the window is made active before
    // the panes are set up.
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    w.twoPanes(false, left.path(), right.path());
    QOBrowserViewController *l = w.c()->leftBrowserViewController();
    QOBrowserViewController *r = w.c()->rightBrowserViewController();

    struct Case {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool switches;
    };
    // Qt reports Shift+Tab as its own key, Backtab. With two panes, forward and back both lead to
    // the other one.
    const Case cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, true},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, true},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, false},
        {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, false},
    };
    for (const Case &c : cases) {
        // Starts every case in the left pane, so a switch by one case does not count for the next.
        w.focus(l);
        // Sent to the native window and not to a widget, so the key takes the usual way through
        // event filters and focus.
        QTest::keyClick(w.window->windowHandle(), c.key, c.modifiers);
        // Half of the cases expect no switch and have nothing to wait for, so a fixed pause serves
        // them all.
        QTest::qWait(50);
        EXPECT_EQ(w.c()->activeBrowserViewController() == r, c.switches) << c.what;
    }

    // An editor inside the pane (as the in-place rename field is) keeps Tab.
    w.focus(l);
    // A child of the browser's own view, so the focus is still inside the pane and the kind of
    // widget alone decides.
    auto *editor = new QLineEdit(l->browser()->containingView());
    editor->show();
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor; }));
    // Handed straight to the filter below, whose false means that the key is left to the focused
    // widget. The same event serves all three situations.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_FALSE(w.doc->dualPaneCommands()->keyFilter_handleKeyEvent(&tab));
    delete editor;

    // Outside both panes (the path bar's editor, the toolbar): not taken either.
    auto *outside = new QLineEdit(w.window);
    outside->show();
    outside->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == outside; }));
    EXPECT_FALSE(w.doc->dualPaneCommands()->keyFilter_handleKeyEvent(&tab));
    // Removed before the next check, so that the false there comes from the single pane and not
    // from a focused editor.
    delete outside;

    // One pane: never taken.
    w.doc->browserOptions()->setShowDualBrowser(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.c()->showsTwoPanes(); }));
    EXPECT_FALSE(w.doc->dualPaneCommands()->keyFilter_handleKeyEvent(&tab));
}

namespace {
// Where the arrow's head is: of four lines 30 pixels either side of the centre, the one crossing
// the most ink crosses the head (wide), not the shaft (narrow).
QString pointing(const QImage &image)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const int cx = img.width() / 2, cy = img.height() / 2;
    // Counts bright pixels from a start point in steps of dx and dy. The picture is drawn on
    // black, so high red and green mean the arrow.
    auto ink = [&](int x0, int y0, int dx, int dy, int count) {
        int n = 0;
        for (int k = 0; k < count; ++k) {
            const QRgb px = img.pixel(x0 + k * dx, y0 + k * dy);
            if (qRed(px) > 200 && qGreen(px) > 200)
                ++n;
        }
        return n;
    };
    // In a 200 by 200 picture the centre is 100. An arrow pointing left has its wide head on the
    // line x = 70 and its narrow shaft on x = 130, so "left" gets the higher count.
    const struct {
        const char *name;
        int n;
    } lines[] = {{"left", ink(cx - 30, 0, 0, 1, img.height())},
                 {"right", ink(cx + 30, 0, 0, 1, img.height())},
                 {"up", ink(0, cy - 30, 1, 0, img.width())},
                 {"down", ink(0, cy + 30, 1, 0, img.width())}};
    // On a tie max_element gives the first entry, so an empty picture would answer "left". The
    // other three directions catch that.
    const auto *best = std::max_element(std::begin(lines), std::end(lines), [](const auto &a, const auto &b) { return a.n < b.n; });
    return QString::fromLatin1(best->name);
}
} // namespace

TEST(DualPaneHUD, ArrowPointsAtTheDestinationInTheRenderedImage)
{
    QWidget parent;
    parent.resize(400, 300);
    const struct {
        ZKDualPaneDirection direction;
        const char *points;
    } cases[] = {{ZKDualPaneDirection::Left, "left"},
                 {ZKDualPaneDirection::Right, "right"},
                 {ZKDualPaneDirection::Top, "up"},
                 {ZKDualPaneDirection::Bottom, "down"}};
    for (const auto &c : cases) {
        ZKDualPaneCommandView view(&parent);
        view.resize(200, 200);
        view.setImage(ZKDualPaneCommandView::imageForType(ZKDualPaneCommandType::Move));   // the bare arrow
        view.setAngle(ZKDualPaneCommandView::angleForDirection(c.direction));
        QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
        // render() draws over what is there, so the image needs a known dark ground for the
        // counting.
        shot.fill(Qt::black);
        view.render(&shot);
        EXPECT_EQ(pointing(shot), QString::fromLatin1(c.points)) << int(c.direction);
    }
    // Values outside the known commands must give a null image or an empty name, because the type
    // can also arrive as a plain number in the command info.
    EXPECT_TRUE(ZKDualPaneCommandView::imageForType(ZKDualPaneCommandType(5)).isNull());
    EXPECT_TRUE(ZKDualPaneCommandView::imageForType(ZKDualPaneCommandType(-1)).isNull());
    EXPECT_TRUE(ZKDualPaneCommandView::imageNameForType(ZKDualPaneCommandType(-1)).isEmpty());
    EXPECT_EQ(ZKDualPaneCommandView::imageNameForType(ZKDualPaneCommandType::Copy), QStringLiteral("DualPaneCopy"));
}

TEST(DualPaneHUD, OneDisplayReusedFadesToNothingAndLetsClicksThrough)
{
    QWidget window;
    window.resize(400, 300);
    // Fills the window under the display and counts the presses that reach it.
    auto *below = new QWidget(&window);
    below->setGeometry(0, 0, 400, 300);
    int clicks = 0;
    struct Counter : QObject {
        int *n;
        explicit Counter(int *c) : n(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*n;
            // False lets the press go on to the widget, so the filter counts without changing the
            // delivery.
            return false;
        }
    } counter(&clicks);
    below->installEventFilter(&counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The area is given in screen coordinates. The display turns it back into the window's own,
    // which is why the geometry checked below starts at 10, 10 again.
    const QRect area(window.mapToGlobal(QPoint(10, 10)), QSize(380, 280));

    ZKDualPaneHUDController *hud =
        ZKDualPaneHUDController::showForParentWindow(&window, {{kZKDualPaneCommandType, 3}, {kZKDualPaneCommandDirection, 1}}, area);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->contentView()->geometry(), QRect(10, 10, 380, 280));
    EXPECT_FALSE(hud->contentView()->focusPolicy() != Qt::NoFocus);
    // The point lies within the display's area, and the click goes to the native window, so Qt
    // itself picks the receiver. A click sent to the lower widget would prove nothing.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_GE(clicks, 1) << "the click reached the widget below";

    // A second command while it shows: the same display, the new picture, the wait restarted.
    QTest::qWait(300);
    // Different values from the first call, so the checks below tell a changed picture from the
    // old one: type 4 gives the move image and direction 2 gives 90 degrees.
    ZKDualPaneHUDController *again =
        ZKDualPaneHUDController::showForParentWindow(&window, {{kZKDualPaneCommandType, 4}, {kZKDualPaneCommandDirection, 2}}, area);
    EXPECT_EQ(again, hud);
    EXPECT_EQ(hud->contentView()->image(), ZKDualPaneCommandView::imageForType(ZKDualPaneCommandType::Move));
    EXPECT_EQ(hud->contentView()->angle(), 90);
    EXPECT_TRUE(hud->isFadeScheduled());
    // Full opacity with a fade still to come means that the second command found the display
    // before it had begun to go.
    EXPECT_EQ(hud->opacity(), 1.0);

    // Then it fades to exactly nothing and goes.
    QPointer<ZKDualPaneHUDController> gone = hud;
    QPointer<ZKDualPaneCommandView> view = hud->contentView();
    double lastOpacity = 1;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // The effect is also the context of the connection, which therefore ends with it. The value
    // starts at 1, so a display that vanished without fading fails the check for 0.
    QObject::connect(effect, &QGraphicsOpacityEffect::opacityChanged, effect, [&lastOpacity](qreal o) { lastOpacity = o; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gone; }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(lastOpacity, 0.0);
    EXPECT_TRUE(view.isNull());
    // The window must have no display on record any more, or the next command would reuse a
    // deleted one.
    EXPECT_EQ(ZKDualPaneHUDController::controllerOfWindow(&window), nullptr);
}

// The modules of a two-pane window hear the real selections of the browser their pane follows: in
// place, a pane of the first browser hears the first and not the second; swapped, the other way
// round; a pane of the active browser hears the one the focus is in.
TEST_F(DualPane, ModulesHearTheSelectionsOfTheBrowserTheirPaneFollows)
{
    // Called for its effect alone, before the window and its browsers are made.
    ZKBrowserStateRegistry::sharedRegistry();
    TestDir settings;
    TemporarySettingsStore store(settings.abs(QStringLiteral("Settings")));
    ASSERT_TRUE(store.started());
    // Looks for bundles in the folder that holds the built probe module.
    const QOPluginLoader loader({QFileInfo(QStringLiteral(PROBEPANE_BUNDLE)).absolutePath()});
    Window w(left.path());
    w.twoPanes(false, left.path(), right.path());
    QOPluginHost *host = w.doc->pluginHost();
    ASSERT_NE(host, nullptr);
    // The two browsers are remembered by pointer while the panes are in place. A swap changes
    // their sides but not these names.
    Browser *first = w.c()->leftBrowserViewController()->browser();
    Browser *second = w.c()->rightBrowserViewController()->browser();
    const quint16 firstID = first->browserID(), secondID = second->browserID();
    // The events differ by the identifier alone, so equal ones would make the cases meaningless.
    ASSERT_NE(firstID, secondID);

    std::vector<std::unique_ptr<QOModulePluginWrapper>> panes;
    // Three copies of the same module: identifier 0 follows the active browser, the others are set
    // to the first and the second.
    for (const quint16 id : {quint16(0), firstID, secondID}) {
        QOPluginSettingsPtr record = QOPluginSettings::create();
        record->setBundleIdentifier(QStringLiteral("org.ombrix.tests.Probepane"));
        record->setBrowserID(id);
        panes.push_back(QOModulePluginWrapper::wrapper(record, host, false, loader));
        ASSERT_NE(panes.back(), nullptr);
        // The host gets a plain pointer while the vector owns the wrapper, so the panes are taken
        // out of the host at the end, before the vector is destroyed.
        host->addModulePlugin(panes.back().get());
    }
    // The probe module keeps what it was told in a property of its view controller, which the test
    // reads and empties.
    auto heard = [](const std::unique_ptr<QOModulePluginWrapper> &pane) {
        return pane->mainViewController()->property("browserEvents").toStringList();
    };
    auto forget = [&] {
        QTest::qWait(300);   // what the last change still had to say
        for (const auto &pane : panes)
            pane->mainViewController()->setProperty("browserEvents", QStringList());
    };
    const QString firstSelection = QStringLiteral("1:%1").arg(firstID), secondSelection = QStringLiteral("1:%1").arg(secondID);
    struct Case {
        bool swapped;
        bool inFirst;   // the selection is made (and the focus is) in the first browser
        bool followerHears, firstPaneHears, secondPaneHears;
    };
    // In the third case the panes are swapped and the selection is made in the second browser: the
    // pane set to the first hears it, and the pane set to the second does not. The follower hears
    // all four.
    const Case cases[] = {
        {false, true, true, true, false},
        {false, false, true, false, true},
        {true, false, true, true, false},
        {true, true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "swapped " << c.swapped << " in first " << c.inFirst);
        if (c.swapped != w.doc->browserOptions()->dualBrowserSwapped())
            w.c()->swapBrowserPanes();
        Browser *b = c.inFirst ? first : second;
        // Looks up which side holds the browser now, since a swap may have moved it.
        QOBrowserViewController *pane = w.c()->leftBrowserViewController()->browser() == b ? w.c()->leftBrowserViewController()
                                                                                          : w.c()->rightBrowserViewController();
        ASSERT_EQ(pane->browser(), b);
        w.focus(pane);
        // Cleared first, so that choosing b.txt is a change even where an earlier case had already
        // selected it. The events of the clearing are then dropped by forget().
        w.select(b, {});
        forget();
        const QString base = c.inFirst ? left.path() : right.path();
        w.select(b, {base + QStringLiteral("/b.txt")});
        const QString event = c.inFirst ? firstSelection : secondSelection;
        // The follower hears every case, so its event is the signal that the selection has been
        // announced.
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard(panes[0]).contains(event); }, 5000)) << qPrintable(heard(panes[0]).join(' '));
        // Gives a pane that should hear nothing the time to hear it wrongly, before its list is
        // checked.
        QTest::qWait(300);
        EXPECT_TRUE(heard(panes[0]).contains(event));
        EXPECT_EQ(heard(panes[1]).contains(event), c.firstPaneHears) << qPrintable(heard(panes[1]).join(' '));
        EXPECT_EQ(heard(panes[2]).contains(event), c.secondPaneHears) << qPrintable(heard(panes[2]).join(' '));
    }
    // A module's compression: an archive beside the item, in the format the user chose.
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("kCompressInSameDirectory"), true);
    // An empty list is a permitted call with nothing to compress. The archive awaited below comes
    // from the call after it.
    host->compressItems({}, w.window);
    host->compressItems({ZKFileDesc::descNoResolve(left.abs("a.txt"))}, w.window);
    // The patterns cover names with two dots, such as a.tar.gz, and a.zip. The item a.txt fits
    // neither, so it cannot end the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(left.path()).entryList({QStringLiteral("a.*.*"), QStringLiteral("a.zip")}, QDir::Files).isEmpty(); }, 20000))
        << qPrintable(QDir(left.path()).entryList().join(' '));
    // A module's search shows its results in the browser it names.
    host->searchWithPrecidate(ZKSpotlightPredicate::spotlightPredicateWithString(QStringLiteral("b"), {ZKFileDesc::descNoResolve(right.path())}, false),
                              w.window, secondID);
    // The request is set within the call, so it is read without waiting.
    ASSERT_NE(second->serverRequest(), nullptr);
    EXPECT_EQ(second->serverRequest()->type(), ZKFileServerRequest::Spotlight);
    // The first browser still shows its folder, so the search went to the named browser alone.
    EXPECT_EQ(first->serverRequest()->type(), ZKFileServerRequest::Directory);
    // The host must let go of the wrappers while they still exist.
    for (const auto &pane : panes)
        host->removeModulePlugin(pane.get());
}

// Sync Panes belongs to the folder-sync plug-in: disabled until it is loaded, then it hands the
// plug-in the two panes' folders, the first pane's first.
TEST_F(DualPane, SyncPanesHandsBothFoldersToTheFolderSyncPlugin)
{
    Window w(left.path());
    w.twoPanes(false, left.path(), right.path());
    ZKDualPaneCommands *commands = w.doc->dualPaneCommands();
    EXPECT_FALSE(commands->validateAction(QStringLiteral("syncInPanes:"), nullptr));
    ProbemenuBundles bundles;
    bundles.install(QStringLiteral("sync"), ZKPluginManager::kFolderSyncID, QStringLiteral("FolderSync"));
    ZKPluginManager::install(std::make_unique<ZKPluginManager>(bundles.specs()));
    EXPECT_TRUE(commands->validateAction(QStringLiteral("syncInPanes:"), nullptr));
    commands->performAction(QStringLiteral("syncInPanes:"), nullptr);
    // Other calls are filtered out, and exactly one must remain, with the left folder before the
    // right and no third value.
    EXPECT_EQ(bundles.calls(QStringLiteral("sync")).filter(QStringLiteral("processItems")),
              QStringList{QStringLiteral("processItems %1|%2 [null]").arg(left.path(), right.path())});
    // The manager is shared by the process, so it is removed again. The last check shows that the
    // command asks for the plug-in each time and does not remember it.
    ZKPluginManager::install(nullptr);
    EXPECT_FALSE(commands->validateAction(QStringLiteral("syncInPanes:"), nullptr));
}
