// Icon-position maps and their store: where a copy, a duplicate or a file from another program
// lands (the recorded corner moved by the default or the drag's offset, or centred under the drop
// point), each position used once, maps that expire after three hours, exact names before the
// longest common prefix.

#include "TestDir.h"
#include "ZKIconPositionMap.h"
#include "ZKPoint.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {
const QSizeF kIcon(64, 80);
const QDateTime kMade(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc());

ZKIconPositionMapPtr mapAt(const QPoint &start, std::initializer_list<std::pair<const char *, QPoint>> positions, bool withStart = true)
{
    auto m = withStart ? ZKIconPositionMap::map(start) : ZKIconPositionMap::mapWithoutDrag();
    m->setCreationDate(kMade);
    static TestDir dir;
    for (const auto &[name, origin] : positions)
        m->addDesc(ZKFileDesc::descNoResolve(dir.abs(QString::fromUtf8(name)).toUtf8()), origin);
    return m;
}
}

TEST(ZKIconPositionMap, PlacesByTheDefaultOffsetOrTheDragsDistanceOrUnderTheDropPoint)
{
    struct Case {
        const char *what;
        bool withStart;
        bool dropped;
        bool nameOnly;
        QPointF expected;
    };
    const Case cases[] = {
        {"duplicate: 20 right and down", false, false, false, {120, 220}},
        {"dragged from (50, 60) to (350, 460)", true, true, false, {400, 600}},
        {"dragged, not yet dropped", true, false, false, {120, 220}},
        {"another program's file: centred on the drop", false, true, true, {350 - 32, 460 - 40}},
        {"no corner and no drop point: no place", false, false, true, ZKInvalidPoint},
    };
    for (const Case &c : cases) {
        auto m = c.nameOnly ? mapAt({50, 60}, {}, c.withStart) : mapAt({50, 60}, {{"notes.txt", {100, 200}}}, c.withStart);
        if (c.nameOnly)
            m->addName(QStringLiteral("notes.txt"));
        if (c.dropped)
            m->recordDropPoint({350, 460});
        EXPECT_EQ(m->originForName(QStringLiteral("notes.txt"), kIcon), c.expected) << c.what;
        // Used once.
        EXPECT_EQ(m->originForName(QStringLiteral("notes.txt"), kIcon), ZKInvalidPoint) << c.what;
        EXPECT_FALSE(m->isValid(kMade)) << c.what;
    }
}

TEST(ZKIconPositionMap, IsGoodForThreeHoursWhilePositionsAreLeft)
{
    auto m = mapAt({0, 0}, {{"a", {1, 1}}});
    struct Case {
        qint64 secondsLater;
        bool valid;
    };
    for (const Case &c : {Case{0, true}, Case{10800, true}, Case{10801, false}, Case{-5, true}})
        EXPECT_EQ(m->isValid(kMade.addSecs(c.secondsLater)), c.valid) << c.secondsLater;
    EXPECT_FALSE(mapAt({0, 0}, {})->isValid(kMade));
}

TEST(ZKIconPositionMapStore, ExactNamesComeFirstThenTheLongestPrefix)
{
    ZKIconPositionMapStore store;
    store.addMap(mapAt({0, 0}, {{"report.txt", {100, 100}}, {"notes.txt", {200, 100}}, {"notes-old.txt", {300, 100}}}, false));
    store.addMap(mapAt({0, 0}, {{"notes.txt", {400, 100}}, {"photo.jpg", {500, 100}}}, false));
    const QDateTime now = kMade.addSecs(60);
    struct Step {
        const char *name;
        QPointF expected;
    };
    const Step steps[] = {
        {"notes.txt", {220, 120}},           // the oldest map with the exact name
        {"notes.txt", {420, 120}},           // then the next
        {"notes copy.txt", {320, 120}},      // "notes" (and "notes-old.txt" is the only one left)
        {"report copy.txt", {120, 120}},     // "report"
        {"photo 2.jpg", {520, 120}},
        {"zebra", ZKInvalidPoint},           // no shared character
        {"notes 3.txt", ZKInvalidPoint},     // every position used
    };
    for (const Step &s : steps)
        EXPECT_EQ(store.originForMatchingName(QString::fromUtf8(s.name), kIcon, now), s.expected) << s.name;
    EXPECT_TRUE(store.maps().isEmpty());   // used up: removed when next asked
}

TEST(ZKIconPositionMapStore, ALaterPositionWinsATieAndExpiredMapsPlaceNothing)
{
    ZKIconPositionMapStore store;
    store.addMap(mapAt({0, 0}, {{"IMG_0001.jpg", {10, 10}}}, false));
    store.addMap(mapAt({0, 0}, {{"IMG_0002.jpg", {20, 10}}, {"IMG_0003.jpg", {30, 10}}}, false));
    // "IMG_000" is shared with all three: the latest position.
    EXPECT_EQ(store.originForMatchingName(QStringLiteral("IMG_0009.jpg"), kIcon, kMade), QPointF(50, 30));
    EXPECT_EQ(store.originForMatchingName(QStringLiteral("IMG_0009.jpg"), kIcon, kMade), QPointF(40, 30));
    // Three hours and a second later the first map is gone.
    EXPECT_EQ(store.originForMatchingName(QStringLiteral("IMG_0001.jpg"), kIcon, kMade.addSecs(10801)), ZKInvalidPoint);
    EXPECT_TRUE(store.maps().isEmpty());
    // The case counts in prefixes.
    store.addMap(mapAt({0, 0}, {{"Notes", {10, 10}}}, false));
    EXPECT_EQ(store.originForMatchingName(QStringLiteral("notes"), kIcon, kMade), ZKInvalidPoint);
}

TEST(ZKIconPositionMapStore, TenThousandNamesEachFindTheirOwnPosition)
{
    auto m = ZKIconPositionMap::mapWithoutDrag();
    m->setCreationDate(kMade);
    for (int i = 0; i < 10000; ++i)
        m->addName(QStringLiteral("file %1.txt").arg(i)), m->recordDropPoint({i, i});
    ZKIconPositionMapStore store;
    store.addMap(m);
    // Names only: each goes under the (last) drop point; what matters is that each name finds a
    // position of its own, exact names first.
    int placed = 0;
    for (int i = 9999; i >= 0; --i)
        placed += store.originForMatchingName(QStringLiteral("file %1.txt").arg(i), kIcon, kMade) != ZKInvalidPoint;
    EXPECT_EQ(placed, 10000);
    store.removeInvalid(kMade);
    EXPECT_TRUE(store.maps().isEmpty());
}
