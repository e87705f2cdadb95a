/*
 * Exercises tag groups: reading the system's tag list, merging it into the groups, moving tags
 * between them and updating from the file. A tag is a single string, its name alone or the name, a
 * newline and a colour number. The helpers build both sides of the checks: tagList() makes the
 * nested list as it stands in the file, and tag() makes the string a group should then hold.
 * Updates from the file finish later, so those tests wait for a callback or for the groups to
 * change, while mergeTags() can be checked as soon as it returns.
 */
#include "StoreFixture.h"

#include "LogCapture.h"
#include "QOTagsGroup.h"
#include "ZKNotificationCenter.h"
#include "ZKPropertyList.h"

#include <QFile>
#include <QFileInfo>

namespace {
using TagsTest = StoreFixture;

// A tag list in the form the groups follow: {"values": {"FinderTagDict": {"value": {"FinderTags": [...]}}}}.
QVariantMap tagList(const QList<std::pair<QString, QVariant>> &tags)
{
    QVariantList entries;
    for (const auto &[name, colour] : tags) {
        QVariantMap e{{QStringLiteral("n"), name}};
        // An invalid variant stands for a tag without a colour and leaves the key out: Red with 6
        // becomes {"n": "Red", "l": 6}, Work without one becomes {"n": "Work"}.
        if (colour.isValid())
            e.insert(QStringLiteral("l"), colour);
        entries << e;
    }
    return {{QStringLiteral("values"),
             QVariantMap{{QStringLiteral("FinderTagDict"),
                          QVariantMap{{QStringLiteral("value"), QVariantMap{{QStringLiteral("FinderTags"), entries}}}}}}}};
}

// The form a group keeps for a coloured tag: Red with 6 gives "Red", a newline and "6".
QString tag(const QString &name, int colour)
{
    return name + QLatin1Char('\n') + QString::number(colour);
}

// Counts "QOTagGroupChanged" per object.
struct ChangeCounter {
    // Keyed by the address of the group that posted, which serves as a key and is not followed.
    QHash<const void *, int> posts;
    // A null object means posts from any group are counted. The handler holds this counter's
    // address, so a counter must stay where it was made.
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(
        kQOTagGroupChangedNotification, nullptr, [this](const ZKNotification &n) { ++posts[n.object]; });
};
} // namespace

TEST_F(TagsTest, TagListIsReadFromItsKeyPath)
{
    EXPECT_EQ(QOTagsGroup::tagsFromTagList(tagList({{QStringLiteral("Red"), qint64(6)}, {QStringLiteral("Work"), QVariant()}})),
              (QStringList{tag(QStringLiteral("Red"), 6), QStringLiteral("Work")}));
    // A list without the key path, or a value that is no dictionary, counts as having no tags: the
    // result is an empty list and not a failure.
    EXPECT_EQ(QOTagsGroup::tagsFromTagList(QVariantMap{}), QStringList());
    EXPECT_EQ(QOTagsGroup::tagsFromTagList(QStringLiteral("text")), QStringList());
    QVariantMap bad = tagList({});
    // Here the path is complete but an entry is plain text where a dictionary belongs. That is a
    // failure, with a reason given, so a caller can tell it from an empty list.
    bad[QStringLiteral("values")] = QVariantMap{{QStringLiteral("FinderTagDict"),
        QVariantMap{{QStringLiteral("value"), QVariantMap{{QStringLiteral("FinderTags"), QVariantList{QStringLiteral("Red")}}}}}}};
    QString why;
    EXPECT_FALSE(QOTagsGroup::tagsFromTagList(bad, &why));
    EXPECT_FALSE(why.isEmpty());
}

// The merge rules, each case on fresh groups: (groups before, the list, groups after, groups posted).
TEST_F(TagsTest, MergeFollowsTheTagList)
{
    struct Case {
        const char *what;
        QList<std::pair<QString, QStringList>> before;
        QStringList list;
        // One entry per group, in the order of before.
        QList<QStringList> after;
        // Checked twice: against what mergeTags() returns and against the number of groups that
        // posted.
        int changedGroups;
    };
    const QString red = QStringLiteral("Red"), blue = QStringLiteral("Blue");
    // Names match regardless of case, and the list's form wins: "red" in A becomes "Red" with
    // colour 2, while "Red" in B stays because A was found first. A tag known to no group is
    // appended to ungrouped, as New is after Old, or dropped if there is no such group.
    const QList<Case> cases = {
        {"a new colour replaces the group's form", {{"Colours", {red}}, {"ungrouped", {}}}, {tag(red, 6)}, {{tag(red, 6)}, {}}, 1},
        {"a tag in no group lands in ungrouped", {{"Colours", {red}}, {"ungrouped", {"Old"}}}, {red, QStringLiteral("New")},
         {{red}, {"Old", "New"}}, 1},
        {"two tags of one group change together", {{"Colours", {red, blue}}, {"ungrouped", {}}}, {tag(red, 6), tag(blue, 4)},
         {{tag(red, 6), tag(blue, 4)}, {}}, 1},
        {"only the first group that knows a name changes", {{"A", {QStringLiteral("red")}}, {"B", {red}}, {"ungrouped", {}}},
         {tag(red, 2)}, {{tag(red, 2)}, {red}, {}}, 1},
        {"nothing new: nothing changes", {{"A", {red}}, {"ungrouped", {blue}}}, {red, blue}, {{red}, {blue}}, 0},
        {"an empty list changes nothing", {{"A", {red}}, {"ungrouped", {}}}, {}, {{red}, {}}, 0},
        {"without ungrouped, unplaced tags are dropped", {{"A", {red}}}, {blue}, {{red}}, 0},
        {"tags that left the list stay", {{"A", {red, blue}}, {"ungrouped", {}}}, {red}, {{red, blue}, {}}, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a folder of its own, case1, case2 and so on, so groups of an earlier case
        // can't take part in the merge.
        start(config(QStringLiteral("case%1/Settings").arg(++n)));
        std::vector<std::shared_ptr<QOTagsGroup>> groups;
        for (const auto &[name, tags] : c.before) {
            groups.push_back(QOTagsGroup::addGroup(name));
            groups.back()->setTags(tags);
        }
        // Made after the groups are filled, so that the posts from setTags() above are not
        // counted.
        ChangeCounter counter;
        EXPECT_EQ(QOTagsGroup::mergeTags(c.list), c.changedGroups);
        for (size_t i = 0; i < groups.size(); ++i)
            EXPECT_EQ(groups[i]->tags(), c.after[qsizetype(i)]) << groups[i]->name().toStdString();
        EXPECT_EQ(counter.posts.size(), c.changedGroups);
        // A group posts once however many of its tags changed, as with Red and Blue in one group.
        for (int n : std::as_const(counter.posts))
            EXPECT_EQ(n, 1);
    }
}

TEST_F(TagsTest, AllTagsIsDistinctByNameFirstFormWinsAndFollowsChanges)
{
    start();
    auto a = QOTagsGroup::addGroup(QStringLiteral("A"));
    auto b = QOTagsGroup::addGroup(QStringLiteral("B"));
    a->setTags({QStringLiteral("Work"), tag(QStringLiteral("Red"), 6)});
    // "work" has the same name as A's "Work" and adds nothing, so B contributes Home alone.
    b->setTags({QStringLiteral("work"), QStringLiteral("Home")});
    EXPECT_EQ(QOTagsGroup::allTags(), (QStringList{QStringLiteral("Work"), tag(QStringLiteral("Red"), 6), QStringLiteral("Home")}));
    b->setTags({QStringLiteral("Travel")});
    EXPECT_EQ(QOTagsGroup::allTags(), (QStringList{QStringLiteral("Work"), tag(QStringLiteral("Red"), 6), QStringLiteral("Travel")}));
    // Once A is gone, its Work and Red leave the combined list. B gave up its own "work" when it
    // was set to Travel.
    a->deleteGroup();
    EXPECT_EQ(QOTagsGroup::allTags(), QStringList{QStringLiteral("Travel")});
    // The comparison looks at the name without regard to case and leaves the colour out.
    EXPECT_EQ(QOTagsGroup::compareTag(QStringLiteral("red"), tag(QStringLiteral("RED"), 2)), 0);
    EXPECT_NE(QOTagsGroup::compareTag(QStringLiteral("Red"), QStringLiteral("Blue")), 0);
}

TEST_F(TagsTest, CopyAndMoveBetweenGroups)
{
    start();
    auto ungrouped = QOTagsGroup::addGroup(QStringLiteral("ungrouped"));
    auto work = QOTagsGroup::addGroup(QStringLiteral("Work"));
    auto home = QOTagsGroup::addGroup(QStringLiteral("Home"));
    EXPECT_FALSE(ungrouped->canDelete());
    EXPECT_TRUE(work->canDelete());
    ungrouped->setTags({QStringLiteral("A"), QStringLiteral("B")});
    work->setTags({QStringLiteral("C"), QStringLiteral("b")});

    // Work already has B as "b" and keeps that spelling, so A is the one tag appended; both still
    // leave ungrouped.
    ungrouped->copyTags({QStringLiteral("A"), QStringLiteral("B")}, work.get());   // a copy out of ungrouped moves
    EXPECT_EQ(ungrouped->tags(), QStringList());
    EXPECT_EQ(work->tags(), (QStringList{QStringLiteral("C"), QStringLiteral("b"), QStringLiteral("A")}));
    // Between ordinary groups a copy leaves the source as it was, unlike the copy out of ungrouped
    // above.
    work->copyTags({QStringLiteral("C")}, home.get());
    EXPECT_EQ(home->tags(), QStringList{QStringLiteral("C")});
    EXPECT_TRUE(work->tags().contains(QStringLiteral("C")));
    work->moveTags({QStringLiteral("A")}, home.get());
    EXPECT_FALSE(work->tags().contains(QStringLiteral("A")));
    EXPECT_EQ(home->tags(), (QStringList{QStringLiteral("C"), QStringLiteral("A")}));

    // Two groups may share a name, but a move between them does nothing: no post, and C stays
    // where it was.
    auto sameName = QOTagsGroup::addGroup(QStringLiteral("Home"));
    ChangeCounter counter;
    home->moveTags({QStringLiteral("C")}, sameName.get());
    EXPECT_TRUE(counter.posts.isEmpty());
    EXPECT_EQ(home->tags(), (QStringList{QStringLiteral("C"), QStringLiteral("A")}));
}

// The update reads the tag list off the main thread and merges on it, against the groups as
// they are then: an edit made while the file was read is kept.
TEST_F(TagsTest, UpdateFromTheFileKeepsEditsMadeMeanwhile)
{
    start();
    auto ungrouped = QOTagsGroup::addGroup(QStringLiteral("ungrouped"));
    auto colours = QOTagsGroup::addGroup(QStringLiteral("Colours"));
    colours->setTags({QStringLiteral("Red")});
    ASSERT_TRUE(ZKPropertyList::writeFile(config().tagListPath, tagList({{QStringLiteral("Red"), qint64(6)}, {QStringLiteral("New"), QVariant()}})));
    bool done = false;
    // The callback writes to a local, so the test has to wait for it before leaving this scope.
    QOTagsGroup::updateTags([&] { done = true; });
    colours->setTags({QStringLiteral("Red"), QStringLiteral("Edited")});   // before the merge has run
    // Waiting runs the event loop, which gives the merge its turn on the main thread. Red then
    // takes its colour from the file, and Edited, which the file does not know, stays.
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(colours->tags(), (QStringList{tag(QStringLiteral("Red"), 6), QStringLiteral("Edited")}));
    EXPECT_EQ(ungrouped->tags(), QStringList{QStringLiteral("New")});
}

// A missing tag list is the normal first run and is not reported; one that cannot be read or
// parsed is logged. Either way the groups stay as they are.
TEST_F(TagsTest, UnreadableOrMissingTagListChangesNothing)
{
    start();
    auto ungrouped = QOTagsGroup::addGroup(QStringLiteral("ungrouped"));
    ungrouped->setTags({QStringLiteral("Kept")});
    const struct {
        const char *what;
        // A null array and an empty one differ: QByteArray() writes no file, QByteArray("") writes
        // a file of no bytes, which fails to parse and is logged.
        QByteArray content;   // null: no file
        bool logged;
    } cases[] = {
        {"missing", QByteArray(), false},
        {"empty", QByteArray(""), true},
        {"not a property list", QByteArray("<?xml this is not a plist"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the round before, or the missing case would depend on its place in
        // the table.
        QFile::remove(config().tagListPath);
        if (!c.content.isNull())
            dir.file(QStringLiteral("config/tags.plist"), c.content);
        ASSERT_EQ(QFileInfo::exists(config().tagListPath), !c.content.isNull());
        // Capturing starts anew in each round, so a message from an earlier case can't satisfy
        // this one.
        LogCapture log;
        bool done = false;
        QOTagsGroup::updateTags([&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_EQ(log.contains(QStringLiteral("Update tags error")), c.logged) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(ungrouped->tags(), QStringList{QStringLiteral("Kept")});
    }
}

// A change of the tag list file starts an update by itself (the store watches the file).
TEST_F(TagsTest, WritingTheTagListUpdatesTheGroups)
{
    // The folder exists before the store starts but the tag list does not, so the file's first
    // appearance must be noticed, not just a later edit.
    dir.dir(QStringLiteral("config"));
    start();
    auto ungrouped = QOTagsGroup::addGroup(QStringLiteral("ungrouped"));
    ASSERT_TRUE(ZKPropertyList::writeFile(config().tagListPath, tagList({{QStringLiteral("Fresh"), qint64(3)}})));
    // Nothing here calls updateTags(); the test polls the group until the watch has led to a merge
    // or the time runs out.
    ASSERT_TRUE(waitFor([&] { return ungrouped->tags() == QStringList{tag(QStringLiteral("Fresh"), 3)}; }));
}
