// The column view over real folders: columns opening and closing with the selection, the arrow
// keys, requests shown within the columns or as a new root, the selection kept by identity across
// a rename, a folder that goes away, width fits and saved widths, the titles, and the combined
// browser switching to and from the columns with the selection carried, the contextual and action
// menus, and two mounts whose inode numbers coincide.

#include "ColumnBrowser.h"
#include "PerTestReset.h"
#include "SelectionOnAnotherThread.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ViewOptionStores.h"
#include "ZKColumnViewOptionsModel.h"
#include "ZKCombiView.h"
#include "ZKFileDesc.h"
#include "ZKDragDropUtils.h"
#include "ZKNotificationCenter.h"
#include "ZKNSBViewController.h"
#include "ZKMenuItem.h"
#include "ZKSpringLoadedHelper.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>
#include <sys/stat.h>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A sort flipped by a click on a title stays in the column style's default options.
const PerTestReset emptyStores(emptyViewOptionStores);

// The selection spec stays unset for an empty list, because displayServerRequest tests for a spec
// when the request was shown within the columns and schedules an extra update if there is one.
ZKFileServerRequestPtr requestFor(const QString &path, const ZKFileDescList &select)
{
    auto r = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
    if (!select.isEmpty())
        r->setSelectionSpec(ZKSelectionSpec::spec(select));
    return r;
}
// Takes the path as raw bytes, so a name that is not valid UTF-8 reaches the descriptor without a
// trip through QString.
ZKFileServerRequestPtr requestFor(const QByteArray &nativePath)
{
    return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(nativePath));
}
ZKFileDescPtr descAt(const QString &path) { return ZKFileDesc::descNoResolve(path); }

// One column browser in a shown window.
struct Columns {
    // The id is the pane's browser identifier, and saved column widths are keyed by it: two
    // instances with the same id share widths, different ids do not. The view is sized and shown
    // at once because the clicks, drags and focus checks below need widgets that are laid out.
    explicit Columns(quint16 id = 7) : c(std::make_unique<ZKNSBViewController>(id))
    {
        c->containingView()->resize(900, 400);
        c->containingView()->show();
    }
    ZKNSBView *view() const { return c->nsbView(); }
    // The map ends up in the reveal parameters' `other`, where displayServerRequest looks up "ui";
    // passing "shelf" there makes it skip the delegate and take the request as the new root.
    void show(const ZKFileServerRequestPtr &r, QVariantMap other = {})
    {
        c->setServerRequest(r, ZKRevealParameters::params(false, other));
    }
    // The display names of a column's rows once it has `rows` of them.
    bool waitRows(int column, qsizetype rows)
    {
        // Runs the event loop for up to 10 seconds until the count is exactly `rows`. A column
        // that ends with more rows fails just like one that ends with fewer.
        return QTest::qWaitFor([&] { return view()->numberOfRowsInColumn(column) == rows; }, 10000);
    }
    QStringList names(int column) const
    {
        QStringList out;
        for (qsizetype r = 0; r < view()->numberOfRowsInColumn(column); ++r)
            out << view()->nodeAtRow(r, column)->displayName();
        return out;
    }
    // Gives -1 for a name that is not shown, so wait for the rows before using the result as a row
    // number.
    qsizetype rowOf(int column, const QString &name) const { return names(column).indexOf(name); }
    // Empty unless exactly one item is selected, so comparing with an empty string does not tell
    // no selection from a selection of several.
    QString selectedName() const
    {
        const auto items = c->selectedItems();
        return items.size() == 1 ? items.first()->desc()->displayName() : QString();
    }
    // Empty when the column has no parent node or the node has no descriptor, which lets a polling
    // lambda call it while columns are still being replaced.
    QString parentPath(int column) const
    {
        const auto n = view()->parentForItemsInColumn(column);
        return n && n->desc() ? n->desc()->path() : QString();
    }
    // Sends the key straight to that column's list, whichever widget has the focus at the time.
    void key(int column, Qt::Key k)
    {
        QTest::keyClick(view()->tableInColumn(column), k);
    }
    // A drag of the grip at the column's right edge by `dx` points.
    void dragGrip(int column, int dx)
    {
        // The grip belongs to the frame around the list, so the events go to the list's parent. In
        // a frame 200 wide and with dx 60, the press is at x 198 and the release at x 258, outside
        // the frame's old edge.
        QWidget *frame = view()->tableInColumn(column)->parentWidget();
        const QPoint grip(frame->width() - 2, frame->height() / 2);
        const QPoint to = grip + QPoint(dx, 0);
        QTest::mousePress(frame, Qt::LeftButton, {}, grip);
        // Built by hand so that the move carries the left button as held, which is what marks it
        // as part of a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), frame->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(frame, &move);
        QTest::mouseRelease(frame, Qt::LeftButton, {}, to);
    }
    std::unique_ptr<ZKNSBViewController> c;
};

} // namespace

// Follows the number of columns through one walk: 1 with a file selected, 2 once "a" is selected,
// 3 once a1 is, and back to 2 on a2.txt. The steps build on one another, so a step moved or
// removed changes what the later ones expect.
TEST(ColumnView, SelectingAFolderOpensItsColumnAndArrowKeysWalkTheTree)
{
    TestDir d;
    d.file("a/a1/deep.txt");
    d.file("a/a2.txt");
    d.file("b/b1.txt");
    d.file("c.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 3));
    EXPECT_EQ(t.names(0), QStringList({"a", "b", "c.txt"}));
    EXPECT_EQ(t.view()->numberOfColumns(), 1);
    EXPECT_EQ(t.c->nsbView_titleOfColumn(0), QFileInfo(d.path()).fileName());

    // A file opens nothing; a folder opens its column, titled with its name.
    t.view()->selectRow(2, 0);
    EXPECT_EQ(t.view()->numberOfColumns(), 1);
    t.view()->selectRow(0, 0);
    ASSERT_EQ(t.view()->numberOfColumns(), 2);
    ASSERT_TRUE(t.waitRows(1, 2));
    EXPECT_EQ(t.names(1), QStringList({"a1", "a2.txt"}));
    EXPECT_EQ(t.c->nsbView_titleOfColumn(1), "a");
    // The active column is the new one: its rows are the browser's visible items.
    EXPECT_EQ(t.c->visibleItems().size(), 2);
    EXPECT_EQ(t.c->actionTargetDirectory()->path(), d.abs("a"));
    // Polled, unlike the action target above, since the displayed request follows the active
    // column after a delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.c->currentContainingDirectory()->path() == d.abs("a"); }, 10000));

    // Right opens the selected folder and selects its first row; Left goes back.
    t.view()->focusColumn(0);
    t.key(0, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.selectedName() == "a1"; }, 10000));
    EXPECT_TRUE(t.view()->tableInColumn(1)->hasFocus());
    ASSERT_TRUE(t.waitRows(2, 1));   // a1's column opened behind it
    t.key(1, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.selectedName() == "deep.txt"; }, 10000));
    t.key(2, Qt::Key_Left);
    EXPECT_EQ(t.selectedName(), "a1");
    // Left only moves back to column 1, where a1 is still selected, so the column a1 opened stays
    // and the count is still 3.
    EXPECT_EQ(t.view()->numberOfColumns(), 3);
    t.key(1, Qt::Key_Down);
    EXPECT_EQ(t.selectedName(), "a2.txt");
    EXPECT_EQ(t.view()->numberOfColumns(), 2);   // a file: a1's column closed
    t.key(1, Qt::Key_Left);
    EXPECT_EQ(t.selectedName(), "a");
    // Down in column 0 moves to the next folder, whose column replaces a's.
    t.key(0, Qt::Key_Down);
    EXPECT_EQ(t.selectedName(), "b");
    // The count is 2 before and after the move from "a" to "b", so the wait has to be on the
    // contents of column 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.names(1) == QStringList{"b1.txt"}; }, 10000));
}

// Another folder picked in the same column replaces the last column without changing how many
// there are: the shown folder (title, path bar), the folder commands act on and the status bar's
// counts follow it all the same, and a name typed later is looked for where the pick was made.
TEST(ColumnView, TheShownFolderFollowsAnotherFolderPickedInTheSameColumn)
{
    TestDir d;
    d.file("folder1/one.txt");
    d.file("folder1/two.txt");
    d.dir("folder2");
    d.file("folder3/three.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 3));
    BrowserModel *model = t.c->browserModel();
    // Gives an empty string while there is no request or directory, so it can be polled from the
    // start.
    const auto shown = [&] {
        const ZKFileServerRequestPtr r = t.c->serverRequest();
        return r && r->directory() ? r->directory()->path() : QString();
    };
    const auto counts = [&] {
        // Starts at 99 so that a count the model leaves unwritten cannot pass for the expected 0.
        quint64 selected = 99;
        const quint64 listed = model->numberOfVisibleItemsForDisplay(&selected);
        return std::make_pair(listed, selected);
    };
    t.view()->selectRow(0, 0);
    ASSERT_TRUE(t.waitRows(1, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == d.abs("folder1"); }, 10000));
    EXPECT_EQ(model->containingDirectory()->path(), d.abs("folder1"));
    EXPECT_EQ(counts(), std::make_pair(quint64(2), quint64(0)));

    t.view()->selectRow(2, 0);
    ASSERT_EQ(t.view()->numberOfColumns(), 2);
    ASSERT_TRUE(t.waitRows(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == d.abs("folder3"); }, 10000)) << shown().toStdString();
    EXPECT_EQ(model->containingDirectory()->path(), d.abs("folder3"));
    // One file is listed in folder3 and none of its rows is selected; the folder3 row selected in
    // column 0 does not count, because the figures are those of the active column.
    EXPECT_EQ(counts(), std::make_pair(quint64(1), quint64(0)));
    t.view()->selectRow(0, 1);
    // Selecting three.txt opens no column, so folder3 stays the active folder and only the
    // selected count goes from 0 to 1.
    EXPECT_EQ(counts(), std::make_pair(quint64(1), quint64(1)));

    // Typed names, the second after a pause: each picks its folder in the first column.
    t.view()->selectRow(0, 0);
    // Selecting folder1 opened its column, so the keyboard is put back in column 0, the column
    // where typed names are looked up.
    t.view()->focusColumn(0);
    ulong clock = 10000;
    // Types a word on a made-up clock, 50 ms between letters and 2000 ms more after the word. The
    // seven letters of "folder2" run from 10000 to 10300 and "folder3" begins at 12350, a gap of
    // 2050 ms that marks a new word without the test having to sleep. The two names differ in the
    // last letter alone, so every letter has to be taken in for the right row to be picked.
    const auto type = [&](const QString &word) {
        for (const QChar ch : word) {
            for (const QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease}) {
                // The key code is 0 and only the text is set, so the match has to come from the
                // text of the event.
                QKeyEvent key(kind, 0, Qt::NoModifier, QString(ch));
                key.setTimestamp(clock);
                QApplication::sendEvent(t.view()->tableInColumn(0), &key);
            }
            clock += 50;
        }
        clock += 2000;
    };
    type(QStringLiteral("folder2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.selectedName() == "folder2"; }, 10000)) << t.selectedName().toStdString();
    type(QStringLiteral("folder3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.selectedName() == "folder3"; }, 10000)) << t.selectedName().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == d.abs("folder3"); }, 10000)) << shown().toStdString();
}

// Guards the moment right after a long listing arrives. A list that places its rows in batches, or
// on a later turn, would have no placed row below the first one for Down to move to.
TEST(ColumnView, ArrowKeysMoveTheSelectionAsSoonAsALongColumnsRowsArrive)
{
    TestDir d;
    for (int i = 0; i < 1500; ++i)
        d.file(QStringLiteral("f-%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 1500));
    // No turn of the event loop in between: every row is placed already.
    t.view()->selectRow(0, 0);
    t.key(0, Qt::Key_Down);
    // The expected name is read from the column itself, so the check does not depend on how the
    // rows are sorted.
    EXPECT_EQ(t.selectedName(), t.names(0).value(1));
}

// With three rows, Up on x1 stays at x1 or goes to x3, and Down on x3 stays at x3 or goes to x1,
// depending on the setting.
TEST(ColumnView, UpAndDownWrapAtTheEndsOnlyWhenLoopAroundIsOn)
{
    TestDir d;
    d.file("x1");
    d.file("x2");
    d.file("x3");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 3));
    t.view()->focusColumn(0);
    for (const bool loop : {false, true}) {
        // Both passes use the same open browser, so the setting has to be looked up when a key is
        // pressed; a value read once at construction would fail the second pass.
        ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("kArrowKeysLoopAround"), loop);
        t.view()->selectRow(0, 0);
        t.key(0, Qt::Key_Up);
        EXPECT_EQ(t.selectedName(), loop ? "x3" : "x1") << loop;
        t.view()->selectRow(2, 0);
        t.key(0, Qt::Key_Down);
        EXPECT_EQ(t.selectedName(), loop ? "x1" : "x3") << loop;
    }
    // The standard defaults outlive this test, so a value left behind would change how the arrow
    // keys behave in later ones.
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("kArrowKeysLoopAround"));
}

// Goes through the outcomes of a request one after another in a single browser: a deeper path, an
// earlier column, the next column, a shelf request, a folder outside the root and one below a
// hidden folder. Each part starts from the columns the part before it left.
TEST(ColumnView, RequestsAreShownWithinTheColumnsOrBecomeTheRoot)
{
    TestDir d;
    d.file("root/p/q/r/s/leaf.txt");
    d.file("root/p/other.txt");
    d.file("root/.hidden/inner/x.txt");
    d.file("elsewhere/e.txt");
    const QString root = d.abs("root");
    Columns t;
    t.show(requestFor(root));
    ASSERT_TRUE(t.waitRows(0, 1));

    // A folder several levels down: every column on the way opens, the root stays.
    t.show(requestFor(d.abs("root/p/q/r")));
    // The columns are root, p, q and r, which makes 4; "s" is a row in the last of them and opens
    // nothing until it is selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.view()->numberOfColumns() == 4; }, 10000));
    EXPECT_EQ(t.parentPath(0), root);
    EXPECT_EQ(t.parentPath(3), d.abs("root/p/q/r"));
    ASSERT_TRUE(t.waitRows(3, 1));
    EXPECT_EQ(t.names(3), QStringList{"s"});

    // The folder of an earlier column: the columns to its right close.
    t.show(requestFor(d.abs("root/p")));
    // Checked without a wait: a folder that already has a column is reached by closing the columns
    // after it, within the call itself.
    EXPECT_EQ(t.view()->numberOfColumns(), 2);
    EXPECT_EQ(t.parentPath(1), d.abs("root/p"));
    EXPECT_EQ(t.parentPath(0), root);

    // A subfolder of the last column opens as the next column.
    t.show(requestFor(d.abs("root/p/q")));
    // Also immediate, because q is already a row of p's listed column and no level has to be
    // waited for.
    EXPECT_EQ(t.view()->numberOfColumns(), 3);
    EXPECT_EQ(t.parentPath(2), d.abs("root/p/q"));

    // A shelf request becomes the root even for a folder shown.
    t.show(requestFor(d.abs("root/p")), {{"ui", "shelf"}});
    // Polled because a new root reaches the columns through a list update. This folder was listed
    // before, so it is the simulated update for a held request that brings the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.parentPath(0) == d.abs("root/p"); }, 10000));
    // The folder p was the parent of column 1 and is now that of column 0, so nothing of the
    // former chain may remain.
    EXPECT_EQ(t.view()->numberOfColumns(), 1);

    // Outside the root: a new root.
    t.show(requestFor(d.abs("elsewhere")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.parentPath(0) == d.abs("elsewhere"); }, 10000));

    // Below a hidden folder while hidden items are not shown: the folder becomes the root.
    t.show(requestFor(root));
    // The root has to be back in place before the next request; otherwise the hidden path would be
    // offered to the columns of "elsewhere" and the case would test something else.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.parentPath(0) == root; }, 10000));
    t.show(requestFor(d.abs("root/.hidden/inner")));
    // A path walk may wait 20 times 50 ms for a level that is still listing, so the new root can
    // come up to about a second late; the 10 second limit leaves room for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.parentPath(0) == d.abs("root/.hidden/inner"); }, 10000));
    EXPECT_EQ(t.view()->numberOfColumns(), 1);
}

// The path goes through a name with an invalid byte, one with a line break and one of 255 bytes,
// so a walk that split, decoded or compared paths as text would stop or take the wrong branch.
TEST(ColumnView, PathsWalkByIdentityThroughNamesThatAreNotUtf8)
{
    TestDir d;
    d.dir("top");
    // Two siblings whose shown names could be mistaken for one another.
    const QByteArray top = QFile::encodeName(d.abs("top"));
    // Byte ff is not valid UTF-8 and decodes to U+FFFD, whose own UTF-8 form is ef bf bd, the
    // bytes in the sibling's real name. As decoded text the two names come out the same.
    const QByteArray odd = top + "/na\xffme";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/na\xef\xbf\xbdme").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((odd + "/in\nner").constData(), 0755), 0);
    // 255 bytes is the longest single name the usual Linux file systems accept.
    const QByteArray longName(255, 'l');
    ASSERT_EQ(::mkdir((odd + "/in\nner/" + longName).constData(), 0755), 0);
    Columns t;
    t.show(requestFor(top));
    ASSERT_TRUE(t.waitRows(0, 2));
    t.show(requestFor(odd + "/in\nner/" + longName));
    // The four columns belong to top, the odd name, the name with the line break and the long
    // name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.view()->numberOfColumns() == 4; }, 10000));
    // Compared as native bytes, because the decoded path would also match the sibling.
    EXPECT_EQ(t.view()->parentForItemsInColumn(1)->desc()->nativePath(), odd);
    EXPECT_EQ(t.view()->parentForItemsInColumn(3)->desc()->nativePath(), odd + "/in\nner/" + longName);
}

// Row 0 holds b.txt; once it is named z.txt it sorts after c.txt and d.txt and ends in row 2. A
// selection kept by row number would now be on c.txt.
TEST(ColumnView, SelectionFollowsTheItemAcrossRenameAndResort)
{
    TestDir d;
    d.file("b.txt");
    d.file("c.txt");
    d.file("d.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 3));
    t.view()->selectRow(t.rowOf(0, "b.txt"), 0);
    ASSERT_EQ(t.selectedName(), "b.txt");
    ASSERT_TRUE(QFile::rename(d.abs("b.txt"), d.abs("z.txt")));
    // The rename is made on disk behind the browser's back, so the test waits for the change to be
    // noticed and the folder to be listed again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.names(0).contains("z.txt"); }, 10000));
    EXPECT_EQ(t.selectedName(), "z.txt");
    EXPECT_EQ(t.view()->selectedRowsInColumn(0), QList<qsizetype>{2});
}

// Covers the ways into the name editor and the moment each one opens it: at once for Alt-click and
// the rename command, after a pause for a second plain click. The order matters, since what a
// click does depends on the focus and selection left by the step before.
TEST(ColumnView, ClicksOnTheSelectedNameRenameInPlaceAndTheRenamedItemStaysSelected)
{
    TestDir d;
    d.file("a.txt");
    d.file("b.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 2));
    ZKNSBColumnList *list = t.view()->tableInColumn(0);
    ZKRenamer *renamer = t.view()->renamer();
    // Aims 32 points in from the row's left edge, so that the click falls on the name and not on
    // the icon before it.
    const auto onName = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return QPoint(r.left() + 32, r.center().y());
    };
    // Counts a rename that is still waiting for its delay, so a false result means that none was
    // even scheduled.
    const auto renaming = [&] { return renamer->isRenaming() || renamer->isRenamePending(); };
    // The click that gives the column the focus only selects.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onName(0));
    EXPECT_EQ(t.selectedName(), "a.txt");
    EXPECT_FALSE(renaming());
    // Alt on another name renames it at once; a click elsewhere ends it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::AltModifier, onName(1));
    EXPECT_TRUE(renamer->isRenaming());
    // Distinguishes the immediate rename from the delayed one: nothing may be left pending that
    // would open an editor later.
    EXPECT_FALSE(renamer->isRenamePending());
    renamer->endRename(false);
    // A second click on the selected name: the rename opens after the double-click time.
    t.view()->selectRow(0, 0);
    // The column already has the focus and row 0 is selected again, so this click counts as one on
    // the selected name. The wait that follows exists because a second click within the
    // double-click time would have meant opening the file.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onName(0));
    EXPECT_TRUE(renamer->isRenamePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return renamer->isRenaming(); }, 5000));
    renamer->editor()->setText("c.txt");
    QTest::keyClick(renamer->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(d.abs("c.txt")); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.names(0).contains("c.txt"); }, 10000)) << t.names(0).join(",").toStdString();
    // a.txt was in row 0 and c.txt sorts after b.txt, so the item has also changed rows while
    // staying selected.
    EXPECT_EQ(t.selectedName(), "c.txt");
    // The rename command of the browser edits the selected row at once.
    EXPECT_TRUE(t.c->renameSelection());
    EXPECT_TRUE(renamer->isRenaming());
    renamer->endRename(false);
}

// Removes a folder in the middle of the open path, so two columns lose their folders at once: that
// of "gone" and that of "deeper".
TEST(ColumnView, AFolderThatGoesAwayClosesItsColumns)
{
    TestDir d;
    d.file("keep/k.txt");
    d.file("gone/deeper/g.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 2));
    t.show(requestFor(d.abs("gone/deeper")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.view()->numberOfColumns() == 3; }, 10000));
    ASSERT_TRUE(QDir(d.abs("gone")).removeRecursively());
    // Both conditions are polled together because the columns may close and the row may disappear
    // in separate updates.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.view()->numberOfColumns() == 1 && t.names(0) == QStringList{"keep"}; },
                                10000));
    // The selected row was "gone" itself; the selection must not slide over to "keep", the row
    // that is left.
    EXPECT_TRUE(t.c->selectedItems().isEmpty());
    EXPECT_EQ(t.c->actionTargetDirectory()->path(), d.path());
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.c->currentContainingDirectory()->path() == d.path(); }, 10000));
}

// A listing that fails must leave an ordinary empty column and must not stop a neighbouring folder
// from opening afterwards.
TEST(ColumnView, AnUnreadableFolderOpensAsAnEmptyColumnAndTheOthersStayLive)
{
    TestDir d;
    d.file("open/x.txt");
    d.file("locked/secret.txt");
    d.setMode("locked", 0);
    ::chmod(QFile::encodeName(d.path()).constData(), 0755);
    // Root passes over permission bits, so mode 0 keeps the folder shut only when the browser runs
    // as an ordinary user.
    runAsUnprivileged([&] {
        Columns t;
        t.show(requestFor(d.path()));
        ASSERT_TRUE(t.waitRows(0, 2));
        t.view()->selectRow(t.rowOf(0, "locked"), 0);
        ASSERT_EQ(t.view()->numberOfColumns(), 2);
        // Waits for the recorded error and not for zero rows, since the column also has zero rows
        // before the listing has been tried.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return t.c->dataMgr()->fileServer()->errorForRequest(requestFor(d.abs("locked"))) == EACCES; }, 10000));
        EXPECT_EQ(t.view()->numberOfRowsInColumn(1), 0);
        t.view()->selectRow(t.rowOf(0, "open"), 0);
        EXPECT_TRUE(t.waitRows(1, 1));
        EXPECT_EQ(t.names(1), QStringList{"x.txt"});
    });
    // Gives the permissions back so that the folder's contents can be reached when the test
    // directory is cleaned up.
    d.setMode("locked", 0755);
}

// The two folders lie on either side of the limit: 1999 rows are still measured, 2000 are not. The
// second half turns autoresize off and checks that a width set by hand is stored for pane 12 and
// found again by a new controller with the same id.
TEST(ColumnView, WidthFitsStopAtTwoThousandRowsAndPersonsWidthsAreKeptPerPane)
{
    TestDir d;
    for (int i = 0; i < 1999; ++i)
        d.file(QStringLiteral("fit/a-rather-long-file-name-to-measure-%1.txt").arg(i));
    for (int i = 0; i < 2000; ++i)
        d.file(QStringLiteral("nofit/a-rather-long-file-name-to-measure-%1.txt").arg(i));
    {
        Columns t(11);
        t.c->columnViewOptionsModel()->setAutoresizeColumns(true);
        // With autoresize on there is no key at all, so fitted widths cannot overwrite widths a
        // person has chosen.
        EXPECT_TRUE(t.c->columnsAutosaveName().isEmpty());
        t.show(requestFor(d.abs("fit")));
        ASSERT_TRUE(t.waitRows(0, 1999));
        // Fits are queued and run on a later turn, so the width is read only once nothing is
        // pending.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !t.c->widthFitPending(); }, 10000));
        const int fitted = t.view()->widthOfColumn(0);
        EXPECT_GT(fitted, ZKNSBView::kDefaultColumnWidth);
        EXPECT_EQ(fitted, t.view()->calculateSizeToFitWidthOfColumn(0));
        t.show(requestFor(d.abs("nofit")));
        ASSERT_TRUE(t.waitRows(0, 2000));
        QTest::qWait(0);
        EXPECT_FALSE(t.c->widthFitPending());
    }
    // Autoresize off: the widths the person gives are saved for this pane and come back.
    const QString key = QStringLiteral("ZKNSBViewController-autosaveName:12");
    {
        Columns t(12);
        t.c->columnViewOptionsModel()->setAutoresizeColumns(false);
        EXPECT_EQ(t.c->columnsAutosaveName(), key);
        t.show(requestFor(d.abs("fit")));
        ASSERT_TRUE(t.waitRows(0, 1999));
        EXPECT_EQ(t.view()->widthOfColumn(0), ZKNSBView::kDefaultColumnWidth);
        t.dragGrip(0, 60);
        EXPECT_EQ(t.view()->widthOfColumn(0), ZKNSBView::kDefaultColumnWidth + 60);
        // The saved value is a list with one entry per column position; entry 0 is the column just
        // dragged.
        EXPECT_EQ(ZKUserDefaults::standardUserDefaults().objectForKey(key).toList().value(0).toInt(),
                  ZKNSBView::kDefaultColumnWidth + 60);
    }
    // The first controller for pane 12 is gone with its scope, so the width seen below can only
    // come from the stored defaults.
    Columns again(12);
    again.c->columnViewOptionsModel()->setAutoresizeColumns(false);
    again.show(requestFor(d.abs("fit")));
    ASSERT_TRUE(again.waitRows(0, 1999));
    EXPECT_EQ(again.view()->widthOfColumn(0), ZKNSBView::kDefaultColumnWidth + 60);
}

// One click on a title can do three things, depending on where the focus is and on whether columns
// lie to its right: take the focus, flip the sort, or close the later columns. The test sets the
// focus before each click for that reason.
TEST(ColumnView, TitleClicksFocusThenFlipTheSortAndEarlierTitlesCloseColumns)
{
    TestDir d;
    d.file("a/inner/x.txt");
    d.file("b.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 2));
    t.view()->selectRow(0, 0);
    ASSERT_TRUE(t.waitRows(1, 1));
    // The title is drawn by the frame that holds the list, so title clicks go to the list's parent
    // widget.
    QWidget *title1 = t.view()->tableInColumn(1)->parentWidget();
    // Well to the left, to stay clear of the sort indicator at the right end, where a click opens
    // a menu instead.
    const QPoint middle(20, t.view()->titleHeight() / 2);
    // The starting direction is read and not assumed, since it comes from the view options.
    const bool ascending = t.c->key_sortAscending();
    t.view()->focusColumn(0);
    // First click: focus only.
    QTest::mouseClick(title1, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(t.view()->tableInColumn(1)->hasFocus());
    EXPECT_EQ(t.c->key_sortAscending(), ascending);
    // Second click: the sort flips.
    QTest::mouseClick(title1, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.c->key_sortAscending() != ascending; }, 10000));
    // An earlier title makes its column the last.
    t.view()->tableInColumn(1)->setFocus();
    t.view()->selectRow(0, 1);
    // Selecting "inner" gives the third column, so the click on the first title below has two
    // columns to close.
    ASSERT_EQ(t.view()->numberOfColumns(), 3);
    QTest::mouseClick(t.view()->tableInColumn(0)->parentWidget(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(t.view()->numberOfColumns(), 1);
    EXPECT_TRUE(t.view()->tableInColumn(0)->hasFocus());
}

// Two browsers show the same folder, so a menu or notification that went by the folder and not by
// the view would show up in the wrong one.
TEST(ColumnView, RightClickInTheTitlesOrOnTheIndicatorShowsTheSortMenuOfThatBrowserOnly)
{
    TestDir d;
    d.file("a.txt");
    Columns t(31), other(32);
    t.show(requestFor(d.path()));
    other.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 1));
    ASSERT_TRUE(other.waitRows(0, 1));
    QStringList posted;
    // Registered without a particular sender, so a post from either browser is recorded and a
    // wrong sender is seen instead of missed.
    const ZKObservation seen = ZKNotificationCenter::defaultCenter().addObserver(
        kRightClickOnBrowserTitleViewNotification, nullptr,
        [&](const ZKNotification &n) { posted << (n.object == t.view() ? "t" : "other"); });
    QWidget *title = t.view()->tableInColumn(0)->parentWidget();
    // The title height also gives the place of the sort indicator: its middle lies half a title
    // height plus half a grip in from the right edge. With a width of 200, a title of 20 and a
    // grip of 6, the later click is at x 186.
    const int th = t.view()->titleHeight();
    const auto popup = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
    QTest::mouseClick(title, Qt::RightButton, {}, QPoint(20, th / 2));
    EXPECT_EQ(posted, QStringList{"t"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup() != nullptr; }, 5000));
    EXPECT_EQ(popup()->parentWidget(), t.view());
    popup()->close();
    // The square at the right end of the active column's title.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(title->width() - th / 2 - ZKNSBView::kGripWidth / 2 - 1, th / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup() != nullptr; }, 5000));
    popup()->close();
}

// Builds the menu without showing it and triggers an entry, which checks that the command finds
// its way to this browser and changes its sort.
TEST(ColumnView, TheSortMenuOffersDirectionAndSortByCommandsForTheBrowser)
{
    TestDir d;
    d.file("a.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 1));
    // The commands go to the browser that has the focus, so the column takes it before the menu is
    // built.
    t.view()->focusColumn(0);
    std::unique_ptr<QMenu> menu(t.c->sortingPopUpMenu());
    QStringList titles;
    QAction *descending = nullptr;
    for (QAction *a : menu->actions()) {
        // Trimmed before comparing, because entries below a heading may be indented with spaces.
        titles << a->text().trimmed();
        if (a->text().trimmed() == "Sort Descending")
            descending = a;
    }
    // Compares the two headings and the direction commands only; the sort keys after them are left
    // open, so adding one does not break the test.
    EXPECT_EQ(titles.mid(0, 4), QStringList({"Sort Direction", "Sort Ascending", "Sort Descending", "Sort by"}));
    ASSERT_NE(descending, nullptr);
    EXPECT_TRUE(descending->isEnabled());
    descending->trigger();
    EXPECT_FALSE(t.c->key_sortAscending());
}

// Sets the selection once, with the request, and then changes styles twice. The selection found in
// each new style must have been carried over from the one before.
TEST(ColumnView, CombinedBrowserSwitchesListColumnsIconsCarryingTheSelection)
{
    ZKNSBBrowser::registerStyle();
    // The icon page is played by a list browser here.
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleIcon,
                                                 [](quint16 id) { return std::make_unique<ListBrowser>(id); });
    TestDir d;
    d.file("sub/one.txt");
    d.file("two.txt");
    {
        // Lives in an inner scope so that its pages are destroyed before the factories that made
        // them are taken away.
        ZKCombiView view(21);
        view.setServerRequest(requestFor(d.path(), {descAt(d.abs("two.txt"))}), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.activeBrowser()->visibleItems().size() == 2; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.model()->selectedDescs(false).size() == 1; }, 10000));

        view.setBrowserStyle(ZKBrowserViewStyleColumn);
        ASSERT_TRUE(view.isColumnBrowser());
        auto *columns = static_cast<ZKNSBBrowser *>(view.activeBrowser())->nsbViewController();
        // The new page lists the folder for itself, so the carried selection can appear only after
        // its rows have arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return columns->selectedItems().size() == 1; }, 10000));
        EXPECT_EQ(columns->selectedItems().first()->desc()->path(), d.abs("two.txt"));

        view.setBrowserStyle(ZKBrowserViewStyleIcon);
        ASSERT_TRUE(view.isIconBrowser());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.model()->selectedDescs(false).size() == 1; }, 10000));
        EXPECT_EQ(view.model()->selectedDescs(false).first()->path(), d.abs("two.txt"));
    }
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleIcon, nullptr);
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleColumn, nullptr);
}

namespace {
// A row's point in its column list's viewport: at its middle, or `dy` from its top edge.
QPoint rowPoint(ZKNSBColumnList *list, qsizetype row, int dy = -1)
{
    const QRect r = list->visualRect(list->model()->index(int(row), 0));
    return QPoint(r.left() + 40, dy < 0 ? r.center().y() : r.top() + dy);
}
} // namespace

// Handed over for another thread: the rows selected in the deepest column with a selection when
// it was handed over, listed there.
TEST(ColumnView, TheSelectionHandedOverListsTheRowsSelectedWhenItWasHandedOver)
{
    TestDir d;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        d.file(name);
    d.file("box/inner.txt");
    d.file("box/other.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 5));
    // Compares the hand-over, taken on another thread, with the selection read directly on this
    // one. A failed ASSERT in here leaves the lambda only, and the test goes on with the next
    // case.
    const auto check = [&](qsizetype expected) {
        const QStringList now = pathsOfDescs(t.c->selectedDescs(false));
        ASSERT_EQ(now.size(), expected);
        const ZKSelectionHandOver handOver = t.c->selectionHandOver();
        EXPECT_EQ(handOver.count(), now.size());
        EXPECT_EQ(takenOnAnotherThread(handOver), now);
    };
    // No row, one row and rows with a gap. The last case leaves out b.txt, so the selection is
    // made of two runs, a.txt alone and c.txt with d.txt, whether the folder sorts first or among
    // the files.
    for (const QStringList &names : {QStringList{}, QStringList{"b.txt"}, QStringList{"a.txt", "c.txt", "d.txt"}}) {
        SCOPED_TRACE(names.join(u',').toStdString());
        QList<qsizetype> rows;
        for (const QString &name : names)
            rows << t.rowOf(0, name);
        t.c->deselectAll();
        t.view()->selectRowsInColumn(rows, 0);
        check(names.size());
    }
    // The folder's column, then a change in that folder after the hand-over.
    t.view()->selectRowsInColumn({t.rowOf(0, "box")}, 0);
    ASSERT_TRUE(t.waitRows(1, 2));
    t.view()->selectRowsInColumn({0, 1}, 1);
    // "box" is still selected in column 0, but the hand-over covers the deepest column with a
    // selection, hence the two files and not the folder.
    check(2);
    const QStringList before = pathsOfDescs(t.c->selectedDescs(false));
    EXPECT_EQ(before, QStringList({d.abs("box/inner.txt"), d.abs("box/other.txt")}));
    const ZKSelectionHandOver handOver = t.c->selectionHandOver();
    // The new name sorts ahead of the others and moves them from rows 0 and 1 to rows 1 and 2. A
    // hand-over that looked its rows up in the present list would return aaa.txt and inner.txt.
    d.file("box/aaa.txt");
    ASSERT_TRUE(t.waitRows(1, 3));
    EXPECT_EQ(takenOnAnotherThread(handOver), before);
}

// The press lands on one of two selected rows. It must not reduce the selection to that row,
// because the drag that may follow has to carry both.
TEST(ColumnView, ADragFromAColumnCarriesItsSelectedFilesAndKeepsTheSelection)
{
    TestDir d;
    d.file("a.txt");
    d.file("b.txt");
    d.file("c.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 3));
    t.view()->selectRowsInColumn({t.rowOf(0, "a.txt"), t.rowOf(0, "c.txt")}, 0);
    QStringList paths;
    bool uriList = false, ownList = false, image = false;
    int drags = 0;
    // Takes the place of the real drag loop, which would block until a pointer was released.
    // Returning IgnoreAction says that nobody took the files, so nothing is moved.
    t.view()->setDragRunner([&](QDrag *drag, Qt::DropActions) {
        ++drags;
        for (const auto &desc : ZKDragDropUtils::readDescs(drag->mimeData()))
            paths << desc->path();
        uriList = drag->mimeData()->hasFormat(kZKUriListMimeType);
        ownList = drag->mimeData()->hasFormat(kZKOmbrixFilenamesMimeType);
        image = !drag->pixmap().isNull();
        return Qt::IgnoreAction;
    });
    ZKNSBColumnList *list = t.view()->tableInColumn(0);
    const QPoint start = rowPoint(list, t.rowOf(0, "c.txt"));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
    // The first step is 10 across and 5 down, a distance of 15 as Qt counts it; the second goes
    // further, and still only one drag may start.
    for (const QPoint step : {QPoint(10, 5), QPoint(30, 15)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + step), list->viewport()->mapToGlobal(QPointF(start + step)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    }
    // The drag took the release (a release that reached the list would select anew).
    QTest::mouseRelease(t.view(), Qt::LeftButton, {}, QPoint(1, 1));
    ASSERT_EQ(drags, 1);
    // Sorted because the test is about which files are carried and not about their order.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{d.abs("a.txt"), d.abs("c.txt")}));
    EXPECT_TRUE(uriList);
    EXPECT_TRUE(ownList);
    EXPECT_TRUE(image);
    EXPECT_EQ(t.c->selectedItems().size(), 2);
}

// Gives each place a drop can land its own case. The row's middle means "into this folder" and its
// edge means "between rows", which is the folder the column shows.
TEST(ColumnView, DropsGoIntoFolderRowsAndBetweenRowsIntoTheColumnsFolder)
{
    TestDir d;
    d.file("box/inner.txt");
    d.file("note.txt");
    TestDir other;
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 2));
    // Opens the folder's column so that the last case has a second column to drop into.
    t.view()->selectRow(t.rowOf(0, "box"), 0);
    ASSERT_TRUE(t.waitRows(1, 1));
    ZKNSBColumnList *root = t.view()->tableInColumn(0);
    ZKNSBColumnList *box = t.view()->tableInColumn(1);
    const qsizetype boxRow = t.rowOf(0, "box"), noteRow = t.rowOf(0, "note.txt");
    struct Case {
        const char *name;
        ZKNSBColumnList *list;
        QPoint point;
        QString lands;   // the folder the file lands in, relative to d
    };
    // The points are worked out before any file arrives. moved-1.txt sorts ahead of note.txt, so
    // by the third case the point may lie on that file instead, which is still a file row and
    // leads to the same folder.
    const Case cases[] = {
        {"on a folder row", root, rowPoint(root, boxRow), "box"},
        {"on the top edge of a folder row", root, rowPoint(root, boxRow, 1), ""},
        {"on a file row", root, rowPoint(root, noteRow), ""},
        {"below the rows", root, QPoint(40, root->viewport()->height() - 5), ""},
        {"below the rows of the folder's column", box, QPoint(40, box->viewport()->height() - 5), "box"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A fresh name for each case, so that no drop meets a file of the same name left by an
        // earlier one.
        const QString name = QStringLiteral("moved-%1.txt").arg(n++);
        QMimeData data;
        ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(other.file(name, "m"))}, &data);
        EXPECT_NE(dropAt(c.list->viewport(), &data, c.point, Qt::MoveAction), Qt::IgnoreAction) << c.name;
        const QString target = c.lands.isEmpty() ? name : c.lands + "/" + name;
        // Present in the target and gone from the source: together these show a move and not a
        // copy. Polled because the files are still being moved when the drop returns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.exists(target) && !other.exists(name); }, 10000)) << c.name;
        // The highlighted target has to be cleared after the drop, even though no leave event
        // follows it.
        EXPECT_EQ(t.view()->dropColumn(), -1) << c.name;
    }
    // A file of the folder dropped into the same folder would stay where it is: refused, and the
    // source is not told it moved.
    QMimeData own;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(d.abs("note.txt"))}, &own);
    EXPECT_EQ(dropAt(root->viewport(), &own, QPoint(40, root->viewport()->height() - 5), Qt::MoveAction), Qt::IgnoreAction);
    EXPECT_TRUE(d.exists("note.txt"));
}

// Drives the spring delay with a clock of its own. With an interval of 1 second the moves come at
// 500, 1010 and 3000 ms: too early, just past the delay, and long after the folder has opened.
TEST(ColumnView, ADragRestingOnAFolderRowOpensItsColumn)
{
    // Set explicitly so that the result does not depend on the default; it is removed again at the
    // end because defaults are shared with other tests.
    ZKUserDefaults::standardUserDefaults().setBool(kSpringLoadedFolders, true);
    TestDir d;
    d.file("box/inner.txt");
    d.file("zed.txt");
    TestDir other;
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 2));
    qint64 now = 0;
    // The helper asks this function for the time, so resting on a row costs the test no real
    // waiting.
    t.view()->springLoadedHelper()->setClock([&] { return now; });
    QMimeData data;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(other.file("x.txt", "x"))}, &data);
    QWidget *vp = t.view()->tableInColumn(0)->viewport();
    const QPoint p = rowPoint(t.view()->tableInColumn(0), t.rowOf(0, "box"));
    QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(vp, &enter);
    EXPECT_EQ(t.view()->dropColumn(), 0);
    // Entering already marks the row as the target; the delay concerns only the opening of its
    // column.
    EXPECT_EQ(t.view()->dropRow(), t.rowOf(0, "box"));
    // The helper gives its interval in seconds, while the clock counts milliseconds.
    const qint64 interval = qint64(t.view()->springLoadedHelper()->interval() * 1000);
    const auto moveAt = [&](qint64 when) {
        now = when;
        QDragMoveEvent move(p, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
    };
    moveAt(interval / 2);
    EXPECT_EQ(t.view()->numberOfColumns(), 1);   // not yet
    moveAt(interval + 10);
    ASSERT_EQ(t.view()->numberOfColumns(), 2);
    EXPECT_EQ(t.parentPath(1), d.abs("box"));
    EXPECT_TRUE(t.waitRows(1, 1));
    // The pointer still rests on the folder: it still takes the drop, and nothing springs again.
    moveAt(3 * interval);
    EXPECT_EQ(t.view()->dropRow(), t.rowOf(0, "box"));
    EXPECT_EQ(t.view()->numberOfColumns(), 2);
    QDragLeaveEvent leave;
    QApplication::sendEvent(vp, &leave);
    EXPECT_EQ(t.view()->dropColumn(), -1);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kSpringLoadedFolders);
}

// The drag starts in a column that closes while the drag is still running. The source list and the
// dragged data have to last until the drop, and the file must still be moved from its old folder.
TEST(ColumnView, AFileDraggedOntoAFolderOfAnEarlierColumnSpringsItOpenAndDropsIntoIt)
{
    ZKUserDefaults::standardUserDefaults().setBool(kSpringLoadedFolders, true);
    TestDir d;
    d.dir("box");
    d.file("docs/a.txt", "a");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 2));
    t.view()->selectRow(t.rowOf(0, "docs"), 0);
    ASSERT_TRUE(t.waitRows(1, 1));
    t.view()->selectRow(0, 1);
    // The clock stays at 0 until the drag runner advances it, so the folder cannot spring open
    // early.
    qint64 now = 0;
    t.view()->springLoadedHelper()->setClock([&] { return now; });
    const qint64 interval = qint64(t.view()->springLoadedHelper()->interval() * 1000);
    // The drag rests on "box" until it springs open, which closes the column the drag came from,
    // then drops there.
    Qt::DropAction dropped = Qt::IgnoreAction;
    // Plays the whole drag in one call: enter, a move past the spring delay, one turn of the event
    // loop, then the drop.
    t.view()->setDragRunner([&](QDrag *drag, Qt::DropActions actions) {
        QWidget *vp = t.view()->tableInColumn(0)->viewport();
        const QPoint p = rowPoint(t.view()->tableInColumn(0), t.rowOf(0, "box"));
        QDragEnterEvent enter(p, actions, drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &enter);
        now = interval + 10;
        QDragMoveEvent move(p, actions, drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
        QTest::qWait(0);   // the closed column's deletion would run here
        QDropEvent drop(QPointF(p), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(vp, &drop);
        // An event that was not accepted may still carry an action, so acceptance decides what is
        // reported back to the drag's source.
        dropped = drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        return dropped;
    });
    // Starts the drag directly from row 0 of column 1, without the press and moves of a real
    // gesture.
    t.view()->performDrag(t.view()->tableInColumn(1), 1, rowPoint(t.view()->tableInColumn(1), 0));
    EXPECT_NE(dropped, Qt::IgnoreAction);
    // The column of "docs" has been replaced at position 1 by that of "box", which is what removes
    // the list the drag came from.
    EXPECT_EQ(t.parentPath(1), d.abs("box"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.exists("box/a.txt") && !d.exists("docs/a.txt"); }, 10000));
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kSpringLoadedFolders);
}

// The row being renamed and the active column are in different places here. Tab has to follow the
// renamed item; a rename that went on in the active column would jump into x.txt.
TEST(ColumnView, TabWhileRenamingGoesOnInTheRenamedItemsColumnRoundTheEnds)
{
    TestDir d;
    d.file("a.txt");
    d.file("f/x.txt");
    d.file("z.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 3));
    // The folder is selected: its column of one row is the active one, the rename is in column 0.
    t.view()->selectRow(t.rowOf(0, "f"), 0);
    ASSERT_TRUE(t.waitRows(1, 1));
    ZKRenamer *renamer = t.view()->renamer();
    const auto renamingName = [&] {
        // The renamer holds a plain item; in the columns that item is the row's node, which makes
        // this cast valid.
        const auto *node = static_cast<const ZKNSBNode *>(renamer->item().get());
        return renamer->isRenaming() && node ? node->displayName() : QString();
    };
    t.view()->renameNode(t.view()->nodeAtRow(t.rowOf(0, "f"), 0), false);
    ASSERT_EQ(renamingName(), "f");
    // The column's own order (folders may be sorted first): Tab goes down it, Shift+Tab up.
    QStringList order;
    for (qsizetype row = 0; row < t.view()->numberOfRowsInColumn(0); ++row)
        order << t.view()->nodeAtRow(row, 0)->displayName();
    ASSERT_EQ(order.size(), 3);
    // Wraps an index round the three rows; adding 3 before the second remainder keeps a negative
    // index in range. If the order is a.txt, f, z.txt, then f is 1, two Tabs reach z.txt and
    // a.txt, and two Shift+Tabs lead back through z.txt to f.
    const auto at = [&](qsizetype i) { return order.at((i % 3 + 3) % 3); };
    const qsizetype f = order.indexOf(QStringLiteral("f"));
    const struct {
        Qt::Key key;
        QString next;
    } steps[] = {{Qt::Key_Tab, at(f + 1)}, {Qt::Key_Tab, at(f + 2)}, {Qt::Key_Backtab, at(f + 1)}, {Qt::Key_Backtab, at(f)}};
    for (const auto &step : steps) {
        // The editor is asked for again at each step, since moving to another row may open a new
        // one.
        QTest::keyClick(renamer->editor(), step.key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return renamingName() == step.next; }, 10000))
            << step.next.toStdString() << " / " << renamingName().toStdString();
    }
    renamer->endRename(false);
    // Every row left by the editor shows its name again.
    for (qsizetype row = 0; row < t.view()->numberOfRowsInColumn(0); ++row)
        EXPECT_FALSE(t.view()->nodeAtRow(row, 0)->beingRenamed()) << row;
}

// Both columns contain a file ending in .md, so a filter applied to the displayed root or to every
// listing would also remove top.md.
TEST(ColumnView, TheItemFilterAppliesToTheActiveColumnOnly)
{
    TestDir d;
    d.file("docs/keep.txt");
    d.file("docs/drop.md");
    d.file("top.md");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 2));
    t.view()->selectRow(t.rowOf(0, "docs"), 0);
    ASSERT_TRUE(t.waitRows(1, 2));
    // The filter returns true for the items to keep. It goes to the folder of the active column,
    // which is "docs" since its row was selected.
    t.c->setItemFilter([](const ZKFileServerItem &item) { return !item.desc()->name().endsWith(QLatin1String(".md")); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.names(1) == QStringList{"keep.txt"}; }, 10000))
        << t.names(1).join(',').toStdString();
    EXPECT_EQ(t.names(0), (QStringList{"docs", "top.md"}));
}

// The same drag is made twice, with the right pane hidden and then shown. The column widens by 300
// both times; only the window's answer differs.
TEST(ColumnView, WideningAColumnPastTheBrowserGrowsItsWindowWhenThePaneMay)
{
    TestDir d;
    d.file("a.txt");
    for (const bool rightShown : {false, true}) {
        // A left pane alone in its window may grow it; beside a shown right pane it may not.
        Columns t(1);
        // Autoresize is off so that the width stays as dragged and is not replaced by a fit.
        t.c->columnViewOptionsModel()->setAutoresizeColumns(false);
        QWidget *window = t.c->containingView();
        TestWindowDocument document;
        ZKNSBBrowser right(2);
        document.browsers = {&right};
        ZKResponderChain::setWindowDocument(window, &document);
        // A shared pointer to nothing still runs its deleter, so the document is detached at the
        // end of the pass. It is declared after the document and the right browser, and is
        // therefore run before they are destroyed.
        const std::shared_ptr<void> detach(nullptr, [&](void *) { ZKResponderChain::setWindowDocument(window, nullptr); });
        if (rightShown)
            right.containingView()->show();
        window->resize(400, 300);
        t.show(requestFor(d.path()));
        ASSERT_TRUE(t.waitRows(0, 1));
        // Measured and not assumed: widths are kept per pane, so the second pass may start with
        // the width the first one left.
        const int before = window->width(), width = t.view()->widthOfColumn(0);
        t.dragGrip(0, 300);
        EXPECT_EQ(t.view()->widthOfColumn(0), width + 300);
        if (rightShown)
            EXPECT_EQ(window->width(), before);
        else
            EXPECT_GT(window->width(), before);
    }
}

namespace {
// Lists a menu by action name, or by text for entries without one, such as submenus; separators
// are left out.
QStringList menuActions(const QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            out << (ZKMenuItemAction(a).isEmpty() ? a->text() : ZKMenuItemAction(a));
    return out;
}
} // namespace

// A right-click first settles the selection and then fills the menu from it. A row gives the
// commands for that item, empty space those for the folder, and the menu key opens nothing in this
// view.
TEST(ColumnView, RightClicksOnRowsAndBesideThemShowTheContextualMenuOfTheSelection)
{
    TestDir d;
    d.file("sub/inner.txt");
    d.file("one.txt");
    d.file("two.txt");
    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 3));
    QMenu *menu = t.view()->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu, t.c->contextualMenu()->qmenu());
    // The items go to the columns.
    QWidget *target = nullptr;
    ASSERT_NE(t.c->contextualMenuHelper(t.c->contextualMenu(), &target), nullptr);
    EXPECT_EQ(target, t.view());

    struct Case {
        const char *what;
        const char *row;   // null: below the rows
        QContextMenuEvent::Reason reason;
        bool shown;
        QString selected;   // afterwards
        QStringList present, absent;
    };
    const Case cases[] = {
        {"a file", "two.txt", QContextMenuEvent::Mouse, true, "two.txt", {"makeSymbolicLinkAction:", "showGetInfoPanelAction:"}, {"newFolderAction:"}},
        {"a folder", "sub", QContextMenuEvent::Mouse, true, "sub", {"openInTabAction:"}, {"newFolderAction:"}},
        {"the empty space below the rows", nullptr, QContextMenuEvent::Mouse, true, "", {"newFolderAction:", "paste:"}, {"makeSymbolicLinkAction:"}},
        {"the keyboard's menu key", "one.txt", QContextMenuEvent::Keyboard, false, "one.txt", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder case opened a second column; starting each case from column 0 keeps the
        // clicks and the selection in the same list.
        t.view()->activateColumn(0);
        ZKNSBColumnList *list = t.view()->tableInColumn(0);
        const QPoint p = c.row ? list->visualRect(list->model()->index(int(t.rowOf(0, c.row)), 0)).center()
                               : QPoint(10, list->viewport()->height() - 5);
        if (c.reason == QContextMenuEvent::Mouse) {
            // The press and release come before the context menu event, as they do with a real
            // mouse, because the press is what selects the row or clears the selection.
            QTest::mousePress(list->viewport(), Qt::RightButton, {}, p);
            QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, p);
        } else {
            // The menu key involves no click, so the row is selected by hand to show that the
            // selection survives and no menu opens.
            t.view()->selectRow(t.rowOf(0, c.row), 0);
        }
        QContextMenuEvent event(c.reason, p, list->viewport()->mapToGlobal(p));
        QApplication::sendEvent(list->viewport(), &event);
        EXPECT_EQ(menu->isVisible(), c.shown);
        EXPECT_EQ(t.selectedName(), c.selected);
        const QStringList got = menuActions(menu);
        for (const QString &a : c.present)
            EXPECT_TRUE(got.contains(a)) << a.toStdString() << " in " << got.join(',').toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(got.contains(a)) << a.toStdString();
        // Closed after each case, so that a visible menu in the next one was opened by that case.
        menu->close();
    }

    // Beside the columns: the menu too; in the titles: the sort menu's business, not this one.
    t.view()->selectRow(t.rowOf(0, "one.txt"), 0);
    QWidget *viewport = t.view()->viewport();
    const QPoint beside(viewport->width() - 5, viewport->height() / 2);
    // Makes sure the point is really beyond the only column, as a wide column would turn this into
    // a click inside the list.
    ASSERT_LT(t.view()->frameOfColumn(0).right(), beside.x());
    QContextMenuEvent besideEvent(QContextMenuEvent::Mouse, beside, viewport->mapToGlobal(beside));
    QApplication::sendEvent(viewport, &besideEvent);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menuActions(menu).contains("makeSymbolicLinkAction:"));
    menu->close();
    QWidget *frame = t.view()->tableInColumn(0)->parentWidget();
    const QPoint title(20, t.view()->titleHeight() / 2);
    QContextMenuEvent titleEvent(QContextMenuEvent::Mouse, title, frame->mapToGlobal(title));
    QApplication::sendEvent(frame, &titleEvent);
    EXPECT_FALSE(menu->isVisible());

    // The window's action menu asks the focused columns for the same items.
    t.view()->selectRow(t.rowOf(0, "two.txt"), 0);
    ZKActionPopUpMenuQuery query;
    // The query starts at the focused list and travels up the responder chain until something
    // fills it in.
    ASSERT_TRUE(ZKResponderChain::tryToPerform(ZKActionPopUpMenu::kProviderAction, &query, t.view()->tableInColumn(0)));
    ASSERT_TRUE(query.menu);
    // The menu in the query is handed to whoever asked, so it is deleted here.
    std::unique_ptr<QMenu> provided(query.menu.data());
    EXPECT_EQ(query.numSelected, 1);
    ASSERT_TRUE(query.firstSelected);
    EXPECT_EQ(query.firstSelected->path(), d.abs("two.txt"));
    EXPECT_TRUE(menuActions(provided.get()).contains("makeSymbolicLinkAction:"));
}

// Two fresh tmpfs mounts side by side: both roots are inode 1 and their first folders inode 2, so
// only the device tells them apart. The mounts are made in a mount namespace of their own: the
// test runs itself again under `unshare` and checks the columns there.
TEST(ColumnView, TwoMountsWhoseInodesCoincideAreWalkedByIdentity)
{
    // This variable marks the inner run. Without it the test only starts itself again and reports
    // the result; with it the part after the early return is carried out.
    const QByteArray inner = "OMBRIX_COLUMNS_IN_MOUNT_NAMESPACE";
    if (!qEnvironmentVariableIsSet(inner.constData())) {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The filter names just this test, so the second process does not run the whole suite
        // inside the namespace.
        const QStringList self = {QCoreApplication::applicationFilePath(),
                                  QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                                             QString::fromLatin1(info->name()))};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(inner), QStringLiteral("1"));
        // As root a mount namespace of its own; where root may not make one (or for an ordinary
        // user), inside a user namespace as well.
        QList<QStringList> ways = {{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private")}};
        ways.append(QStringList{QStringLiteral("--map-root-user")} + ways.first());
        // An ordinary user cannot create a mount namespace directly, which leaves only the way
        // through a user namespace.
        if (::geteuid() != 0)
            ways.removeFirst();
        QByteArray output;
        int exitCode = -1;
        for (const QStringList &way : ways) {
            QProcess run;
            run.setProcessEnvironment(env);
            // One stream for both outputs, so a refusal by unshare and the report of the inner
            // test end up in the same text.
            run.setProcessChannelMode(QProcess::MergedChannels);
            run.start(QStringLiteral("unshare"), way + self);
            ASSERT_TRUE(run.waitForStarted(10000));
            ASSERT_TRUE(run.waitForFinished(240000));
            // The text decides about a second attempt: the test banner in it means the inner run
            // did start, so a failure after that is a real result and is not tried again.
            output = run.readAll();
            exitCode = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
            // unshare itself refused: try the next way.
            if (exitCode == 0 || output.contains("[=========="))
                break;
        }
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        // A filter that matches nothing also exits with 0, so the line about one passed test is
        // needed to show that the inner run did its work.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    TestDir d;
    const QByteArray m1 = QFile::encodeName(d.dir("m1")), m2 = QFile::encodeName(d.dir("m2"));
    ASSERT_EQ(::mount("tmpfs", m1.constData(), "tmpfs", 0, "mode=0755"), 0) << errno;
    ASSERT_EQ(::mount("tmpfs", m2.constData(), "tmpfs", 0, "mode=0755"), 0) << errno;
    // Declared after the directory, so the mounts are released before the directory removes its
    // folders. Detaching works even while the browser still has something open below them.
    const std::shared_ptr<void> unmount(nullptr, [&](void *) {
        ::umount2(m1.constData(), MNT_DETACH);
        ::umount2(m2.constData(), MNT_DETACH);
    });
    ASSERT_EQ(::mkdir((m1 + "/x").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((m2 + "/x").constData(), 0755), 0);
    d.file("m1/x/one.txt");
    d.file("m2/x/two.txt");
    struct stat r1 {}, r2 {}, x1 {}, x2 {};
    // Joined with a single bar so that both calls are made and either failure gives a value other
    // than 0.
    ASSERT_EQ(::stat(m1.constData(), &r1) | ::stat(m2.constData(), &r2), 0);
    ASSERT_EQ(::stat((m1 + "/x").constData(), &x1) | ::stat((m2 + "/x").constData(), &x2), 0);
    // The fixture shows what it should: the same inode numbers on two devices.
    ASSERT_EQ(r1.st_ino, r2.st_ino);
    ASSERT_EQ(x1.st_ino, x2.st_ino);
    // Without different devices the two folders could not be told apart at all, and the checks
    // below would prove nothing.
    ASSERT_NE(x1.st_dev, x2.st_dev);

    Columns t;
    t.show(requestFor(d.path()));
    ASSERT_TRUE(t.waitRows(0, 2));
    ASSERT_EQ(t.names(0), QStringList({"m1", "m2"}));
    // The two roots and the two folders are four nodes; each equals itself, with one hash.
    t.show(requestFor(m1 + "/x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.view()->numberOfColumns() == 3; }, 10000));
    ASSERT_TRUE(t.waitRows(2, 1));
    EXPECT_EQ(t.names(2), QStringList{"one.txt"});
    // Kept from the first walk, because the next request replaces these columns and the nodes are
    // compared with those of the other mount.
    const ZKNSBNodePtr root1 = t.view()->parentForItemsInColumn(1), folder1 = t.view()->parentForItemsInColumn(2);
    t.show(requestFor(m2 + "/x"));
    // Both walks end with 3 columns, so the wait is on the folder of the last one and not on the
    // count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.parentPath(2) == QFile::decodeName(m2 + "/x"); }, 10000));
    ASSERT_TRUE(t.waitRows(2, 1));
    EXPECT_EQ(t.names(2), QStringList{"two.txt"});
    EXPECT_EQ(t.parentPath(1), QFile::decodeName(m2));
    // With inode numbers alone m1 and m2 would be the same node, and the selection could stay on
    // the first row.
    EXPECT_EQ(t.view()->selectedRowsInColumn(0), QList<qsizetype>{t.rowOf(0, "m2")});
    const ZKNSBNodePtr root2 = t.view()->parentForItemsInColumn(1), folder2 = t.view()->parentForItemsInColumn(2);
    ASSERT_TRUE(root1 && root2 && folder1 && folder2);
    EXPECT_FALSE(root1->isEqual(*root2));
    EXPECT_FALSE(folder1->isEqual(*folder2));
    EXPECT_FALSE(folder2->isEqual(*folder1));
    const ZKNSBNodePtr again = t.view()->nodeAtRow(t.rowOf(0, "m2"), 0);
    // The node in the row and the parent of the column it opened must be equal and share a hash,
    // otherwise looking one up by the other would fail.
    EXPECT_TRUE(again->isEqual(*root2));
    EXPECT_EQ(again->hash(), root2->hash());

    // Back to the first mount's folder, and a selection asked by identity in each of them.
    t.show(requestFor(QFile::decodeName(m1), {descAt(QFile::decodeName(m1 + "/x"))}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.parentPath(1) == QFile::decodeName(m1); }, 10000));
    // The request shows m1 and asks for x to be selected; selecting that folder opens its column,
    // which is the third.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.view()->numberOfColumns() == 3 && t.names(2) == QStringList{"one.txt"}; }, 10000));
    EXPECT_EQ(t.view()->selectedRowsInColumn(0), QList<qsizetype>{t.rowOf(0, "m1")});
    t.show(requestFor(QFile::decodeName(m2), {descAt(QFile::decodeName(m2 + "/x"))}));
    // Checks the rows as well as the count, since the count is already 3 from the first mount
    // before anything has changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.view()->numberOfColumns() == 3 && t.names(2) == QStringList{"two.txt"}; }, 10000));
    EXPECT_EQ(t.parentPath(1), QFile::decodeName(m2));
}
