// The columns of the list: the optional columns the options turn on, the layout string read and
// written, and the header menu that toggles columns.

#include "ListViewController.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKFileOutlineModel.h"
#include "ListView.h"
#include "ZKListViewOptionsModel.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The options are shared by every list of the test program: each test starts from the defaults.
struct DefaultListOptions {
    DefaultListOptions()
    {
        ListViewController vc(1);
        for (const QString &id : ListControllerParams::optionalColumnOrder())
            vc.columns().params()->setFlag(id == QLatin1String("date") || id == QLatin1String("size") || id == QLatin1String("kind"), id);
        vc.listViewOptionsModel()->setColumnLayout(QString());
    }
};

struct ListColumns : ::testing::Test {
    DefaultListOptions defaults;
    ListViewController vc{1};
    std::shared_ptr<ZKListViewOptionsModel> options = vc.listViewOptionsModel();

    void SetUp() override
    {
        ASSERT_TRUE(options);
        ASSERT_EQ(shown(), QStringLiteral("name,date,kind,size"));
    }
    QString shown() const { return vc.columns().shownColumns().join(','); }
    QString widths() const
    {
        QStringList out;
        for (const QString &id : vc.columns().shownColumns())
            out << QStringLiteral("%1:%2").arg(id).arg(vc.columns().columnWidth(id));
        return out.join('/');
    }
    // The width a column is added with (the catalogue's, or what its typical values need).
    int added(const char *identifier) { return vc.columns().defaultColumnWidth(*vc.columns().columnSpecWithID(QString::fromLatin1(identifier))); }
    bool waitForColumns(const QString &ids)
    {
        return QTest::qWaitFor([&] { return shown() == ids; }, 5000);
    }
};

} // namespace

TEST_F(ListColumns, DefaultsGiveCatalogueWidthsAndLayoutString)
{
    // Columns turned on together come in the catalogue's order of adding (size after kind).
    EXPECT_EQ(vc.columns().columnLayoutString(),
              QStringLiteral("name:250/date:%1/kind:%2/size:%3").arg(added("date")).arg(added("kind")).arg(added("size")));
    EXPECT_GE(added("date"), 155);
    EXPECT_GE(added("kind"), 200);
    EXPECT_GE(added("size"), 70);
    EXPECT_EQ(added("name"), 250);
    EXPECT_EQ(added("tags"), 100);
    ASSERT_EQ(vc.columns().params()->numColumnSpecs(), 20);
    EXPECT_EQ(vc.columns().params()->columnSpec(19).identifier, QStringLiteral("rating"));
    EXPECT_EQ(vc.columns().params()->columnSpec(5).alignment, ZKTextAlignmentRight);
    EXPECT_FALSE(vc.columns().params()->flagForColumnID(QStringLiteral("name")));
    EXPECT_EQ(vc.columns().params()->columns().join(','), QStringLiteral("date,size,kind"));
}

TEST_F(ListColumns, LayoutStringOrdersAndSizesColumns)
{
    struct Case {
        const char *layout;
        const char *expected;
    };
    const Case cases[] = {
        {"name:300/kind:120/date:160/size:80", "name:300/kind:120/date:160/size:80"},
        // A stored column that is turned off leaves no gap: the ones after it keep their order
        // and every width is applied.
        {"name:260/cdate:150/kind:110/size:90/date:100", "name:260/kind:110/size:90/date:100"},
        // Entries without exactly one ":", with an empty identifier or an unknown column are skipped.
        {"name:240/bogus/:50/a:b:c/nothere:70/size:75", "name:240/size:75/kind:110/date:100"},
    };
    for (const Case &c : cases) {
        options->setColumnLayout(QString::fromUtf8(c.layout));
        vc.columns().rearrangeAndResizeColumns();
        EXPECT_EQ(widths(), QString::fromUtf8(c.expected)) << c.layout;
    }
    // What is shown is written back as it is now.
    EXPECT_EQ(vc.columns().columnLayoutString(), QStringLiteral("name:240/size:75/kind:110/date:100"));
}

TEST_F(ListColumns, MovingOrResizingAColumnStoresTheLayout)
{
    QHeaderView *header = vc.listView()->header();
    header->moveSection(3, 1);   // size before date
    EXPECT_EQ(options->columnLayout(),
              QStringLiteral("name:250/size:%1/date:%2/kind:%3").arg(added("size")).arg(added("date")).arg(added("kind")));
    header->resizeSection(vc.outlineModel()->columnForIdentifier(QStringLiteral("size")), 91);
    EXPECT_EQ(options->columnLayout(), QStringLiteral("name:250/size:91/date:%1/kind:%2").arg(added("date")).arg(added("kind")));
}

TEST_F(ListColumns, ColumnsTurnedOnTogetherAreAppendedInCatalogueOrder)
{
    options->setTagsColumn(true);
    options->setDateAddedColumn(true);
    options->setSizeColumn(false);
    // The list shown kept the order of those changes in the layout; without one, a list that
    // meets both flags at once (here: a new one) adds them in the catalogue's order.
    options->setColumnLayout(QString());
    ListViewController fresh(2);
    EXPECT_EQ(fresh.columns().shownColumns().join(','), QStringLiteral("name,date,added,kind,tags"));
    EXPECT_EQ(fresh.columns().columnWidth(QStringLiteral("added")), added("added"));
    EXPECT_EQ(fresh.columns().columnWidth(QStringLiteral("tags")), 100);
}

TEST_F(ListColumns, HeaderMenuTogglesColumns)
{
    QMenu menu;
    vc.columns().params()->menuNeedsUpdate(&menu);
    // The column items end at the separator before the sort items.
    QList<QAction *> items = menu.actions();
    const qsizetype separator = std::find_if(items.cbegin(), items.cend(), [](QAction *a) { return a->isSeparator(); })
                                - items.cbegin();
    items = items.mid(0, separator);
    ASSERT_EQ(items.size(), 21);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Columns"));
    EXPECT_FALSE(items[0]->isEnabled());
    QAction *name = nullptr, *size = nullptr, *rating = nullptr;
    for (QAction *a : items) {
        if (a->data() == QStringLiteral("name"))
            name = a;
        if (a->data() == QStringLiteral("size"))
            size = a;
        if (a->data() == QStringLiteral("rating"))
            rating = a;
    }
    ASSERT_TRUE(name && size && rating);
    EXPECT_TRUE(name->isChecked());
    EXPECT_FALSE(name->isEnabled());
    EXPECT_TRUE(size->isChecked());
    EXPECT_FALSE(rating->isChecked());
    // Sorted by title below the heading.
    QStringList titles;
    for (int i = 1; i < items.size(); ++i)
        titles << items[i]->text().trimmed();
    QStringList sorted = titles;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    EXPECT_EQ(titles.join(','), sorted.join(','));

    rating->trigger();
    EXPECT_TRUE(options->ratingColumn());
    EXPECT_TRUE(waitForColumns("name,date,kind,size,rating")) << shown().toStdString();
    size->trigger();
    EXPECT_FALSE(options->sizeColumn());
    EXPECT_TRUE(waitForColumns("name,date,kind,rating")) << shown().toStdString();
}

TEST(ListColumnLayout, ParsesOnlyWellFormedEntries)
{
    const auto entries = parseColumnLayout(QStringLiteral("name:250//date:155.6/:3/x:1:2/size:70"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].identifier, QStringLiteral("name"));
    EXPECT_EQ(entries[1].width, -1);   // not a whole number: the width is left alone
    EXPECT_EQ(entries[2].width, 70);
    EXPECT_TRUE(parseColumnLayout(QString()).isEmpty());
}

TEST_F(ListColumns, ColumnsAddedFromTheHeaderMenuComeBackInTheOrderTheyWereAdded)
{
    QMenu menu;
    const auto toggle = [&](const QString &identifier) {
        vc.columns().params()->menuNeedsUpdate(&menu);
        for (QAction *a : menu.actions())
            if (a->data() == identifier)
                return a->trigger();
        FAIL() << identifier.toStdString();
    };
    // Rating first, then Tags (the catalogue would add Tags first).
    toggle(QStringLiteral("rating"));
    toggle(QStringLiteral("tags"));
    ASSERT_TRUE(waitForColumns("name,date,kind,size,rating,tags")) << shown().toStdString();
    EXPECT_EQ(options->columnLayout(), vc.columns().columnLayoutString());
    // Coming back to the folder: the same order.
    ListViewController again(2);
    EXPECT_EQ(again.columns().shownColumns().join(','), QStringLiteral("name,date,kind,size,rating,tags"));
    // A column turned off leaves the others in their order.
    toggle(QStringLiteral("size"));
    ASSERT_TRUE(waitForColumns("name,date,kind,rating,tags")) << shown().toStdString();
    ListViewController third(2);
    EXPECT_EQ(third.columns().shownColumns().join(','), QStringLiteral("name,date,kind,rating,tags"));
    options->setRatingColumn(false);
    options->setTagsColumn(false);
    options->setSizeColumn(true);
}

TEST_F(ListColumns, TheHeaderMenuEndsWithTheSortItems)
{
    TestDir d;
    d.file("a-big.txt", QByteArray(5000, 'x'));
    d.file("b-small.txt", "x");
    vc.setServerRequest(requestFor(d.path()), nullptr);
    const auto names = [&] {
        QStringList out;
        for (const auto &item : vc.visibleItems())
            out << item->desc()->name();
        return out.join(',');
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return names() == QLatin1String("a-big.txt,b-small.txt"); }, 10000));
    QMenu menu;
    const auto open = [&] {
        vc.columns().params()->menuNeedsUpdate(&menu);
        QList<QAction *> items = menu.actions();
        const auto separator = std::find_if(items.cbegin(), items.cend(), [](QAction *a) { return a->isSeparator(); });
        return items.mid(separator - items.cbegin() + 1);
    };
    QList<QAction *> sort = open();
    ASSERT_EQ(sort.size(), 24);
    EXPECT_EQ(sort[0]->text(), QStringLiteral("Sort Direction"));
    EXPECT_FALSE(sort[0]->isEnabled());
    EXPECT_EQ(sort[1]->text().trimmed(), QStringLiteral("Sort Ascending"));
    EXPECT_EQ(sort[2]->text().trimmed(), QStringLiteral("Sort Descending"));
    EXPECT_EQ(sort[3]->text(), QStringLiteral("Sort by"));
    QStringList titles;
    QAction *bySize = nullptr;
    for (QAction *a : sort.mid(4)) {
        titles << a->text().trimmed();
        if (a->text().trimmed() == QLatin1String("Size"))
            bySize = a;
    }
    QStringList sorted = titles;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    EXPECT_EQ(titles, sorted);
    // The listing is sorted by name, ascending: those items are checked.
    EXPECT_TRUE(sort[1]->isChecked());
    EXPECT_FALSE(sort[2]->isChecked());
    ASSERT_TRUE(bySize);
    EXPECT_FALSE(bySize->isChecked());
    EXPECT_TRUE(sort[4 + titles.indexOf(QStringLiteral("Name"))]->isChecked());

    // Sort by size, then descending; choosing the direction in force again keeps it.
    bySize->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return names() == QLatin1String("b-small.txt,a-big.txt"); }, 10000)) << names().toStdString();
    sort = open();
    sort[2]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return names() == QLatin1String("a-big.txt,b-small.txt"); }, 10000)) << names().toStdString();
    sort = open();
    EXPECT_TRUE(sort[2]->isChecked());
    EXPECT_TRUE(sort[4 + titles.indexOf(QStringLiteral("Size"))]->isChecked());
    sort[2]->trigger();
    EXPECT_FALSE(QTest::qWaitFor([&] { return names() != QLatin1String("a-big.txt,b-small.txt"); }, 500));
    sort = open();
    sort[1]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return names() == QLatin1String("b-small.txt,a-big.txt"); }, 10000)) << names().toStdString();
    sort = open();
    sort[4 + titles.indexOf(QStringLiteral("Name"))]->trigger();
}

TEST_F(ListColumns, AShownColumnTakesAHeaderTitleOfItsOwn)
{
    const auto title = [&](const QString &identifier) {
        const int logical = vc.outlineModel()->columnForIdentifier(identifier);
        return vc.listView()->model()->headerData(logical, Qt::Horizontal).toString();
    };
    const QString catalogue = title(QStringLiteral("date"));
    vc.columns().setColumnHeader(QStringLiteral("date"), QStringLiteral("Changed"));
    EXPECT_EQ(title(QStringLiteral("date")), QStringLiteral("Changed"));
    // A column not shown takes none, and gets none when it is turned on.
    vc.columns().setColumnHeader(QStringLiteral("rating"), QStringLiteral("Stars"));
    options->setRatingColumn(true);
    ASSERT_TRUE(waitForColumns("name,date,kind,size,rating")) << shown().toStdString();
    EXPECT_NE(title(QStringLiteral("rating")), QStringLiteral("Stars"));
    // A column turned off and on again has its catalogue title.
    options->setDateModifiedColumn(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vc.columns().shownColumns().contains(QStringLiteral("date")); }, 5000));
    options->setDateModifiedColumn(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.columns().shownColumns().contains(QStringLiteral("date")); }, 5000));
    EXPECT_EQ(title(QStringLiteral("date")), catalogue);
    options->setRatingColumn(false);
}
