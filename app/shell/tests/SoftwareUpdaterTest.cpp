// The updater: the feed chosen by the keys held, the beta-check key kept until the feed was read,
// the appcast's newest item, version order, and what the person is told.

#include "OmbrixBuildConfig.h"
#include "ZKSimpleAlert.h"
#include "ZKSoftwareUpdater.h"
#include "ZKUserDefaults.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(SoftwareUpdater, TheKeysHeldChooseTheFeed)
{
    const struct {
        Qt::KeyboardModifiers modifiers;
        int type;
        const char *file;
    } cases[] = {
        {Qt::NoModifier, 0, "relcast.xml"},
        {Qt::AltModifier, 1, "betcast.xml"},
        {Qt::ShiftModifier, 2, "symcast.xml"},
        {Qt::ShiftModifier | Qt::AltModifier, 2, "symcast.xml"},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 3, "specast.xml"},
        {Qt::ControlModifier, 0, "relcast.xml"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(ZKSoftwareUpdater::updateTypeForModifiers(k.modifiers), k.type) << int(k.modifiers);
        EXPECT_EQ(ZKSoftwareUpdater::feedFileForUpdateType(k.type), QLatin1String(k.file));
    }
}

TEST(SoftwareUpdater, VersionsCompareByTheirNumbers)
{
    const struct {
        const char *a, *b;
        int order;
    } cases[] = {{"0.1", "0.1", 0}, {"0.10", "0.9", 1}, {"1.2", "1.2.1", -1}, {"2", "1.99.99", 1}, {"1.0.0", "1", 0}};
    for (const auto &k : cases)
        EXPECT_EQ(ZKSoftwareUpdater::compareVersions(QLatin1String(k.a), QLatin1String(k.b)), k.order) << k.a << " " << k.b;
}

TEST(SoftwareUpdater, TheNewestItemOfAnAppcast)
{
    const QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Ombrix</title>
<item><title>Ombrix 0.9</title><enclosure url="https://dl.example/ombrix-0.9.tar.gz" sparkle:version="0.9"/></item>
<item><title>Ombrix 0.10</title><enclosure url="https://dl.example/ombrix-0.10.tar.gz" sparkle:version="0.10" sparkle:shortVersionString="0.10 beta"/></item>
<item><title>No version</title><enclosure url="https://dl.example/x"/></item>
</channel></rss>)";
    const auto newest = ZKSoftwareUpdater::newestItem(feed);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, QStringLiteral("0.10"));
    EXPECT_EQ(newest->downloadURL, QUrl(QStringLiteral("https://dl.example/ombrix-0.10.tar.gz")));
    EXPECT_FALSE(ZKSoftwareUpdater::newestItem("<rss><channel><item>"));   // cut short
    EXPECT_FALSE(ZKSoftwareUpdater::newestItem("<rss><channel/></rss>"));
}

TEST(SoftwareUpdater, ChecksTellWhatTheFeedOffersAndTheBetaKeyLastsUntilItWasRead)
{
    QList<ZKSimpleAlert::Alert> alerts;
    ZKSimpleAlert::setPresenter([&](const ZKSimpleAlert::Alert &a) { alerts << a; });
    OmbrixBuildConfig config;
    config.version = QStringLiteral("0.5");
    config.updateFeedBase = QStringLiteral("https://updates.example/ombrix");
    OmbrixBuildConfig::setCurrent(config);
    ZKSoftwareUpdater &updater = ZKSoftwareUpdater::sharedUpdater();
    QByteArray offered;
    QList<QUrl> asked;
    bool betaKeyWhileReading = false;
    updater.setFetcher([&](const QUrl &url, QString *) {
        asked << url;
        betaKeyWhileReading = ZKUserDefaults::standardUserDefaults().boolForKey(kZKUpdateBetaCheck);
        return offered;
    });
    auto feedWith = [](const char *version) {
        return QByteArray("<rss xmlns:sparkle=\"s\"><channel><item><enclosure url=\"https://dl.example/o.tgz\" sparkle:version=\"")
               + version + "\"/></item></channel></rss>";
    };

    offered = feedWith("0.6");
    updater.checkForUpdates(Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isChecking(); }, 10000));
    EXPECT_EQ(asked.value(0), QUrl(QStringLiteral("https://updates.example/ombrix/betcast.xml")));
    EXPECT_TRUE(betaKeyWhileReading);
    EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().boolForKey(kZKUpdateBetaCheck));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("A new version of Ombrix is available."));

    // The person's check with nothing newer is answered; an automatic one is silent.
    offered = feedWith("0.5");
    updater.checkForUpdates(Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isChecking(); }, 10000));
    EXPECT_EQ(asked.value(1), QUrl(QStringLiteral("https://updates.example/ombrix/relcast.xml")));
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[1].message, QStringLiteral("Ombrix is up to date."));
    updater.feedLoaded(offered, {}, false);
    EXPECT_EQ(alerts.size(), 2);

    // A feed folder that is not HTTPS is never read.
    config.updateFeedBase = QStringLiteral("http://updates.example/ombrix");
    OmbrixBuildConfig::setCurrent(config);
    updater.checkForUpdates(Qt::NoModifier);
    EXPECT_FALSE(updater.isChecking());
    EXPECT_EQ(asked.size(), 2);

    updater.setFetcher({});
    ZKSimpleAlert::setPresenter({});
    OmbrixBuildConfig::setCurrent(OmbrixBuildConfig::fromBuild());
}
