// What the list shows of real folders: links, folders and invisible items styled by the listing's
// settings, one font for rows, header and rename editor, default column widths that show typical
// values whole, the name column taking the room the other columns leave, no disclosure for a
// folder known to be empty, and folder dates that follow our own commands and watched changes.

#include "ActionTokenWait.h"
#include "ListView.h"
#include "ListViewController.h"
#include "QOCopyManager.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKFileOutlineModel.h"
#include "ZKListViewOptionsModel.h"
#include "ZKRenamer.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct ListDisplay : ::testing::Test {
    TestDir d;
    ListViewController vc{11};
    ListView *view = vc.listView();
    std::shared_ptr<ZKListViewOptionsModel> options = vc.listViewOptionsModel();

    void SetUp() override
    {
        ASSERT_TRUE(options);
        options->restoreDefaults();
        options->setColumnLayout(QString());
        for (const QString &id : ListControllerParams::optionalColumnOrder())
            vc.columns().params()->setFlag(false, id);
    }
    void TearDown() override
    {
        options->restoreDefaults();
        options->setColumnLayout(QString());
    }
    void show(int width = 900)
    {
        view->resize(width, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    bool open(qint64 rows)
    {
        vc.setServerRequest(requestFor(d.path()), nullptr);
        return QTest::qWaitFor([&] { return view->numberOfRows() == rows; }, 10000);
    }
    qint64 rowOf(const QString &name) const
    {
        for (qint64 r = 0; r < view->numberOfRows(); ++r)
            if (const auto item = vc.itemAtRow(r); item && item->desc() && item->desc()->name() == name)
                return r;
        return -1;
    }
    int columnOf(const QString &identifier) const { return int(vc.columns().shownColumns().indexOf(identifier)); }
    ZKFileTableCell *cell(const QString &name, const QString &identifier) const
    {
        return dynamic_cast<ZKFileTableCell *>(view->preparedCellAtColumn(columnOf(identifier), rowOf(name)));
    }
    // The opacity of an item's text in a column.
    float alpha(const QString &name, const QString &identifier) const
    {
        ZKFileTableCell *c = cell(name, identifier);
        return c && c->textImage() ? c->textImage()->options().textColor.alphaF() : -1;
    }
    int sectionWidth(const QString &identifier) const
    {
        return view->header()->sectionSize(vc.outlineModel()->columnForIdentifier(identifier));
    }
    bool hasDisclosure(const QString &name) const
    {
        return vc.outlineModel()->hasChildren(view->indexAtRow(rowOf(name)));
    }
    QDateTime modified(const QString &name) const
    {
        const qint64 r = rowOf(name);
        return r < 0 ? QDateTime() : vc.itemAtRow(r)->desc()->modificationDate();
    }
    // Copies through the file-operation managers, as a drop or a paste does, and waits for the end.
    void copyInto(const QString &source, const QString &folder)
    {
        TokenWaiter done(ZKActionToken::kopy());
        QOCopyManager::sharedManager().kopyWithActionToken(done.token(), true, {QUrl::fromLocalFile(d.abs(source))},
                                                           QUrl::fromLocalFile(d.abs(folder)), false);
        ASSERT_EQ(done.wait(), kActionTokenNotificationName);
    }
};

const QDateTime kLongAgo(QDate(2001, 3, 4), QTime(5, 6, 7));

} // namespace

TEST_F(ListDisplay, LinksFoldersAndInvisibleItemsLookAsTheListingSettingsSay)
{
    d.file("doc.txt", "text");
    d.dir("folder");
    d.link("doc-link", d.abs("doc.txt"));
    d.link("folder-link", d.abs("folder"));
    d.file(".secret", "s");
    options->setShowInvisibles(true);
    options->setDateModifiedColumn(true);
    show();
    ASSERT_TRUE(open(5));

    struct Case {
        bool bold, italic, dim;
    };
    const Case cases[] = {{true, true, true}, {false, false, false}, {true, false, true}, {false, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bold " << c.bold << " italic " << c.italic << " dim " << c.dim);
        options->setBoldFolders(c.bold);
        options->setItalicizeAliases(c.italic);
        options->setDimInvisibles(c.dim);
        for (const char *n : {"doc.txt", "folder", "doc-link", "folder-link", ".secret"}) {
            const QString name = QString::fromLatin1(n);
            SCOPED_TRACE(n);
            const bool folderLike = name.startsWith(QLatin1String("folder"));
            const bool link = name.endsWith(QLatin1String("-link"));
            const bool invisible = name.startsWith(QLatin1Char('.'));
            // The cells are shared by the rows: what a prepared cell shows is copied at once.
            const float visibleNameAlpha = alpha(QStringLiteral("doc.txt"), QStringLiteral("name"));
            const float visibleDateAlpha = alpha(QStringLiteral("doc.txt"), QStringLiteral("date"));
            ZKFileTableCell *nameCell = cell(name, QStringLiteral("name"));
            ASSERT_TRUE(nameCell && nameCell->textImage());
            const ZKStringImager::Options look = nameCell->textImage()->options();
            EXPECT_EQ(look.font.bold(), c.bold && folderLike);
            EXPECT_EQ(look.font.italic(), c.italic && link);
            EXPECT_EQ(look.font.pointSizeF(), options->font().pointSizeF());
            // Dimmed: at half the strength of a visible item's text, in every column; the other
            // columns are never bold or italic.
            EXPECT_EQ(look.textColor.alphaF() < visibleNameAlpha, c.dim && invisible);
            ZKFileTableCell *dateCell = cell(name, QStringLiteral("date"));
            ASSERT_TRUE(dateCell && dateCell->textImage());
            const ZKStringImager::Options date = dateCell->textImage()->options();
            EXPECT_FALSE(date.font.bold() || date.font.italic());
            EXPECT_EQ(date.textColor.alphaF() < visibleDateAlpha, c.dim && invisible);
            // The rename editor starts with the name as the row shows it.
            const QFont editing = vc.appearance().nameTextAttributes(*vc.itemAtRow(rowOf(name))).font;
            EXPECT_EQ(editing.bold(), look.font.bold());
            EXPECT_EQ(editing.italic(), look.font.italic());
        }
    }

    // A link's icon is its target's with the link badge: never the same picture.
    for (const auto &[link, target] : {std::pair{"doc-link", "doc.txt"}, std::pair{"folder-link", "folder"}}) {
        ZKFileTableCell *linkCell = cell(QString::fromLatin1(link), QStringLiteral("name"));
        ASSERT_TRUE(linkCell && linkCell->iconImager());
        const QImage linked = linkCell->iconImager()->icon().toImage();
        ZKFileTableCell *targetCell = cell(QString::fromLatin1(target), QStringLiteral("name"));
        ASSERT_TRUE(targetCell && targetCell->iconImager());
        const QImage plain = targetCell->iconImager()->icon().toImage();
        EXPECT_FALSE(linked.isNull());
        EXPECT_NE(linked, plain) << link;
    }
}

TEST_F(ListDisplay, TheRowsTheHeaderAndTheRenameEditorShareTheListsFont)
{
    d.file("a.txt", "a");
    show();
    ASSERT_TRUE(open(1));
    for (const qreal size : {11.0, 15.0}) {
        SCOPED_TRACE(size);
        QFont font = options->font();
        font.setPointSizeF(size);
        options->setFont(font);
        ZKFileTableCell *name = cell(QStringLiteral("a.txt"), QStringLiteral("name"));
        ASSERT_TRUE(name && name->textImage());
        EXPECT_EQ(name->textImage()->options().font.pointSizeF(), size);
        EXPECT_EQ(view->font().pointSizeF(), size);
        EXPECT_EQ(view->header()->font().pointSizeF(), size);
        view->selectRowIndexes({0}, false);
        ASSERT_TRUE(vc.renameSelection());
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isRenaming() && view->renamer()->editor(); }, 5000));
        EXPECT_EQ(view->renamer()->editor()->font().pointSizeF(), size);
        view->renamer()->endRename(false);
    }
}

TEST_F(ListDisplay, DefaultColumnsShowTypicalValuesWhole)
{
    // A long kind, the longest size texts and a date late in the day.
    d.file("backup.tar.gz", "");
    d.file("notes.txt", QByteArray(999, 'x'));
    for (const char *n : {"backup.tar.gz", "notes.txt"})
        d.setTime(QString::fromLatin1(n), QDateTime(QDate(2026, 9, 28), QTime(20, 58, 58)));
    options->setUseRelativeDates(false);
    for (const char *id : {"date", "cdate", "size", "kind"})
        vc.columns().params()->setFlag(true, QString::fromLatin1(id));
    show(1600);
    ASSERT_TRUE(open(2));
    for (const char *n : {"backup.tar.gz", "notes.txt"}) {
        for (const char *id : {"date", "size", "kind"}) {
            SCOPED_TRACE(testing::Message() << n << " " << id);
            const QString column = QString::fromLatin1(id);
            ZKFileTableCell *c = cell(QString::fromLatin1(n), column);
            ASSERT_TRUE(c && c->textImage());
            EXPECT_FALSE(c->isTextTruncatedInFrame(view->frameOfCellAtColumn(columnOf(column), rowOf(QString::fromLatin1(n)))))
                << c->textImage()->text().toStdString() << " in " << sectionWidth(column);
        }
    }
    // The widths that are stored are the ones the columns were given.
    for (const char *id : {"date", "cdate", "size", "kind"}) {
        const QString column = QString::fromLatin1(id);
        EXPECT_EQ(vc.columns().columnWidth(column), vc.columns().defaultColumnWidth(*vc.columns().columnSpecWithID(column))) << id;
        EXPECT_GE(vc.columns().columnWidth(column), vc.columns().columnSpecWithID(column)->width) << id;
    }
}

TEST_F(ListDisplay, TheNameColumnTakesTheRoomTheOtherColumnsLeave)
{
    d.file("a.txt", "a");
    vc.columns().params()->setFlag(true, QStringLiteral("date"));
    vc.columns().params()->setFlag(true, QStringLiteral("size"));
    options->setColumnLayout(QStringLiteral("name:260/size:80/date:170"));
    vc.columns().rearrangeAndResizeColumns();
    show(1200);
    ASSERT_TRUE(open(1));
    const QString stored = options->columnLayout();
    auto room = [&] { return view->viewport()->width() - sectionWidth(QStringLiteral("size")) - sectionWidth(QStringLiteral("date")); };

    // Wide: the name column reaches the right edge, and nothing scrolls sideways.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sectionWidth(QStringLiteral("name")) == room(); }, 5000))
        << sectionWidth(QStringLiteral("name")) << " " << room();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(vc.columns().columnWidth(QStringLiteral("name")), 260);
    EXPECT_EQ(vc.columns().columnLayoutString(), QStringLiteral("name:260/size:80/date:170"));

    // Narrow: back to its own width; wide again: the room again. Nothing of it is stored.
    view->resize(400, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sectionWidth(QStringLiteral("name")) == 260; }, 5000));
    view->resize(1000, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sectionWidth(QStringLiteral("name")) == room(); }, 5000));
    EXPECT_EQ(options->columnLayout(), stored);

    // Another column made wider takes its room from the name column; its width is stored, the
    // name column's own width stays.
    const int nameBefore = sectionWidth(QStringLiteral("name"));
    view->header()->resizeSection(vc.outlineModel()->columnForIdentifier(QStringLiteral("date")), 230);
    EXPECT_EQ(sectionWidth(QStringLiteral("name")), nameBefore - 60);
    EXPECT_EQ(options->columnLayout(), QStringLiteral("name:260/size:80/date:230"));
}

TEST_F(ListDisplay, AFolderKnownToBeEmptyShowsNoDisclosure)
{
    d.dir("empty");
    d.file("full/a.txt", "a");
    d.file("dotted/.only", "h");
    d.file("source.txt", "s");
    show();
    ASSERT_TRUE(open(4));
    // Counting a folder's entries tells which is empty; one that holds only invisible items still
    // shows a disclosure until it is listed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hasDisclosure(QStringLiteral("empty")); }, 10000));
    EXPECT_TRUE(hasDisclosure(QStringLiteral("full")));
    EXPECT_TRUE(hasDisclosure(QStringLiteral("dotted")));
    EXPECT_FALSE(hasDisclosure(QStringLiteral("source.txt")));
    vc.expandRow(rowOf(QStringLiteral("dotted")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hasDisclosure(QStringLiteral("dotted")); }, 10000));
    vc.expandRow(rowOf(QStringLiteral("full")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("a.txt")) >= 0; }, 10000));
    EXPECT_TRUE(hasDisclosure(QStringLiteral("full")));

    // Something copied into the empty folder gives it its disclosure back.
    copyInto(QStringLiteral("source.txt"), QStringLiteral("empty"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasDisclosure(QStringLiteral("empty")); }, 10000));
}

TEST_F(ListDisplay, AFoldersDateFollowsOurCommandsAndTheChangesSeenInIt)
{
    d.dir("box");
    d.file("watched/first.txt", "1");
    d.file("source.txt", "s");
    d.setTime("box", kLongAgo);
    d.setTime("watched", kLongAgo);
    options->setDateModifiedColumn(true);
    show();
    ASSERT_TRUE(open(3));
    ASSERT_EQ(modified(QStringLiteral("box")), kLongAgo);

    // Our own command changed the folder: its date shows the change at once (the kernel tells
    // nobody that watches the folder above).
    copyInto(QStringLiteral("source.txt"), QStringLiteral("box"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return modified(QStringLiteral("box")) > kLongAgo; }, 10000))
        << modified(QStringLiteral("box")).toString().toStdString();

    // Another program changes a folder that is watched (here: expanded).
    vc.expandRow(rowOf(QStringLiteral("watched")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(QStringLiteral("first.txt")) >= 0; }, 10000));
    ASSERT_EQ(modified(QStringLiteral("watched")), kLongAgo);
    d.file("watched/second.txt", "2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return modified(QStringLiteral("watched")) > kLongAgo; }, 10000));
}
