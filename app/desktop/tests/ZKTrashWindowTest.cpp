// The trash can on the screen: where its window stands and how it keeps its place, what it reads
// from its defaults, its badge, and what it does with what is dropped on it.

#include "QOTrash.h"
#include "QOTrashManager.h"
#include "TestDir.h"
#include "ZKDefaultDirectory.h"
#include "ZKPropertyListValues.h"
#include "ZKTrashView.h"
#include "ZKTrashWindow.h"
#include "ZKTrashWindowController.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Every test drives the one shared controller and the process-wide defaults, so what one test
// stores or shows could reach the next. The reset therefore runs before each test as well as after
// it, and a test starts without stored visibility, floating state, icon size or frame even if
// something earlier in the process left them.
class TrashCan : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        ZKUserDefaults &d = ZKUserDefaults::standardUserDefaults();
        for (const QString &key : {kZKTrashIsVisible, kZKTrashIsFloat, kZKTrashIconSize, ZKTrashWindowController::preferenceKey()})
            d.removeObjectForKey(key);
        // Deletions asked for with deleteLater() wait for an event loop to return to, which a test
        // body does not have. They are delivered here for all receivers, so no object awaiting
        // deletion lives on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static ZKTrashWindowController &controller() { return ZKTrashWindowController::sharedInstance(); }
    static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

} // namespace

TEST_F(TrashCan, FirstShownAtTheBottomRightOfTheWorkAreaAtItsDefaultSize)
{
    EXPECT_FALSE(controller().isVisible());
    // Before the can is first shown the controller answers 0, not the default of 64 that the
    // window has below.
    EXPECT_EQ(controller().iconSize(), 0);
    controller().setVisible(true);
    ASSERT_TRUE(controller().isVisible());
    ZKTrashWindow *w = controller().window();
    EXPECT_EQ(w->iconSize(), 64.0);
    // Made 100 × 100 with its bottom-left corner 150 points left of the work area's right edge,
    // on its bottom; the icon size makes it 124 × 124 about the same corner.
    const QRect area = workArea();
    EXPECT_EQ(w->geometry(), QRect(area.x() + area.width() - 150, area.y() + area.height() - 124, 124, 124));
    EXPECT_FALSE(w->isFloating());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);

    controller().setVisible(false);
    EXPECT_FALSE(controller().isVisible());
}

TEST_F(TrashCan, StoredValuesOutOfRangeAreReadSafely)
{
    // NaN cannot be clamped and gives the default of 64. Everything else is held to 16 to 512: 0
    // and -8 read as 16, 1e9 and infinity as 512, and 96 passes unchanged.
    struct SizeCase { QVariant stored; double read; };
    for (const SizeCase &c : {SizeCase{std::numeric_limits<double>::quiet_NaN(), 64}, SizeCase{0.0, 16}, SizeCase{-8.0, 16},
                              SizeCase{1e9, 512}, SizeCase{std::numeric_limits<double>::infinity(), 512}, SizeCase{96.0, 96}}) {
        ZKUserDefaults::standardUserDefaults().setObject(kZKTrashIconSize, c.stored);
        EXPECT_EQ(ZKTrashWindowController::storedIconSize(), c.read) << c.stored.toDouble();
    }

    // A frame that cannot be read, has no size or lies off every screen gives the default frame.
    const QRect area = workArea();
    // The same frame as on a first showing: 124 is the default icon size of 64 plus 30 on each
    // side.
    const QRect fallback(area.x() + area.width() - 150, area.y() + area.height() - 124, 124, 124);
    struct FrameCase { QString stored; QRect shown; };
    // The fourth frame starts 40 left of the work area's last column, so 41 of its 124 columns are
    // on it, a third. The last one lies wholly on the screen and must come back untouched.
    for (const FrameCase &c : {FrameCase{QStringLiteral("not a rectangle"), fallback},
                               FrameCase{QStringLiteral("{{10, 10}, {0, 0}}"), fallback},
                               FrameCase{QStringLiteral("{{100000, 100000}, {124, 124}}"), fallback},
                               // Less than half of it on the screen.
                               FrameCase{ZKStringFromRect(QRect(area.right() - 40, 20, 124, 124)), fallback},
                               FrameCase{ZKStringFromRect(QRect(30, 40, 124, 124)), QRect(30, 40, 124, 124)}}) {
        // The loop above leaves a size of 96 stored, which would make the window 156 a side (96 +
        // 60) instead of the 124 expected here.
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKTrashIconSize);
        // Stored while the window is hidden, since it is the next showing that has to pick the
        // frame up.
        ZKUserDefaults::standardUserDefaults().setObject(ZKTrashWindowController::preferenceKey(), c.stored);
        controller().setVisible(true);
        ASSERT_TRUE(controller().window());
        EXPECT_EQ(controller().window()->geometry(), c.shown) << c.stored.toStdString();
        controller().setVisible(false);
        QCoreApplication::processEvents();
    }
}

TEST_F(TrashCan, MovesWithinASecondAreWrittenOnceAndThePlaceOutlivesHiding)
{
    controller().setVisible(true);
    ZKTrashWindow *w = controller().window();
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    // Writes out whatever showing the window left pending, so that the count below covers the two
    // moves alone.
    controller().save();
    int writes = 0;
    QObject observer;
    ZKUserDefaults::standardUserDefaults().observeKey(&observer, ZKTrashWindowController::preferenceKey(), [&](const QVariant &) { ++writes; });
    w->move(40, 50);
    w->move(60, 70);
    // No event loop runs between the moves and these checks, so the delayed write is still pending
    // and nothing has been stored yet.
    EXPECT_TRUE(controller().isSaving());
    EXPECT_EQ(writes, 0);
    // Waiting runs the event loop, which lets the delayed write happen. Both moves must end in one
    // write, holding the last position, (60, 70), and not (40, 50).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().isSaving(); }, 5000));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(ZKRectFromString(ZKUserDefaults::standardUserDefaults().stringForKey(ZKTrashWindowController::preferenceKey())),
              QRectF(60, 70, 124, 124));

    controller().setVisible(false);
    controller().setVisible(true);
    ASSERT_TRUE(controller().window());
    EXPECT_EQ(controller().window()->geometry(), QRect(60, 70, 124, 124));

    // Hidden before its move was written, it keeps the place all the same.
    controller().window()->move(90, 100);
    // If the write had already gone out, hiding would prove nothing new, so the test stops here
    // unless it is still pending.
    ASSERT_TRUE(controller().isSaving());
    controller().setVisible(false);
    controller().setVisible(true);
    ASSERT_TRUE(controller().window());
    EXPECT_EQ(controller().window()->geometry(), QRect(90, 100, 124, 124));
}

TEST_F(TrashCan, ANewSizeKeepsTheBottomLeftCornerAndFloatingPutsItAbove)
{
    controller().setVisible(true);
    ZKTrashWindow *w = controller().window();
    ASSERT_TRUE(w);
    const QRect before = w->geometry();
    controller().setIconSize(128);
    EXPECT_EQ(controller().iconSize(), 128.0);
    // An icon of 128 makes the window 128 + 60 = 188 a side. With the bottom edge held, the top
    // moves up by 188 - 124 = 64 while x stays.
    EXPECT_EQ(w->geometry(), QRect(before.x(), before.y() + before.height() - 188, 188, 188));
    EXPECT_EQ(w->view()->geometry(), QRect(0, 0, 188, 188));

    // The two stacking hints exclude each other: each switch has to clear the one as it sets the
    // other.
    controller().setFloating(true);
    EXPECT_TRUE(controller().isFloating());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnBottomHint);
    controller().setFloating(false);
    EXPECT_FALSE(controller().isFloating());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnBottomHint);
    EXPECT_EQ(controller().window(), w);   // the same window all along
}

TEST_F(TrashCan, TheBadgeHasRoomForTheCount)
{
    // One character more than the count has digits, but never under three: 99 gives 3, 100 gives 4
    // and 123456 gives 7.
    struct Case { qsizetype count; int characters; };
    for (const Case &c : {Case{1, 3}, Case{99, 3}, Case{100, 4}, Case{1234, 5}, Case{123456, 7}})
        EXPECT_EQ(ZKTrashView::badgeCharacters(c.count), c.characters) << c.count;

    ZKTrashView view;
    view.resize(124, 124);
    view.setIconSize(64);
    // The can is centred, leaving (124 - 64) / 2 = 30 on each side. The text takes the strip below
    // it, from 30 + 64 = 94 down to the bottom edge.
    EXPECT_EQ(view.canRect(), QRectF(30, 30, 64, 64));
    EXPECT_EQ(view.textBounds(), QRectF(0, 94, 124, 30));
}

TEST_F(TrashCan, AForeignDropIsAnsweredAsACopyAndTrashedByUs)
{
    TestDir t;
    t.file("out/a.txt", "a");
    // The paths checked below lie in the home trash, so it has to exist before anything is
    // dropped.
    ASSERT_EQ(QOTrash::makeHomeTrash(), 0);
    ZKTrashView view;
    view.resize(124, 124);
    view.setIconSize(64);
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), "file://" + QFile::encodeName(t.abs("out/a.txt")) + "\r\n");
    // Another program's drag (no source in this process) that offers copy and move.
    QDragEnterEvent enter(QPoint(60, 60), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // A source told that its drag was a move may delete the original itself. Answering copy leaves
    // the file alone until the view has put it in the trash.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(view.isHighlighted());
    EXPECT_FALSE(view.showsEject());
    QDropEvent drop(QPointF(60, 60), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_FALSE(view.isHighlighted());
    // The drop is answered before the file has moved, so the test runs the event loop until the
    // original is gone, for up to 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(t.abs("out/a.txt")); }, 30000));
    // A trashed file is a pair: the file under files and its record of the same name under info.
    // The plain name a.txt is expected, which holds only if the home trash had no a.txt before.
    EXPECT_TRUE(QFile::exists(QFile::decodeName(QOTrash::homeTrash() + "/info/a.txt.trashinfo")));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(QOTrash::homeTrash() + "/files/a.txt")));

    // What is in a trash already is refused.
    QMimeData inTrash;
    inTrash.setData(QStringLiteral("text/uri-list"), "file://" + QOTrash::homeTrash() + "/files/a.txt\r\n");
    QDragEnterEvent enterAgain(QPoint(60, 60), Qt::CopyAction | Qt::MoveAction, &inTrash, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enterAgain);
    QDropEvent again(QPointF(60, 60), Qt::CopyAction | Qt::MoveAction, &inTrash, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &again);
    // The refusal is judged on the drop, whose action must be none, so that the source does not
    // take the file as moved or copied.
    EXPECT_FALSE(again.isAccepted());
    EXPECT_EQ(again.dropAction(), Qt::IgnoreAction);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(QOTrash::homeTrash() + "/files/a.txt")));
}
