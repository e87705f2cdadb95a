// The list's cells over real folders: group headings (taller, never selected, no disclosure),
// the name column without text, tool tips of shortened names, header clicks that keep the
// arrangement, the look the options give (grid, rows, colours, row height), and the rating and
// tags cells that write to the file.

#include "ListViewController.h"
#include "ListView.h"
#include "QOFoundation.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKFileMetadata.h"
#include "ZKLabelColorMgr.h"
#include "ZKFileOutlineModel.h"
#include "ZKListViewOptionsModel.h"
#include "ZKTokenFieldEditor.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptions.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

// Probes by writing a one-byte attribute to the file itself and removing it again. Any failure of
// the write, a missing file included, answers false, so callers must create the file first.
bool xattrsWork(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    // The flags of 0 mean create or replace, so an attribute left from an earlier run does not
    // make the probe fail.
    if (::lsetxattr(p.constData(), "user.ombrix.test", "1", 1, 0) != 0)
        return false;
    ::lremovexattr(p.constData(), "user.ombrix.test");
    return true;
}

QByteArray xattr(const QString &path, const char *name)
{
    return ZKFileMetadata::readAttribute(QFile::encodeName(path), name);
}

// Member order matters: view and options are initialised from vc, so they must be declared after
// it. Members are destroyed in reverse, so the controller goes before d, whose folder it lists.
struct ListCells : ::testing::Test {
    TestDir d;
    ListViewController vc{7};
    ListView *view = vc.listView();
    // The options every list of the test program starts from.
    std::shared_ptr<ZKListViewOptionsModel> options = vc.listViewOptionsModel();

    void SetUp() override
    {
        ASSERT_TRUE(options);
        // The options outlive a single test, so they are put back both here and in TearDown. A
        // test then neither inherits settings from the one before nor leaves any to the next.
        options->restoreDefaults();
        options->setColumnLayout(QString());
    }
    void TearDown() override
    {
        options->restoreDefaults();
        options->setColumnLayout(QString());
        // The key is removed rather than set to false, so no stored value is left. TearDown also
        // runs after a failed ASSERT in a test body, so a test may stop while the key is true.
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(ListAppearance::kQOUseSystemColors);
    }

    // The tests read cell frames, click and grab pixels, which need a window that is laid out, so
    // this waits for exposure. A failed ASSERT here leaves only this helper; the calling test goes
    // on.
    void show(int width = 900)
    {
        view->resize(width, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    // The rows: names, group headings in brackets.
    QString rows() const
    {
        QStringList out;
        for (qint64 r = 0; r < view->numberOfRows(); ++r) {
            // Headings are told apart first and take their text from the attribute they group by;
            // only the other rows are asked for desc(). Four ungrouped items give, for example,
            // "sub|a.txt|b.txt|c.png".
            const ZKFileServerItemPtr item = vc.itemAtRow(r);
            out << (item->isGroupHeader() ? QStringLiteral("[%1]").arg(item->textForAttributeID(item->groupAttributeID()))
                                          : item->desc()->name());
        }
        return out.join(QLatin1Char('|'));
    }
    // Sets the request and runs the event loop until `ready` holds, since the listing comes later.
    // Answers false after ten seconds. A condition that holds already returns at once, so it must
    // describe the finished list and not the state before it.
    bool open(const std::function<bool()> &ready)
    {
        vc.setServerRequest(requestFor(d.path()), nullptr);
        return QTest::qWaitFor(ready, 10000);
    }
    bool openShowing(const QString &expectedRows)
    {
        // The whole string is compared, so this waits for the order of the rows as well as for
        // their names.
        return open([&] { return rows() == expectedRows; });
    }
    // Answers the first row of that name, or -1. Rows without a desc() are passed over, so a
    // heading cannot be mistaken for a file.
    qint64 rowOf(const QString &name) const
    {
        for (qint64 r = 0; r < view->numberOfRows(); ++r)
            if (const auto item = vc.itemAtRow(r); item->desc() && item->desc()->name() == name)
                return r;
        return -1;
    }
    // Counts positions among the shown columns, which is what the view's cell calls take; -1 when
    // the column is not shown. indexOf() below uses the model's column number instead, and the two
    // must not be mixed.
    int columnOf(const QString &identifier) const { return int(vc.columns().shownColumns().indexOf(identifier)); }
    QModelIndex indexOf(qint64 row, const QString &identifier) const
    {
        return view->indexAtRow(row, vc.outlineModel()->columnForIdentifier(identifier));
    }
    // The point is in viewport coordinates, so events made with it go to view->viewport() and not
    // to the view.
    QPoint centreOf(qint64 row, const QString &identifier) const
    {
        return view->frameOfCellAtColumn(columnOf(identifier), row).center().toPoint();
    }
};

} // namespace

TEST_F(ListCells, GroupHeadingsAreTallerNeverSelectedAndNothingExpands)
{
    d.file("a.txt", "a");
    d.file("b.txt", "b");
    d.file("c.png");
    d.file("sub/inner.txt");
    options->setArrangeOrder(ZKAttributeKind);
    show();
    // Seven rows are the four items of the folder (a.txt, b.txt, c.png, sub) and three headings,
    // one for each kind. inner.txt lies inside sub and is not listed.
    ASSERT_TRUE(open([&] { return view->numberOfRows() == 7; })) << rows().toStdString();
    EXPECT_TRUE(view->usesVariableRowHeights());

    const int plain = view->rowHeight();
    int groups = 0;
    for (qint64 r = 0; r < view->numberOfRows(); ++r) {
        SCOPED_TRACE(r);
        const bool group = vc.itemAtRow(r)->isGroupHeader();
        groups += group;
        EXPECT_EQ(view->heightOfRow(r), group ? qRound(plain * ListAppearance::kGroupRowHeightFactor) : plain);
        // The rows follow each other, and the tree lays them out where the view finds them.
        const QRectF rect = view->rectOfRow(r);
        // QRectF::bottom() is top plus height, so equality means that the rows touch without gap
        // or overlap. With QRect it would be one less.
        if (r > 0)
            EXPECT_EQ(rect.top(), view->rectOfRow(r - 1).bottom());
        EXPECT_EQ(view->rowAtPoint(rect.center()), r);
        const QRect laidOut = view->visualRect(view->indexAtRow(r));
        EXPECT_EQ(laidOut.top(), int(rect.top()));
        EXPECT_EQ(laidOut.height(), int(rect.height()));
        // A heading is drawn across the row, the other rows by their columns.
        ZKCell *wide = vc.dataCellForColumn(view, -1, view->indexAtRow(r));
        // Column -1 asks for a cell spanning the whole row. Null is the answer for an ordinary
        // row, which is then drawn column by column.
        EXPECT_EQ(wide != nullptr, group);
    }
    EXPECT_EQ(groups, 3) << rows().toStdString();
    EXPECT_TRUE(vc.itemAtRow(0)->isGroupHeader()) << rows().toStdString();

    // A folder shows no disclosure triangle and does not open.
    const qint64 sub = rowOf("sub");
    ASSERT_GE(sub, 0);
    EXPECT_FALSE(vc.outlineModel()->hasChildren(view->indexAtRow(sub)));
    vc.expandRow(sub);
    EXPECT_EQ(view->numberOfRows(), 7);

    // A click on a heading is not taken (the selection stays as it was), and a heading is never
    // part of a selection.
    const qint64 a = rowOf("a.txt");
    view->selectRowIndexes({a}, false);
    ASSERT_EQ(view->selectedRowIndexes(), QList<qint64>{a});
    qint64 heading = -1;
    // Looks for a heading other than the first. It serves as the click target and later as the
    // heading for which isFirstGroupCell() must be false.
    for (qint64 r = 0; r < view->numberOfRows() && heading < 0; ++r)
        if (r > 0 && vc.itemAtRow(r)->isGroupHeader())
            heading = r;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rectOfRow(heading).center().toPoint() - QPoint(300, 0));
    EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>{a}) << rows().toStdString();
    // The heading is dropped from the requested rows while the file beside it is kept, so a mixed
    // request is filtered and not refused.
    view->selectRowIndexes({heading, a}, false);
    EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>{a});

    // The heading's cell: the list's bold font a little smaller, the options' group colour; the
    // first heading draws its line at its foot.
    auto *cell = static_cast<ZKFileTableCell *>(vc.dataCellForColumn(view, -1, view->indexAtRow(0)));
    // The cell takes its text, font and colours for one row from this call, so it must run before
    // anything is read from the cell. The same cell is filled again for another heading further
    // down.
    vc.willDisplayCell(view, cell, -1, view->indexAtRow(0));
    EXPECT_TRUE(cell->isGroupCell());
    EXPECT_TRUE(cell->isFirstGroupCell());
    EXPECT_FALSE(cell->iconImager());
    ASSERT_TRUE(cell->textImage());
    const QFont font = cell->textImage()->options().font;
    EXPECT_TRUE(font.bold());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), options->font().pointSizeF() * ZKListCellSet::kGroupFontScale);
    EXPECT_EQ(cell->textImage()->options().textColor, ZKViewOptions::colorSetForController(&vc).groupTextColor);
    vc.willDisplayCell(view, cell, -1, view->indexAtRow(heading));
    EXPECT_FALSE(cell->isFirstGroupCell());
    // The group colour of the options counts only once the default colours are off. The cell keeps
    // what it was last given, so willDisplayCell has to run again before the new colour can be
    // read.
    options->setUseDefaultColors(false);
    options->setGroupTextColor(QColor(10, 120, 30));
    vc.willDisplayCell(view, cell, -1, view->indexAtRow(heading));
    EXPECT_EQ(cell->textImage()->options().textColor, QColor(10, 120, 30));

    // Not arranged: one height again, and folders open.
    options->setArrangeOrder(0);
    // Taking the arrangement away changes the rows later, not within the call, so the list is
    // polled. The expected order has the folder before the files.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == QStringLiteral("sub|a.txt|b.txt|c.png"); }, 10000)) << rows().toStdString();
    EXPECT_FALSE(view->usesVariableRowHeights());
    EXPECT_TRUE(vc.outlineModel()->hasChildren(view->indexAtRow(rowOf("sub"))));
}

TEST_F(ListCells, WithTextOffTheNameColumnShowsOnlyIcons)
{
    d.file("notes.txt", "x");
    options->setDateModifiedColumn(true);
    show();
    ASSERT_TRUE(openShowing("notes.txt"));
    for (const bool showText : {true, false}) {
        SCOPED_TRACE(showText);
        options->setShowText(showText);
        // Both cells are prepared before either is read, so the two columns need cells of their
        // own; one shared cell would hold only the date by then. The casts give null for another
        // cell type, which the ASSERT catches.
        auto *name = dynamic_cast<ZKFileTableCell *>(view->preparedCellAtColumn(columnOf("name"), 0));
        auto *date = dynamic_cast<ZKFileTableCell *>(view->preparedCellAtColumn(columnOf("date"), 0));
        ASSERT_TRUE(name && date);
        EXPECT_TRUE(name->iconImager());
        // Without text the name cell has no text image at all, rather than one with empty text.
        // The date cell must keep its text in both passes.
        EXPECT_EQ(bool(name->textImage()), showText);
        if (name->textImage())
            EXPECT_EQ(name->textImage()->text(), QStringLiteral("notes.txt"));
        ASSERT_TRUE(date->textImage());
        EXPECT_FALSE(date->textImage()->text().isEmpty());
    }
}

// The tip belongs to the row and not to the cell under the pointer: once the name is cut short,
// the size column answers with the full name too.
TEST_F(ListCells, AShortenedNameIsTheToolTipOfEveryColumn)
{
    const QString longName = QStringLiteral("A rather long name that a narrow column cannot show whole.txt");
    d.file(longName);
    d.file("a.txt");
    options->setSizeColumn(true);
    show();
    ASSERT_TRUE(openShowing(longName + QStringLiteral("|a.txt")));
    // resizeSection() takes the logical section, which is the model's column number, so columnOf()
    // would be the wrong helper here.
    view->header()->resizeSection(vc.outlineModel()->columnForIdentifier(QStringLiteral("name")), 140);

    struct Case {
        const char *name;
        const char *column;
        bool tip;
    };
    // Both rows are asked in both columns at the same width. The short name must give no tip,
    // which shows that the answer depends on whether the name fits and not on the column being
    // narrow.
    const Case cases[] = {{"long", "name", true}, {"long", "size", true}, {"short", "name", false}, {"short", "size", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.column);
        const qint64 row = QLatin1String(c.name) == QLatin1String("long") ? rowOf(longName) : rowOf("a.txt");
        const QString identifier = QString::fromLatin1(c.column);
        EXPECT_EQ(vc.toolTipForCell(view, columnOf(identifier), indexOf(row, identifier), {}),
                  c.tip ? vc.itemAtRow(row)->desc()->displayName() : QString());
        EXPECT_EQ(vc.itemAtRow(row)->nameBeingDisplayedWithAnEllipsis(), c.tip);
    }
    // Through the view's own tool tip event.
    const QPoint p = centreOf(rowOf(longName), QStringLiteral("size"));
    QHelpEvent help(QEvent::ToolTip, p, view->viewport()->mapToGlobal(p));
    // sendEvent() delivers the event before it returns, without the hover delay, so the tip's text
    // can be read on the next line.
    QApplication::sendEvent(view->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longName);
    QToolTip::hideText();
    // QToolTip is shared by the whole application and hides with a delay, so the test waits until
    // the tip is gone before it goes on.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

    // Wide enough: no tip.
    view->header()->resizeSection(vc.outlineModel()->columnForIdentifier(QStringLiteral("name")), 700);
    EXPECT_TRUE(vc.toolTipForCell(view, columnOf("size"), indexOf(rowOf(longName), QStringLiteral("size")), {}).isEmpty());
}

TEST_F(ListCells, AHeaderClickChangesTheSortAndKeepsTheArrangement)
{
    d.file("b.txt");
    d.file("a.png");
    options->setDateModifiedColumn(true);
    options->setArrangeOrder(ZKAttributeKind);
    options->setSortOrder(ZKAttributeName);
    show();
    // Four rows are the two files and one heading for each of their kinds.
    ASSERT_TRUE(open([&] { return view->numberOfRows() == 4; })) << rows().toStdString();
    EXPECT_EQ(vc.outlineSortDescriptors(),
              (ZKSortDescriptors{{ZKAttributeName, true}, {ZKAttributeKind, true}}));

    // Clicks the middle of the section, away from its edges, where a press would start a resize.
    // The position comes from the logical section, so it also holds when columns have been moved
    // or scrolled.
    auto clickHeader = [&](const QString &identifier) {
        QHeaderView *header = view->header();
        const int logical = vc.outlineModel()->columnForIdentifier(identifier);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                                 header->height() / 2));
    };
    clickHeader(QStringLiteral("date"));
    auto now = vc.viewOptionsModel();
    EXPECT_EQ(now->arrangeOrder(), int(ZKAttributeKind));
    EXPECT_EQ(now->sortOrder(), int(ZKAttributeDate));
    EXPECT_TRUE(now->sortAscending());
    EXPECT_EQ(vc.outlineSortDescriptors(), (ZKSortDescriptors{{ZKAttributeDate, true}, {ZKAttributeKind, true}}));
    // The server gets the same two descriptors in the opposite order: items are first put into
    // groups by kind and then sorted by date within each. The outline lists the clicked column
    // first.
    EXPECT_EQ(vc.dataMgr()->serverSettings()->sortDescriptors(),
              (ZKSortDescriptors{{ZKAttributeKind, true}, {ZKAttributeDate, true}}));
    EXPECT_EQ(view->header()->sortIndicatorSection(), vc.outlineModel()->columnForIdentifier(QStringLiteral("date")));

    // Again: the order turns round, the arrangement stays.
    clickHeader(QStringLiteral("date"));
    now = vc.viewOptionsModel();
    EXPECT_EQ(now->arrangeOrder(), int(ZKAttributeKind));
    EXPECT_EQ(now->sortOrder(), int(ZKAttributeDate));
    EXPECT_FALSE(now->sortAscending());
    EXPECT_TRUE(now->arrangeAscending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->numberOfRows() == 4 && vc.itemAtRow(0)->isGroupHeader(); }, 10000));

    // While the list sets the descriptors itself, a change is not a click.
    vc.setSyncingSortSettings(true);
    vc.sortDescriptorsDidChange({{ZKAttributeSize, true}});
    vc.setSyncingSortSettings(false);
    // Had the call been taken as a click, the sort order would now be ZKAttributeSize.
    EXPECT_EQ(vc.viewOptionsModel()->sortOrder(), int(ZKAttributeDate));
}

TEST_F(ListCells, OptionsGiveTheGridRowsColoursAndRowHeight)
{
    show();
    // Changed options reach the view and the data manager in a later turn of the event loop, so
    // the checks poll for up to five seconds instead of reading at once.
    auto waitFor = [](const std::function<bool()> &f) { return QTest::qWaitFor(f, 5000); };
    // The row height: the larger of the bold font's line and the icon, and 2 points.
    options->setIconSize(40);
    // 40 for the icon and 2 more give 42, as long as the bold font's line is no higher than 40.
    EXPECT_TRUE(waitFor([&] { return view->rowHeight() == 42; })) << view->rowHeight();
    options->setIconSize(12);
    // With a small icon the font decides. A line height of 15.3, for example, gives 2 + ceil(15.3)
    // = 18. Rounding up keeps a fractional line from being cut off.
    const int expected = 2 + int(std::ceil(qMax(12.0, QOFont::lineHeight(QOFont::boldFont(options->font())))));
    EXPECT_TRUE(waitFor([&] { return view->rowHeight() == expected; })) << view->rowHeight() << " " << expected;

    options->setShowVerticalGrid(true);
    options->setShowHorizontalGrid(false);
    // The mask is compared as a whole, so the horizontal bit must be off and not merely the
    // vertical one on.
    EXPECT_TRUE(waitFor([&] { return view->gridStyleMask() == ZKOutlineView::GridVertical; }));
    options->setShowHorizontalGrid(true);
    EXPECT_TRUE(waitFor([&] { return view->gridStyleMask() == (ZKOutlineView::GridVertical | ZKOutlineView::GridHorizontal); }));
    options->setShowRowSeparators(false);
    EXPECT_TRUE(waitFor([&] { return !view->alternatingRowColors(); }));
    options->setShowRowSeparators(true);
    EXPECT_TRUE(waitFor([&] { return view->alternatingRowColors(); }));
    options->setUseRelativeDates(false);
    options->setCalculateAllSizes(true);
    // Relative dates must arrive in two places, the server's settings and the look of the cells.
    // The folder sizes are checked in the server's settings only.
    EXPECT_TRUE(waitFor([&] {
        return !vc.dataMgr()->serverSettings()->useRelativeDates() && vc.dataMgr()->serverSettings()->calculateFolderSizes()
            && !vc.appearance().cellLook().useRelativeDates;
    }));

    // The options' own colours.
    options->setBackgroundColor(QColor(250, 240, 230));
    options->setAlternatingRowColor(QColor(200, 220, 240));
    options->setGridColor(QColor(90, 90, 200));
    options->setTextColor(QColor(20, 60, 20));
    options->setUseDefaultColors(false);
    EXPECT_TRUE(waitFor([&] { return view->palette().color(QPalette::Base) == QColor(250, 240, 230); }));
    // Read without waiting: the alternating colour and the grid colour are expected to be in place
    // as soon as the background is.
    EXPECT_EQ(view->palette().color(QPalette::AlternateBase), QColor(200, 220, 240));
    EXPECT_EQ(view->gridColor(), QColor(90, 90, 200));
    EXPECT_TRUE(waitFor([&] { return vc.appearance().cellLook().textColor == QColor(20, 60, 20); }));

    // The system's colours stand against the options' background.
    ZKUserDefaults::standardUserDefaults().setBool(ListAppearance::kQOUseSystemColors, true);
    EXPECT_TRUE(waitFor([&] { return view->palette().color(QPalette::Base) == QApplication::palette().color(QPalette::Base); }));
    options->setBackgroundColor(QColor(255, 255, 0));
    // That a new background has no effect cannot be waited for. The row separators are therefore
    // changed after it, and once that change shows, the background would have been applied as
    // well; only then is Base compared.
    options->setShowRowSeparators(false);
    EXPECT_TRUE(waitFor([&] { return !view->alternatingRowColors(); }));
    EXPECT_EQ(view->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    ZKUserDefaults::standardUserDefaults().setBool(ListAppearance::kQOUseSystemColors, false);

    // The default colours follow a new palette (a dark theme).
    options->setUseDefaultColors(true);
    // The application's palette is shared by the whole program, so it is kept here and put back
    // before the result is checked. That is also why the outcome of the wait is stored first.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    const bool followed = waitFor([&] {
        return view->palette().color(QPalette::Base) == QColor(30, 30, 30)
            && view->palette().color(QPalette::AlternateBase) == QColor(40, 40, 40)
            && vc.appearance().cellLook().textColor == QColor(230, 230, 230);
    });
    QApplication::setPalette(before);
    EXPECT_TRUE(followed) << view->palette().color(QPalette::Base).name().toStdString();
}

TEST_F(ListCells, AClickOnTheStarsWritesTheRating)
{
    const QString path = d.file("song.ogg", "x");
    if (!xattrsWork(path))
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    options->setRatingColumn(true);
    show();
    ASSERT_TRUE(openShowing("song.ogg"));
    const int column = columnOf("rating");
    ASSERT_GE(column, 0);
    // This cell is never drawn; it only works out where the stars lie in a given frame. Stars
    // count from 0, so index 2 is the third.
    ZKLevelIndicatorCell stars;
    const QPointF third = stars.starRectForBounds(view->frameOfCellAtColumn(column, 0), 2).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.toPoint());
    // Shown at once; the file follows (half stars).
    EXPECT_EQ(vc.itemAtRow(0)->valueForAttributeID(ZKAttributeRating).toInt(), 3);
    // The file holds half stars as text, so three stars are written as "6". The item changes at
    // once but the write comes later, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xattr(path, ZKFileMetadata::kRatingAttr) == "6"; }, 10000))
        << xattr(path, ZKFileMetadata::kRatingAttr).constData();
    // Outside the stars nothing changes.
    const QRectF frame = view->frameOfCellAtColumn(column, 0);
    // Same x as the third star but one pixel below the top of the cell, so only the height decides
    // that the click misses.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(int(third.x()), int(frame.top()) + 1));
    // The row may be read again from the file after the first write (its details come back a
    // moment later), so wait for what it settles on: still three stars, and the file unchanged.
    EXPECT_TRUE(QTest::qWaitFor([&] { return vc.itemAtRow(0)->valueForAttributeID(ZKAttributeRating).toInt() == 3; }, 10000))
        << vc.itemAtRow(0)->valueForAttributeID(ZKAttributeRating).toInt();
    EXPECT_EQ(xattr(path, ZKFileMetadata::kRatingAttr), QByteArray("6"));
}

TEST_F(ListCells, TheTagsEditorMakesTagsAndWritesThem)
{
    const QString path = d.file("doc.txt", "x");
    if (!xattrsWork(path))
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    options->setTagsColumn(true);
    show();
    ASSERT_TRUE(openShowing("doc.txt"));
    vc.itemAtRow(0)->setValue(QStringList{QStringLiteral("alpha")}, ZKAttributeTags);
    view->edit(indexOf(0, QStringLiteral("tags")));
    // The view makes the editor as a child of its viewport when editing starts, so it is looked up
    // after edit().
    auto *editor = view->viewport()->findChild<ZKTokenFieldEditor *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(vc.cellEditor().tokens(), QStringList{QStringLiteral("alpha")});
    EXPECT_EQ(editor->tokens(), QStringList{QStringLiteral("alpha")});

    const QStringList names = QOTags::labelNames();
    // A label's tag is found names.size() places after the label's own index. If there were eight
    // names with Red at 2, this would read entry 10.
    const QString red = QOTags::labelTags().at(names.indexOf(QStringLiteral("Red")) + names.size());
    auto type = [&](const QString &text) {
        QTest::keyClicks(editor->lineEdit(), text);
        QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    };
    struct Step {
        const char *typed;
        QStringList tokens;
    };
    // The steps build on each other: each one starts from the tokens the step before left, so they
    // cannot be reordered. In the last, "alpha" goes from the front and "ALPHA" is added at the
    // end.
    const Step steps[] = {
        // A label in another case: the label's tag with its colour.
        {"rED", {"alpha", red}},
        // A name no tag has: kept as typed.
        {"Trip", {"alpha", red, "Trip"}},
        // A tag there already in another case: once, as typed last.
        {"ALPHA", {red, "Trip", "ALPHA"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        type(QString::fromUtf8(s.typed));
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->tokens() == s.tokens; }, 5000)) << editor->tokens().join(',').toStdString();
    }
    EXPECT_EQ(vc.cellEditor().tokens(), steps[2].tokens);

    // Return on an empty line ends the editing and writes the tags.
    QPointer<ZKTokenFieldEditor> guard(editor);
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard; }, 5000));
    EXPECT_EQ(vc.itemAtRow(0)->valueForAttributeID(ZKAttributeTags).toStringList(), steps[2].tokens);
    // The label's tag goes to the file under its plain name, and the tags are joined by commas
    // without blanks. The item has the new tags once the editor is gone, while the file follows
    // later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xattr(path, ZKFileMetadata::kTagsAttr) == "Red,Trip,ALPHA"; }, 10000))
        << xattr(path, ZKFileMetadata::kTagsAttr).constData();
    // The label is stored apart from the tags as its index in the names plus 1. It is read without
    // waiting, so it must be written by the time the tags can be seen.
    EXPECT_EQ(xattr(path, ZKFileMetadata::kLabelsAttr), QByteArray::number(names.indexOf(QStringLiteral("Red")) + 1));
}

TEST_F(ListCells, DraggingATokenWithinTheEditorMovesItWithoutTheTagRules)
{
    d.file("doc.txt", "x");
    options->setTagsColumn(true);
    show();
    ASSERT_TRUE(openShowing("doc.txt"));
    // "red" is a label's name in another case: added by typing it would become the label's tag.
    vc.itemAtRow(0)->setValue(QStringList{QStringLiteral("red"), QStringLiteral("x"), QStringLiteral("y")}, ZKAttributeTags);
    view->header()->resizeSection(vc.outlineModel()->columnForIdentifier(QStringLiteral("tags")), 300);
    view->edit(indexOf(0, QStringLiteral("tags")));
    auto *editor = view->viewport()->findChild<ZKTokenFieldEditor *>();
    ASSERT_TRUE(editor);
    const auto layout = editor->tokenLayout();
    // The drag below uses the first and the third entry of the layout, so the test stops here if
    // there are fewer.
    ASSERT_EQ(layout.size(), 3);
    const QPoint from = layout[0].rect.center().toPoint();
    // Four pixels beyond the last token, at the height of the first. This needs all three tokens
    // on one line, for which the column was widened to 300.
    const QPoint to = QPoint(int(layout[2].rect.right()) + 4, from.y());
    QTest::mousePress(editor, Qt::LeftButton, {}, from);
    // A press becomes a drag only after startDragDistance(): with a distance of 10 this moves 12
    // pixels. The next move carries the token to its target.
    QTest::mouseMove(editor, from + QPoint(QApplication::startDragDistance() + 2, 0));
    QTest::mouseMove(editor, to);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, to);
    // The token moves from first to last and stays "red" in lower case. Had it been added as if
    // typed, it would have become the label's tag.
    EXPECT_EQ(editor->tokens(), (QStringList{"x", "y", "red"}));
    // Nothing put off to a later turn changes them.
    QCoreApplication::processEvents();
    // The second turn catches work that was only queued during the first.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->tokens(), (QStringList{"x", "y", "red"}));
}

TEST_F(ListCells, StarsShowOnEveryRowAndTheDefaultRatingColumnHoldsAllFive)
{
    d.file("a.ogg", "x");
    d.file("b.ogg", "x");
    options->setRatingColumn(true);
    // Dark text on a light list, light text on the selection.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, Qt::darkBlue);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    view->setPalette(palette);
    show();
    ASSERT_TRUE(openShowing("a.ogg|b.ogg"));
    // Both rows get five stars, so each of the five positions must show a filled star whether the
    // row is selected or not.
    for (qint64 row : {0, 1})
        vc.itemAtRow(row)->setValue(5, ZKAttributeRating);
    view->selectRowIndexes({1}, false);
    const int column = columnOf("rating");
    ASSERT_GE(column, 0);
    // Wide enough for the five stars and the margin after them.
    ZKLevelIndicatorCell stars;
    const QRectF frame0 = view->frameOfCellAtColumn(column, 0);
    // Index 4 is the fifth star. Its right edge and the margin must fit into the column's default
    // width; half a pixel is allowed for rounding.
    EXPECT_LE(stars.starRectForBounds(frame0, 4).right() + ZKLevelIndicatorCell::kMargin, frame0.right() + 0.5)
        << frame0.width();
    // One picture serves all the measurements, so both rows are judged in the same state.
    const QImage image = view->viewport()->grab().toImage();
    // The share of a star's pixels drawn in the colour of the row's text.
    const auto inked = [&](qint64 row, int star, QColor ink) {
        const QRect r = stars.starRectForBounds(view->frameOfCellAtColumn(column, row), star).toAlignedRect();
        int near = 0, all = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x, ++all) {
                // The loops run over view coordinates and the image over device pixels, so the
                // point is multiplied by the ratio: at a ratio of 2, (10, 5) reads pixel (20, 10).
                const QColor c = image.pixelColor(QPoint(x, y) * image.devicePixelRatio());
                // Lightness runs from 0 to 255. For black ink, pixels below 60 count; for white,
                // those above 195. Plain white background and Qt::darkBlue, at 64, therefore add
                // nothing to their rows.
                near += std::abs(c.lightness() - ink.lightness()) < 60;
            }
        return double(near) / all;
    };
    for (int star = 0; star < 5; ++star) {
        SCOPED_TRACE(star);
        // A star covers only part of its box, so a fifth of the pixels is enough, while a row
        // without stars would come out near 0.
        EXPECT_GT(inked(0, star, Qt::black), 0.2);   // unselected: dark on white
        EXPECT_GT(inked(1, star, Qt::white), 0.2);   // selected: light on the selection
    }
}

TEST_F(ListCells, ACommaEndsATagInTheEditor)
{
    d.file("doc.txt", "x");
    options->setTagsColumn(true);
    show();
    ASSERT_TRUE(openShowing("doc.txt"));
    vc.itemAtRow(0)->setValue(QStringList(), ZKAttributeTags);
    view->edit(indexOf(0, QStringLiteral("tags")));
    auto *editor = view->viewport()->findChild<ZKTokenFieldEditor *>();
    ASSERT_TRUE(editor);
    struct Step {
        const char *typed;   // then Return
        QStringList tokens;
    };
    // In the second entry the first comma ends "trip", the blank between the commas makes no tag,
    // and Return ends "later". The tokens add up from step to step.
    const Step steps[] = {
        {"project,home", {"project", "home"}},
        {"trip, ,later", {"project", "home", "trip", "later"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.typed);
        QTest::keyClicks(editor->lineEdit(), QString::fromUtf8(s.typed));
        QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->tokens() == s.tokens; }, 5000))
            << editor->tokens().join('|').toStdString();
        // The line must be empty after Return, or the next text would be typed onto the end of the
        // old one.
        EXPECT_TRUE(editor->lineEdit()->text().isEmpty());
    }
    // Pasted text with commas: a tag for each part.
    editor->lineEdit()->setText(QStringLiteral("x, y"));
    // setText() sends no key strokes, so the split cannot rely on a comma being typed. "x, y" must
    // give two tags, the second without its leading blank.
    QTest::keyClick(editor->lineEdit(), Qt::Key_Return);
    // Four tags from the steps and two pasted ones make six; mid(4) then passes over the first
    // four.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->tokens().size() == 6; }, 5000));
    EXPECT_EQ(editor->tokens().mid(4), (QStringList{"x", "y"}));
}

// A labelled row repaints in its label's new shade as soon as the shade is changed (in the
// preferences' Labels pane, or anywhere that writes "QOLabelColors").
TEST_F(ListCells, ALabelledRowRepaintsInItsNewShade)
{
    const QString path = d.file("doc.txt", "x");
    if (!xattrsWork(path))
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    const int red = int(QOTags::labelNames().indexOf(QStringLiteral("Red"))) + 1;
    // The label is written before the folder is opened, so the first listing already finds it. The
    // number is the index in the label names plus 1, as decimal text.
    ASSERT_EQ(::lsetxattr(QFile::encodeName(path).constData(), ZKFileMetadata::kLabelsAttr,
                          QByteArray::number(red).constData(), size_t(QByteArray::number(red).size()), 0),
              0);
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Any stored shade is removed first, so that `before` is the label's default colour and really
    // differs from the one set below.
    defaults.removeObjectForKey(QStringLiteral("QOLabelColors"));
    show();
    ASSERT_TRUE(openShowing("doc.txt"));
    ZKLabelColorMgr *labels = ZKLabelColorMgr::sharedInstance();
    const QColor before = labels->fillColor(red);
    // How many pixels of the row have a colour.
    const auto pixelsOf = [&](const QColor &colour) {
        const QImage image = view->viewport()->grab().toImage();
        // The row is clipped to the viewport, so no pixel outside the grabbed image is read.
        const QRect row = view->rectOfRow(0).toAlignedRect().intersected(view->viewport()->rect());
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                count += image.pixelColor(QPoint(x, y) * image.devicePixelRatio()).rgb() == colour.rgb();
        return count;
    };
    // The old shade must be seen before it is changed; otherwise its absence afterwards would
    // prove nothing. More than 20 pixels rules out a few chance matches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixelsOf(before) > 20; }, 5000)) << "the row shows no label plate";

    // The red label darkened half way, for light and dark surroundings alike.
    defaults.setObject(QStringLiteral("QOLabelColors"), QVariantMap{{QString::number(red), QVariantList{-0.5, -0.5}}});
    const QColor after = labels->fillColor(red);
    // The final check wants many pixels of one shade and none of the other, which could never hold
    // if the two were equal.
    ASSERT_NE(after.rgb(), before.rgb());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixelsOf(after) > 20 && pixelsOf(before) == 0; }, 5000))
        << pixelsOf(after) << " in the new shade, " << pixelsOf(before) << " in the old one";
    // TearDown does not touch this key, so the test removes it itself to keep the new shade from
    // later tests.
    defaults.removeObjectForKey(QStringLiteral("QOLabelColors"));
}
