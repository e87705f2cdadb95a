// The outline model: Qt's model checks through top-level changes, fetched and replaced children,
// and added and removed columns; group headers are neither selectable nor expandable.

#include "ListFixture.h"
#include "TestDir.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace listfixture;

// Each test attaches a fatal QAbstractItemModelTester while its model is still empty, so later
// change signals are checked as they arrive and a breach aborts the run. The first test carries
// one model through a chain of states, so its steps depend on their order and on sample rows 0 and
// 1 being a file and a folder. The second holds a lone group header.
TEST(ZKFileOutlineModel, PassesQtsModelChecksThroughChanges)
{
    TestDir d;
    ZKFileOutlineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setColumnIdentifiers(standardColumns());
    const ZKFileServerItemList items = makeSampleItems(d.abs("list"), sampleEntries());
    model.setRootItems(items);
    EXPECT_EQ(model.rowCount(), items.size());
    EXPECT_EQ(model.columnCount(), 6);

    QStringList asked;
    // Records the name of each folder asked for, so the count below can show that Contracts was
    // asked once, whatever other folders were asked.
    model.setChildrenProvider([&](const ZKFileServerItemPtr &folder) {
        asked.append(folder->desc()->name());
        return makeSampleItems(folder->desc()->path() + QStringLiteral("/inner"),
                               {{QStringLiteral("a.txt")}, {QStringLiteral("b.txt")}});
    });
    // This plain index can be reused below because only the rows under it change until the columns
    // do.
    const QModelIndex contracts = model.index(1, 0);   // a folder
    EXPECT_EQ(model.itemForIndex(contracts)->desc()->name(), QStringLiteral("Contracts"));
    EXPECT_TRUE(model.hasChildren(contracts));
    // Not fetched yet: the folder claims children while it has no rows, so a view can offer to
    // expand it.
    EXPECT_EQ(model.rowCount(contracts), 0);
    EXPECT_TRUE(model.canFetchMore(contracts));
    model.fetchMore(contracts);
    EXPECT_EQ(asked.count(QStringLiteral("Contracts")), 1);
    EXPECT_EQ(model.rowCount(contracts), 2);
    EXPECT_FALSE(model.canFetchMore(contracts));
    const QModelIndex inner = model.index(1, 0, contracts);
    EXPECT_EQ(model.parent(inner), contracts);
    EXPECT_EQ(model.indexForItem(model.itemForIndex(inner), contracts), inner);
    EXPECT_FALSE(model.hasChildren(model.index(0, 0)));   // a file
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Budget 2024.ods"));

    // An empty list differs from unfetched children: both give zero rows, but now hasChildren is
    // false.
    model.setChildren(contracts, {});
    EXPECT_EQ(model.rowCount(contracts), 0);
    EXPECT_FALSE(model.hasChildren(contracts));

    QSignalSpy inserted(&model, &QAbstractItemModel::columnsInserted);
    // Inserting at 0 shifts "name" from column 0 to 1, and its identifier and title must move with
    // it.
    model.insertColumnIdentifier(0, QStringLiteral("comment"));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.columnForIdentifier(QStringLiteral("name")), 1);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, ZKOutlineColumnIdentifierRole).toString(), QStringLiteral("name"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    model.removeColumnIdentifier(0);
    EXPECT_EQ(model.columnForIdentifier(QStringLiteral("name")), 0);

    model.setExpandable(false);
    EXPECT_FALSE(model.hasChildren(model.index(1, 0)));
    model.setRootItems({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ZKFileOutlineModel, GroupHeadersAreNotSelectable)
{
    ZKFileOutlineModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setColumnIdentifiers({QStringLiteral("name"), QStringLiteral("kind")});
    model.setRootItems({ZKFileServerItem::groupHeader(ZKAttributeKind, QStringLiteral("Documents"))});
    const QModelIndex header = model.index(0, 0);
    EXPECT_FALSE(model.flags(header) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model.hasChildren(header));
    // The title shows in column 0, "name", although the header is built for the kind attribute.
    EXPECT_EQ(model.data(header).toString(), QStringLiteral("Documents"));
}
