/*
 * Exercises matching, lifetime and changes of observers during delivery. The tests that post use a
 * center of their own, so no registration carries over from one to the next. Handlers capture
 * local variables by reference and record what they saw; post() has delivered by the time it
 * returns, which is why the checks follow it directly.
 */
#include "ZKNotificationCenter.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

TEST(ZKNotificationCenter, MatchesByNameAndObject)
{
    ZKNotificationCenter c;
    int a = 0, b = 0;
    QStringList seen;
    // A null object matches any sender and an empty name matches any notification. The variables a
    // and b serve only as addresses to tell senders apart.
    auto byName = c.addObserver(QStringLiteral("N"), nullptr, [&](const ZKNotification &n) { seen << QStringLiteral("name:") + n.name; });
    auto byObject = c.addObserver(QStringLiteral("N"), &a, [&](const ZKNotification &) { seen << QStringLiteral("object a"); });
    auto all = c.addObserver(QString(), nullptr, [&](const ZKNotification &n) { seen << QStringLiteral("all:") + n.name; });

    c.post(QStringLiteral("N"), &b);
    EXPECT_EQ(seen, (QStringList{"name:N", "all:N"}));
    seen.clear();
    c.post(QStringLiteral("N"), &a, {{QStringLiteral("k"), 1}});
    EXPECT_EQ(seen, (QStringList{"name:N", "object a", "all:N"}));
    seen.clear();
    c.post(QStringLiteral("Other"));
    EXPECT_EQ(seen, QStringList{"all:Other"});
}

TEST(ZKNotificationCenter, RegistrationsEndWithTheirTokenOrOwner)
{
    ZKNotificationCenter c;
    int calls = 0;
    {
        // The token ends the registration when it is destroyed at the closing brace, so the second
        // post finds nobody and calls stays 1.
        auto token = c.addObserver(QStringLiteral("N"), nullptr, [&](const ZKNotification &) { ++calls; });
        c.post(QStringLiteral("N"));
    }
    c.post(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);

    auto owner = std::make_unique<QObject>();
    c.addObserver(owner.get(), QStringLiteral("N"), nullptr, [&](const ZKNotification &) { ++calls; });
    c.post(QStringLiteral("N"));
    owner.reset();
    c.post(QStringLiteral("N"));
    // One call came from the token's observer and one from the owner's, before the owner was
    // destroyed.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(c.observerCount(), 0);
}

TEST(ZKNotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAgain)
{
    ZKNotificationCenter c;
    int second = 0;
    ZKObservation later;
    auto first = c.addObserver(QStringLiteral("N"), nullptr, [&](const ZKNotification &) { later.reset(); });
    // Registered second on purpose: delivery follows the order of registration, so first has reset
    // this token before its turn comes.
    later = c.addObserver(QStringLiteral("N"), nullptr, [&](const ZKNotification &) { ++second; });
    c.post(QStringLiteral("N"));
    EXPECT_EQ(second, 0);

    // An observer that removes itself and adds another while being delivered.
    ZKObservation self;
    int added = 0;
    ZKObservation extra;
    self = c.addObserver(QStringLiteral("M"), nullptr, [&](const ZKNotification &) {
        self.reset();
        extra = c.addObserver(QStringLiteral("M"), nullptr, [&](const ZKNotification &) { ++added; });
    });
    c.post(QStringLiteral("M"));
    EXPECT_EQ(added, 0);   // not part of the delivery already under way
    c.post(QStringLiteral("M"));
    EXPECT_EQ(added, 1);
}

TEST(ZKNotificationCenter, ChangedKeys)
{
    ZKNotification n{QStringLiteral("X"), nullptr, {{kZKChangedKeys, QStringList{"showInvisibles", "textColor"}}}};
    EXPECT_TRUE(n.containsKey(QStringLiteral("showInvisibles")));
    EXPECT_FALSE(n.containsKey(QStringLiteral("iconSize")));
    EXPECT_TRUE(n.containsAnyKey({QStringLiteral("iconSize"), QStringLiteral("textColor")}));
    // A notification without a changed-keys entry counts as containing none.
    EXPECT_FALSE(ZKNotification{}.containsAnyKey({QStringLiteral("a")}));
}
