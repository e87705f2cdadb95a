/*
 * Changes a defaults container through its client, checks which changes its delegate hears, and
 * then loads further containers from saved and from unusable data.
 */
#include "ZKDefaultsContainer.h"
#include "ZKPropertyList.h"

#include <QSizeF>
#include <gtest/gtest.h>

namespace {
// Keeps one key list per call, so a test sees both the number and the order of the notifications.
struct Recorder : ZKDefaultsContainerDelegate {
    QList<QStringList> updates;
    void containerWasModified(ZKDefaultsContainer *, const QStringList &keys) override { updates << keys; }
};
} // namespace

TEST(ZKDefaultsContainer, TellsItsDelegateAndArchivesItsValues)
{
    Recorder r;
    auto c = ZKDefaultsContainer::defaultsContainer(&r);
    EXPECT_TRUE(c->data().isEmpty());   // nothing held: no data
    c->client().setObject(250.0, QStringLiteral("leftShelfWidth"));
    c->client().setObject(QVariant(), QStringLiteral("missing"));   // nothing removed: nothing told
    c->client().setObject(QVariant::fromValue(QSizeF(1, 2)), QStringLiteral("size"));   // no property-list form: refused
    c->client().setObject(QVariant(), QStringLiteral("leftShelfWidth"));
    c->client().setObject(true, QStringLiteral("shelf"));
    // Five calls give three notifications: setting leftShelfWidth, removing it, and setting shelf.
    EXPECT_EQ(r.updates, (QList<QStringList>{{QStringLiteral("leftShelfWidth")}, {QStringLiteral("leftShelfWidth")}, {QStringLiteral("shelf")}}));

    Recorder r2;
    auto copy = ZKDefaultsContainer::defaultsContainer(&r2, c->data());
    EXPECT_EQ(copy->client().objectForKey(QStringLiteral("shelf")), QVariant(true));
    // Loading the initial values does not count as a modification.
    EXPECT_TRUE(r2.updates.isEmpty());

    // Well-formed data whose root is a list rather than a dictionary loads as no values.
    auto bad = ZKDefaultsContainer::defaultsContainer(nullptr, ZKPropertyList::toData(QVariantList{1}));
    EXPECT_TRUE(bad->client().allKeys().isEmpty());
    auto junk = ZKDefaultsContainer::defaultsContainer(nullptr, QByteArray("junk"));
    EXPECT_TRUE(junk->client().allKeys().isEmpty());

    c->clearDelegate();
    copy->clearDelegate();
}
