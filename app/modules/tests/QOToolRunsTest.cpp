// Tools run for modules in real task processes: each run's output and error text collected apart
// from the other's and handed to its target at the end, a run without a target forgotten, and the
// text of a run kept to the cap with a marker.

#include "QOToolRuns.h"
#include "TestDir.h"
#include "ZKPluginHost.h"
#include "ZKPluginLoader.h"

#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class ResultTarget : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void runTool_result(const QVariantMap &result) { results.insert(result.value(QStringLiteral("identifier")).toLongLong(), result); }
    QHash<qint64, QVariantMap> results;
};

class ToolRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ZKPluginHost &host = ZKPluginHost::sharedInstance();
        host.setToolPath(QStringLiteral(OMBRIX_LAUNCHSTUB));
        host.setPlugins(ZKPluginLoader::loadPluginsFromPath(QStringLiteral(OMBRIX_TASK_BUNDLES_DIR), true));
    }
    static QStringList sh(const char *script) { return {QStringLiteral("-c"), QString::fromLatin1(script)}; }
};

} // namespace

TEST_F(ToolRuns, TwoShellRunsOfOneHostKeepTheirOutputApart)
{
    TestDir dir;
    QOToolRuns runs;
    ResultTarget target;
    const QStringList first = sh("printf one; sleep 0.3; printf ''; printf ' two'; printf oops >&2");
    const QStringList second = sh("pwd; printf three");
    const qint64 a = runs.runTool(QStringLiteral("/bin/sh"), QUrl(), first, &target, false);
    const qint64 b = runs.runTool(QStringLiteral("/bin/sh"), QUrl::fromLocalFile(dir.path()), second, &target, false);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(runs.runningCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.results.size() == 2; }, 30000));
    EXPECT_EQ(target.results[a].value(QStringLiteral("result")).toString(), QStringLiteral("one two"));
    EXPECT_EQ(target.results[a].value(QStringLiteral("error")).toString(), QStringLiteral("oops"));
    EXPECT_EQ(target.results[a].value(QStringLiteral("arguments")).toStringList(), first);
    EXPECT_EQ(target.results[b].value(QStringLiteral("result")).toString(), dir.path() + QStringLiteral("\nthree"));
    EXPECT_TRUE(target.results[b].value(QStringLiteral("error")).toString().isEmpty());
    EXPECT_EQ(runs.runningCount(), 0);

    // Without a target the run is forgotten at its end; without a tool nothing starts.
    const qint64 c = runs.runTool(QStringLiteral("/bin/sh"), QUrl(), sh("printf lost"), nullptr, false);
    ASSERT_GT(c, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs.runningCount() == 0; }, 30000));
    EXPECT_EQ(runs.runTool(QString(), QUrl(), {}, &target, false), 0);
}

TEST_F(ToolRuns, ARunsTextStopsAtTheCapWithAMarker)
{
    QOToolRuns runs(ZKPluginHost::sharedInstance(), 10);
    ResultTarget target;
    const qint64 id = runs.runTool(QStringLiteral("/bin/sh"), QUrl(), sh("printf 0123456; sleep 0.2; printf 789ABCDEF; sleep 0.2; printf more"), &target, false);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.results.contains(id); }, 30000));
    EXPECT_EQ(target.results[id].value(QStringLiteral("result")).toString(), QStringLiteral("0123456789") + QOToolRuns::kTruncationMarker);
}

#include "QOToolRunsTest.moc"
