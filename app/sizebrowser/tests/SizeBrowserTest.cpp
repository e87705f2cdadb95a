/*
 * Tests the size browser from its sorting rule up to whole windows, on real files in temporary
 * folders. The window tests build a tree, open it with openDone(), which waits for the walk, then
 * select nodes in the columns and call the controller's actions. Results that arrive later are
 * awaited by running the event loop until the model no longer has the node pending. The open
 * windows are listed for the whole process, so a test that opens one closes it before it ends. The
 * ring test needs no window and runs the walker directly.
 */
#include "ActionTokenWait.h"
#include "QOTrashManager.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKSecureDeletePanelController.h"
#include "ZKSizeBrowserColumns.h"
#include "ZKSizeBrowserController.h"
#include "ZKSizeBrowserModel.h"
#include "ZKSizeBrowserPathBar.h"
#include "ZKSizeRingView.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The walker and chmod() take paths as bytes in the file system's encoding, not as QString.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

ZKSizeNode *childNamed(const ZKSizeNode *folder, const char *name)
{
    return folder->childNamed(name);
}

// A window on `path`, its walk finished.
ZKSizeBrowserController *openDone(const QString &path)
{
    ZKSizeBrowserController *c = ZKSizeBrowserController::sizeBrowser(ZKFileDesc::descNoResolve(path));
    EXPECT_TRUE(c);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->isWalkDone(); }, 20000));
    // Handles the events still queued when the walk ended, so that the test sees the window after
    // them.
    QCoreApplication::processEvents();
    return c;
}

// Closes the windows and has them destroyed before returning. Qt holds back deleteLater() until
// control returns to the event loop, which does not happen inside a test body, so the deferred
// deletes are sent by hand.
void closeAll()
{
    for (ZKSizeBrowserController *c : ZKSizeBrowserController::openBrowsers())
        c->close();
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList rowNames(const ZKSizeBrowserColumn *column)
{
    QStringList names;
    for (const ZKSizeNode *n : column->rows())
        names << n->name();
    return names;
}

// The trash's record of where a trashed item came from.
QString trashInfoPath(const QString &trashedFile)
{
    // The trash keeps the items in files/ and their records in info/ beside it: files/big has its
    // record in info/big.trashinfo. The record is an INI file whose Path, in the group "Trash
    // Info", is percent-encoded, hence the decoding at the end.
    const QString name = QFileInfo(trashedFile).fileName();
    const QString info = QFileInfo(trashedFile).dir().filePath(QStringLiteral("../info/") + name + QStringLiteral(".trashinfo"));
    QSettings s(info, QSettings::IniFormat);
    return QUrl::fromPercentEncoding(s.value(QStringLiteral("Trash Info/Path")).toByteArray());
}

} // namespace

// "sub" leads both lists for different reasons: in the first because its size is still unknown, in
// the second because its 9000 bytes are the most. The two files of 100 bytes show the tie rule,
// "tie-b" before "tie-a".
TEST(ZKSizeBrowserModel, ChildrenSortLargestFirstUnknownAboveAllAndEqualSizesByNameDescending)
{
    TestDir d;
    d.file("small", QByteArray(10, 's'));
    d.file("big", QByteArray(5000, 'b'));
    d.file("tie-a", QByteArray(100, 'a'));
    d.file("tie-b", QByteArray(100, 'b'));
    d.file("sub/inner", QByteArray(9000, 'i'));
    ZKSizeWalker w(native(d.path()));
    // Only the root is listed: "sub" is not counted yet.
    ZKSizeWalker::Callbacks callbacks;
    std::vector<ZKSizeNode *> early;
    // The order has to be taken inside this callback, as the walk goes on to count "sub" and the
    // unknown size is gone once it is done.
    callbacks.rootListed = [&] {
        ZKSizeBrowserModel::sortedChildren(w.root(), early);
        EXPECT_EQ(ZKSizeBrowserModel::sizeText(childNamed(w.root(), "sub")), QStringLiteral("--"));
    };
    w.start(callbacks, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isDone(); }, 10000));
    // An assertion and not an expectation, because the next line reads the first element.
    ASSERT_EQ(early.size(), 5u);
    EXPECT_STREQ(early[0]->nameBytes(), "sub");
    std::vector<ZKSizeNode *> done;
    ZKSizeBrowserModel::sortedChildren(w.root(), done);
    QStringList names;
    for (ZKSizeNode *n : done)
        names << n->name();
    EXPECT_EQ(names, (QStringList{"sub", "big", "tie-b", "tie-a", "small"}));
}

TEST(ZKSizeBrowserWindow, OpensOncePerFolderWithItsTitleAndColumnsFillLargestFirst)
{
    TestDir d;
    d.file("tree/photos/a.jpg", QByteArray(40000, 'p'));
    d.file("tree/notes.txt", QByteArray(300, 'n'));
    d.file("tree/.cache/blob", QByteArray(9000, 'c'));
    ZKSizeBrowserController *c = openDone(d.abs("tree"));
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Size Browser: \"tree\""));
    // Asking again for a folder that has a window returns that window, so the count below stays at
    // one.
    EXPECT_EQ(ZKSizeBrowserController::sizeBrowser(ZKFileDesc::descNoResolve(d.abs("tree"))), c);
    EXPECT_EQ(ZKSizeBrowserController::openBrowsers().size(), 1);
    // The path control: the folders from "/" down to this one, the last one shown as selected.
    const ZKSizeBrowserPathBar *path = c->findChild<ZKSizeBrowserPathBar *>();
    ASSERT_TRUE(path);
    ASSERT_FALSE(path->items().isEmpty());
    EXPECT_EQ(path->items().first()->title(), QStringLiteral("/"));
    EXPECT_EQ(path->items().last()->title(), QStringLiteral("tree"));
    EXPECT_EQ(path->selectedItem(), path->items().last().get());
    // One item for "/" and one for each name after it: "/tmp/x/tree" has three slashes and four
    // items.
    EXPECT_EQ(path->items().size(), d.abs("tree").count(QLatin1Char('/')) + 1);
    ASSERT_EQ(c->columns()->columns().size(), 1);
    EXPECT_EQ(rowNames(c->columns()->columns()[0]), (QStringList{"photos", ".cache", "notes.txt"}));
    // 40000 + 9000 + 300: the hidden folder counts like the others, and folders add nothing of
    // their own.
    EXPECT_EQ(c->model()->root()->bytes(), 49300u);
    // Selecting a folder opens its column and turns the ring to it.
    c->columns()->selectNode(childNamed(c->model()->root(), "photos"));
    // Stops here if the second column did not open, since it is indexed next.
    ASSERT_EQ(c->columns()->columns().size(), 2);
    EXPECT_EQ(rowNames(c->columns()->columns()[1]), QStringList{"a.jpg"});
    EXPECT_EQ(c->ring()->folder(), childNamed(c->model()->root(), "photos"));
    closeAll();
    EXPECT_TRUE(ZKSizeBrowserController::openBrowsers().isEmpty());
}

// The same four commands are checked twice, before and after a file is selected, so the selection
// is the only thing that differs.
TEST(ZKSizeBrowserWindow, ToolbarCommandsNeedASelectionAndAMountPointCannotBeTrashed)
{
    TestDir d;
    d.file("tree/f", "x");
    ZKSizeBrowserController *c = openDone(d.abs("tree"));
    for (const QString &id : {ZKShowInNewWindowToolbarItemIdentifier, ZKMoveToTrashToolbarItemIdentifier,
                              ZKDeleteToolbarItemIdentifier, ZKSecureDeleteToolbarItemIdentifier})
        EXPECT_FALSE(c->validateToolbarItem(id)) << id.toStdString();
    c->columns()->selectNode(childNamed(c->model()->root(), "f"));
    for (const QString &id : {ZKShowInNewWindowToolbarItemIdentifier, ZKMoveToTrashToolbarItemIdentifier,
                              ZKDeleteToolbarItemIdentifier, ZKSecureDeleteToolbarItemIdentifier})
        EXPECT_TRUE(c->validateToolbarItem(id)) << id.toStdString();
    closeAll();
}

// Follows one folder through the trash and back. The model changes in two steps: the bytes leave
// as soon as the action is called, and the node is settled later, when the trash has answered.
TEST(ZKSizeBrowserWindow, MoveToTrashTakesTheItemWithItsShareAndPutBackFindsItsPlace)
{
    TestDir d;
    d.file("tree/big/blob", QByteArray(30000, 'b'));
    d.file("tree/keep", QByteArray(50, 'k'));
    ZKSizeBrowserController *c = openDone(d.abs("tree"));
    ZKSizeNode *big = childNamed(c->model()->root(), "big");
    c->columns()->selectNode(big);
    c->moveToTrashAction();
    // Its share leaves at once; the node stays out once the trash reported success.
    EXPECT_EQ(c->model()->root()->bytes(), 50u);
    // isPending() turns false on success and on failure alike, so isRemoved() is what tells the
    // two apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->model()->isPending(big); }, 30000));
    EXPECT_TRUE(big->isRemoved());
    EXPECT_EQ(c->model()->root()->bytes(), 50u);
    EXPECT_EQ(rowNames(c->columns()->columns()[0]), QStringList{"keep"});
    EXPECT_FALSE(QFile::exists(d.abs("tree/big")));
    // The trash remembers where it came from: Put Back needs nothing of ours.
    QOTrashManager &tm = QOTrashManager::sharedManager();
    const QString trashed = QDir::home().filePath(QStringLiteral(".local/share/Trash/files/big"));
    ASSERT_TRUE(QFileInfo::exists(trashed)) << trashed.toStdString();
    EXPECT_EQ(trashInfoPath(trashed), d.abs("tree/big"));
    // Put Back runs on and reports through the token, so the file is looked for only after wait()
    // has returned the notification's name.
    TokenWaiter back(ZKActionToken::token(0, QString(), 0));
    tm.putBackURLs({QUrl::fromLocalFile(trashed)}, back.token());
    EXPECT_EQ(back.wait(), kActionTokenNotificationName);
    EXPECT_TRUE(QFile::exists(d.abs("tree/big/blob")));
    closeAll();
}

// The item sits in a folder the user may not write to: the trash fails, and the item comes back
// with its share.
TEST(ZKSizeBrowserWindow, FailedTrashPutsTheNodeAndTheSizesBack)
{
    TestDir d;
    d.file("tree/locked/blob", QByteArray(20000, 'b'));
    d.file("tree/keep", QByteArray(50, 'k'));
    ::chmod(native(d.path()).constData(), 0755);
    ::chmod(native(d.abs("tree")).constData(), 0755);
    // Without the write bit nothing can be taken out of "locked", while it can still be listed and
    // counted. The folders above it are opened with 0755 so that another user can reach it.
    d.setMode("tree/locked", 0555);
    // Permission bits do not stop root, so the window has to be opened and used as an ordinary
    // user for the trash to fail.
    runAsUnprivileged([&] {
        ZKSizeBrowserController *c = openDone(d.abs("tree"));
        ZKSizeNode *locked = childNamed(c->model()->root(), "locked");
        ZKSizeNode *blob = childNamed(locked, "blob");
        c->columns()->selectNode(blob);
        c->moveToTrashAction();
        // The bytes leave every folder above the item: "locked" drops from 20000 to 0 and the root
        // from 20050 to 50. Both figures must return below.
        EXPECT_EQ(locked->bytes(), 0u);
        EXPECT_EQ(c->model()->root()->bytes(), 50u);
        // qWaitFor() calls this over and over, which makes it the place to answer a question that
        // appears at an unknown moment; left open, the box could keep the item pending until the
        // time runs out.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QApplication::processEvents();
            // A question about deleting instead is answered no.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
                    box->reject();
            return !c->model()->isPending(blob);
        }, 30000));
        EXPECT_FALSE(blob->isRemoved());
        EXPECT_EQ(locked->bytes(), 20000u);
        EXPECT_EQ(c->model()->root()->bytes(), 20050u);
        EXPECT_TRUE(QFile::exists(d.abs("tree/locked/blob")));
        // The rows are rebuilt from the model first, so the check shows that the node is listed
        // again.
        c->columns()->refresh();
        EXPECT_EQ(rowNames(c->columns()->columns()[1]), QStringList{"blob"});
        closeAll();
    });
}

// The delete belongs to the node that was selected when the panel opened, not to the one selected
// when it starts. The sizes differ, 700 and 500, so the remaining total also tells which one went.
TEST(ZKSizeBrowserWindow, SecureDeleteRemovesTheNodeThePanelWasOpenedFor)
{
    TestDir d;
    d.file("tree/first", QByteArray(700, 'a'));
    d.file("tree/second", QByteArray(500, 'b'));
    ZKSizeBrowserController *c = openDone(d.abs("tree"));
    ZKSizeNode *first = childNamed(c->model()->root(), "first"), *second = childNamed(c->model()->root(), "second");
    c->columns()->selectNode(first);
    c->secureDeleteAction();
    // A QPointer turns null if the panel is destroyed while the test runs, which is why it is
    // tested again before reject().
    QPointer<ZKSecureDeletePanelController> panel = ZKSecureDeletePanelController::openPanel();
    ASSERT_TRUE(panel);
    // The selection moves while the panel is open; the delete starts on the first.
    c->columns()->selectNode(second);
    // Called directly in the panel's place, so the test checks the window's bookkeeping without
    // running a delete.
    c->deletePanel_deleteStarted();
    EXPECT_TRUE(first->isRemoved());
    EXPECT_FALSE(second->isRemoved());
    EXPECT_EQ(c->model()->root()->bytes(), 500u);
    if (panel)
        panel->reject();
    closeAll();
}

// Delete bypasses the trash, so it asks whatever the trash warning preference says; Cancel
// leaves everything as it was.
TEST(ZKSizeBrowserWindow, DeleteAlwaysAsksAndCancelKeepsTheItem)
{
    TestDir d;
    d.file("tree/victim", QByteArray(800, 'v'));
    d.file("tree/keep", QByteArray(10, 'k'));
    ZKSizeBrowserController *c = openDone(d.abs("tree"));
    ZKSizeNode *victim = childNamed(c->model()->root(), "victim");
    // Looked up afresh on each call, because every delete has its own box.
    const auto alert = [&] { return c->findChild<QMessageBox *>(QStringLiteral("ZKSizeBrowserDeleteAlert")); };
    // Clicks the button with this text. A failed assertion here leaves only the lambda, not the
    // test.
    const auto press = [&](const QString &title) {
        QMessageBox *box = alert();
        ASSERT_TRUE(box);
        for (QAbstractButton *b : box->buttons())
            if (b->text() == title)
                b->click();
        // Destroys a box that was queued for deletion, so that the next round's lookup does not
        // find the answered one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    struct Case {
        const char *answer;
        bool gone;
    };
    // Cancel has to come first: it must leave the file and the node in place for the Delete round
    // to use.
    for (const Case &k : {Case{"Cancel", false}, Case{"Delete", true}}) {
        SCOPED_TRACE(k.answer);
        c->columns()->selectNode(victim);
        c->deleteAction();
        press(QString::fromLatin1(k.answer));
        if (k.gone) {
            // The node goes at once while the file is deleted in the background, so the file and
            // the pending state are waited for. The node must still be removed afterwards, with
            // 810 - 800 = 10 bytes left.
            EXPECT_TRUE(victim->isRemoved());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(d.abs("tree/victim")); }, 30000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !c->model()->isPending(victim); }, 30000));
            EXPECT_TRUE(victim->isRemoved());
            EXPECT_EQ(c->model()->root()->bytes(), 10u);
        } else {
            EXPECT_FALSE(victim->isRemoved());
            EXPECT_TRUE(QFile::exists(d.abs("tree/victim")));
            EXPECT_EQ(c->model()->root()->bytes(), 810u);
        }
    }
    closeAll();
}

// The tree has 200 branches of nested folders to give the walk work, and openDone() is not used,
// so the window is closed without waiting for the walk.
TEST(ZKSizeBrowserWindow, ClosingStopsTheWalkAndNothingIsCalledAfterwards)
{
    TestDir d;
    for (int i = 0; i < 200; ++i)
        d.file(QStringLiteral("tree/d%1/e/f/g").arg(i), "x");
    QPointer<ZKSizeBrowserController> c = ZKSizeBrowserController::sizeBrowser(ZKFileDesc::descNoResolve(d.abs("tree")));
    ASSERT_TRUE(c);
    c->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer is null only if the window was really destroyed and not just hidden.
    EXPECT_FALSE(c);
    // Whatever the workers still send finds no window.
    QTest::qWait(300);
    EXPECT_TRUE(ZKSizeBrowserController::openBrowsers().isEmpty());
}

// The inner ring holds "big" from 0 to 270 degrees, "quarter" up to 359.91 and the gathered rest
// up to 360. At 200 by 200 the hole has a radius of 30 and each ring is 33 wide, so the rings meet
// at 63 and end at 96.
TEST(ZKSizeRingView, HitTestFindsTheSegmentUnderThePointAndGathersSlivers)
{
    TestDir d;
    d.file("tree/big/x", QByteArray(30000, 'b'));      // three quarters of the inner ring
    d.file("tree/quarter", QByteArray(9990, 'q'));
    d.file("tree/sliver", QByteArray(10, 's'));        // 0.09 degrees: "other"
    ZKSizeWalker w(native(d.abs("tree")));
    ASSERT_TRUE(w.run(1));
    ZKSizeRingView ring;
    ring.resize(200, 200);
    ring.setFolder(w.root());
    ZKSizeNode *big = childNamed(w.root(), "big");
    const QPointF centre(100, 100);
    // The reverse of the angle step in segmentAt(): degrees run clockwise from the top and y grows
    // downwards, so 90 degrees at radius 45 is the point (145, 100).
    const auto at = [&](double degrees, double radius) {
        const double a = qDegreesToRadians(degrees);
        return centre + QPointF(radius * std::sin(a), -radius * std::cos(a));
    };
    struct Case {
        double degrees, radius;
        ZKSizeNode *node;
        // Needed beside node, because a miss and the gathered segment both have a null node.
        bool hit;
    };
    const Case cases[] = {
        {45, 45, big, true},                                   // inner ring, first segment
        {300, 45, childNamed(w.root(), "quarter"), true},      // inner ring, second segment
        {100, 80, childNamed(big, "x"), true},                 // outer ring under "big"
        {10, 10, nullptr, false},                              // the hole
        {10, 99.5, nullptr, false},                            // outside the rings
        {359.99, 45, nullptr, true},                           // the gathered sliver
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.degrees << "° at " << k.radius);
        const ZKSizeRingView::Segment *s = ring.segmentAt(at(k.degrees, k.radius));
        ASSERT_EQ(s != nullptr, k.hit);
        if (s)
            EXPECT_EQ(s->node, k.node);
    }
}
