// Editing in the list: tag completions that follow the tag groups, typed tags matched to labels
// and known tags, duplicate tags merged, and the midnight notice.

#include "ListViewController.h"
#include "ListView.h"
#include "QOTagsGroup.h"
#include "ZKDayChangedNotification.h"
#include "ZKFileMetadata.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(ListEditing, LabelNamesGiveLabelTagsAndDuplicatesAreMerged)
{
    ListViewController vc(1);
    const QStringList names = QOTags::labelNames();
    const QStringList labels = QOTags::labelTags();
    ASSERT_FALSE(names.isEmpty());
    ASSERT_EQ(names.size() * 2, labels.size());
    const QString typed = vc.representedObjectForEditingString(names.last().toUpper());
    EXPECT_EQ(typed, labels.last());
    EXPECT_TRUE(typed.contains(QLatin1Char('\n')));
    EXPECT_EQ(ListViewController::displayStringForRepresentedObject(typed), names.last());

    ZKTokenFieldCell cell;
    cell.setTokens({QStringLiteral("alpha"), QStringLiteral("Beta")});
    // Adding "beta" at the end: the older "Beta" goes, the cell is replaced after this event.
    EXPECT_TRUE(vc.shouldAddObjects(&cell, {QStringLiteral("beta")}, 2).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell.tokens().size() == 2 && cell.tokens().contains("beta"); }, 5000))
        << cell.tokens().join(',').toStdString();
    EXPECT_EQ(cell.tokens().join(','), QStringLiteral("alpha,beta"));
    // Tokens dragged within the same cell are taken as given.
    vc.setTagDraggedSource(&cell);
    EXPECT_EQ(vc.shouldAddObjects(&cell, {QStringLiteral("alpha")}, 0), QStringList({"alpha"}));
}

TEST(ListEditing, DayChangeNoticeComesJustAfterMidnight)
{
    const QDateTime evening(QDate(2026, 3, 10), QTime(23, 59, 0));
    EXPECT_DOUBLE_EQ(ZKDayChangedNotification::secondsUntilNextNotice(evening), 62.0);
    const QDateTime morning(QDate(2026, 3, 10), QTime(0, 0, 0));
    EXPECT_DOUBLE_EQ(ZKDayChangedNotification::secondsUntilNextNotice(morning), 86402.0);
}
