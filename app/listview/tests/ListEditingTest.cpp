// Editing in the list: tag completions that follow the tag groups, typed tags matched to labels
// and known tags, duplicate tags merged, and the midnight notice.

#include "ListViewController.h"
#include "ListView.h"
#include "QOTagsGroup.h"
#include "StoreFixture.h"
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
    const QString typed = vc.cellEditor().representedObjectForEditingString(names.last().toUpper());
    EXPECT_EQ(typed, labels.last());
    EXPECT_TRUE(typed.contains(QLatin1Char('\n')));
    EXPECT_EQ(ListCellEditor::displayStringForRepresentedObject(typed), names.last());

    ZKTokenFieldCell cell;
    // "beta" being added at the end (the cell holds it there while asked): the older "Beta" goes,
    // the cell is replaced after this event.
    cell.setTokens({QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("beta")});
    EXPECT_TRUE(vc.cellEditor().shouldAddObjects(&cell, {QStringLiteral("beta")}, 2).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell.tokens().size() == 2 && cell.tokens().contains("beta"); }, 5000))
        << cell.tokens().join(',').toStdString();
    EXPECT_EQ(cell.tokens().join(','), QStringLiteral("alpha,beta"));
    // Tokens dragged within the same cell are taken as given.
    vc.cellEditor().setTagDraggedSource(&cell);
    EXPECT_EQ(vc.cellEditor().shouldAddObjects(&cell, {QStringLiteral("alpha")}, 0), QStringList({"alpha"}));
}

TEST(ListEditing, DayChangeNoticeComesJustAfterMidnight)
{
    const QDateTime evening(QDate(2026, 3, 10), QTime(23, 59, 0));
    EXPECT_DOUBLE_EQ(ZKDayChangedNotification::secondsUntilNextNotice(evening), 62.0);
    const QDateTime morning(QDate(2026, 3, 10), QTime(0, 0, 0));
    EXPECT_DOUBLE_EQ(ZKDayChangedNotification::secondsUntilNextNotice(morning), 86402.0);
}

namespace {
using ListTags = StoreFixture;
} // namespace

TEST_F(ListTags, CompletionsFollowTheTagGroupsAfterTheListWasMade)
{
    start();
    auto work = QOTagsGroup::addGroup(QStringLiteral("Work"));
    work->setTags({QStringLiteral("Project\n4")});
    ListViewController vc(1);
    EXPECT_EQ(vc.cellEditor().completionsForSubstring(QStringLiteral("pr")), QStringList{QStringLiteral("Project")});

    // A group made after the list, and a tag added to the first: both complete at once.
    auto home = QOTagsGroup::addGroup(QStringLiteral("Home"));
    home->setTags({QStringLiteral("proposal"), QStringLiteral("Garden\n2")});
    work->setTags({QStringLiteral("Project\n4"), QStringLiteral("Price list")});
    EXPECT_EQ(vc.cellEditor().completionsForSubstring(QStringLiteral("PR")),
              (QStringList{QStringLiteral("Price list"), QStringLiteral("Project"), QStringLiteral("proposal")}));
    // A name typed in another case gets the known tag with its colour.
    EXPECT_EQ(vc.cellEditor().representedObjectForEditingString(QStringLiteral("garden")), QStringLiteral("Garden\n2"));
}

TEST_F(ListTags, TypedTextBecomesATagString)
{
    start();
    QOTagsGroup::addGroup(QStringLiteral("Known"))->setTags({QStringLiteral("Travel\n5"), QStringLiteral("plain")});
    ListViewController vc(1);
    const QStringList names = QOTags::labelNames();
    const QString red = QOTags::labelTags().at(names.indexOf(QStringLiteral("Red")) + names.size());
    ZKTokenFieldCell cell;
    struct Case {
        const char *what;
        QStringList editing;   // the tokens of the cell being edited
        const char *typed;
        QString expected;
    };
    const Case cases[] = {
        {"a label in another case", {}, "rEd", red},
        {"a coloured tag being edited wins over the known one", {"travel\n3"}, "TRAVEL", "travel\n3"},
        {"a known coloured tag", {}, "travel", "Travel\n5"},
        {"a known tag without colour never matches", {}, "PLAIN", "PLAIN"},
        {"an unknown name, as typed", {"Other"}, "New Idea", "New Idea"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vc.cellEditor().updateTokens(&cell, c.editing);
        EXPECT_EQ(vc.cellEditor().representedObjectForEditingString(QString::fromUtf8(c.typed)), c.expected);
    }
}
