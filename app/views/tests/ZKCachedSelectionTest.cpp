#include "ZKCachedSelection.h"

#include <QCoreApplication>
#include <QList>
#include <QTest>
#include <gtest/gtest.h>

TEST(ZKCachedSelection, AnswersTheSameStateUntilTheNextTurn)
{
    ZKCachedSelection<QStringList, QList<int>> cache;
    EXPECT_FALSE(cache.selection({1, 2}));

    cache.setSelection({}, {});   // no items is an answer too
    ASSERT_TRUE(cache.selection({}));
    EXPECT_TRUE(cache.selection({})->isEmpty());

    cache.setSelection({QStringLiteral("a"), QStringLiteral("b")}, {1, 2});
    EXPECT_EQ(cache.selection({1, 2}), (QStringList{"a", "b"}));
    EXPECT_FALSE(cache.selection({1, 3}));   // another state, even in the same event

    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(!cache.selection({1, 2})); }, 5000));   // the run loop turned: rebuilt
}
