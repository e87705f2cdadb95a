// What modules change through their host, on real files: a rename to a name already taken and an
// attribute change the user may not make (as an ordinary user) each end in their sheet, and the
// modules hear event 1; calls about nothing do nothing.

#include "ProbepaneFixture.h"
#include "QOPluginHost.h"
#include "Unprivileged.h"
#include "ZKFileAttributeID.h"
#include "ZKNotificationCenter.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QTest>

#include <sys/stat.h>

namespace {

class HostCommands : public ProbepaneFixture {
protected:
    void SetUp() override
    {
        ProbepaneFixture::SetUp();
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
    }
    void TearDown() override
    {
        ZKSimpleAlert::setPresenter({});
        ProbepaneFixture::TearDown();
    }
    std::unique_ptr<QOModulePluginWrapper> registered(QOPluginHost &host)
    {
        auto w = makeProbe(0, &host);
        host.addModulePlugin(w.get());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !events(w.get()).isEmpty(); }, 5000));
        forgetEvents(w.get());
        return w;
    }
    QList<ZKSimpleAlert::Alert> alerts;
};

ZKFileDescPtr D(const QString &path)
{
    return ZKFileDesc::descNoResolve(path);
}

// The permission bits of the item itself (links not followed).
unsigned modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

} // namespace

TEST_F(HostCommands, ARenameToATakenNameShowsItsSheetAndTellsTheModules)
{
    const QString a = dir.file(QStringLiteral("files/a.txt"), "a");
    dir.file(QStringLiteral("files/b.txt"), "b");
    QWidget window;
    QOPluginHost host(&window);
    auto module = registered(host);

    // Nothing for an empty name or an item that is gone.
    host.renameItem(D(a), QString());
    host.renameItem(D(dir.abs(QStringLiteral("files/gone.txt"))), QStringLiteral("x.txt"));
    host.renameItem(nullptr, QStringLiteral("x.txt"));
    EXPECT_EQ(host.renameToken(), nullptr);

    host.renameItem(D(a), QStringLiteral("b.txt"));
    ASSERT_NE(host.renameToken(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().message, QStringLiteral("The name of item cannot be changed to name \"b\" with extension \"txt\"."));
    EXPECT_FALSE(alerts.first().subMessage.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return events(module.get()).contains(QStringLiteral("1:0")); }, 5000));
    EXPECT_EQ(host.renameToken(), nullptr);
    EXPECT_EQ(dir.read(QStringLiteral("files/a.txt")), QByteArray("a"));
    EXPECT_EQ(dir.read(QStringLiteral("files/b.txt")), QByteArray("b"));

    // A rename that works: no sheet, the token let go.
    alerts.clear();
    host.renameItem(D(a), QStringLiteral("c.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.renameToken() == nullptr; }, 20000));
    EXPECT_TRUE(dir.exists(QStringLiteral("files/c.txt")));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(HostCommands, AnAttributeChangeTheUserMayNotMakeShowsItsSheetAndTellsTheModules)
{
    const QString locked = dir.file(QStringLiteral("locked.txt"), "x");   // the test's own user's
    dir.setMode(QStringLiteral("locked.txt"), 0644);
    runAsUnprivileged([&] {
        QWidget window;
        QOPluginHost host(&window);
        auto module = registered(host);
        host.setValue(QVariant(), kZKFileAttributePermissions, {});   // no items: nothing
        host.setValue(qint64(0600), kZKFileAttributePermissions, {D(locked)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
        EXPECT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first().window, &window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return events(module.get()).contains(QStringLiteral("1:0")); }, 5000));
    });
    EXPECT_EQ(QFileInfo(locked).permissions() & QFileDevice::WriteOther, 0);
    EXPECT_TRUE(QFileInfo(locked).permissions() & QFileDevice::ReadOther) << "the mode is as it was";
}

// A folder hands its mode down to everything inside it, however deep, and nothing outside it
// changes; the report carries no error, so there is no sheet and no event.
TEST_F(HostCommands, AFolderHandsItsModeDownToItsContents)
{
    const QString folder = dir.dir(QStringLiteral("shared"));
    const QString file = dir.file(QStringLiteral("shared/a.txt"), "a");
    const QString sub = dir.dir(QStringLiteral("shared/sub"));
    const QString deep = dir.file(QStringLiteral("shared/sub/b.txt"), "b");
    const QString outside = dir.file(QStringLiteral("outside.txt"), "o");
    dir.setMode(QStringLiteral("shared/a.txt"), 0600);
    dir.setMode(QStringLiteral("shared/sub/b.txt"), 0644);
    dir.setMode(QStringLiteral("shared/sub"), 0700);
    dir.setMode(QStringLiteral("outside.txt"), 0600);
    dir.setMode(QStringLiteral("shared"), 0751);

    QWidget window;
    QOPluginHost host(&window);
    auto module = registered(host);
    QList<QVariantMap> reports;
    const ZKObservation observation = ZKNotificationCenter::defaultCenter().addObserver(
        host.attributeNotificationName(), nullptr, [&](const ZKNotification &n) { reports << n.userInfo; });

    // Nothing for no item or one that is gone.
    host.applyAttributesToItem(nullptr);
    host.applyAttributesToItem(D(dir.abs(QStringLiteral("gone"))));
    host.applyAttributesToItem(D(folder));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 20000));
    ASSERT_EQ(reports.size(), 1) << "the calls about nothing started no change";
    EXPECT_FALSE(reports.first().contains(QStringLiteral("key_error"))) << reports.first().value(QStringLiteral("key_error")).toString().toStdString();
    EXPECT_EQ(reports.first().value(QStringLiteral("key_fileURLs")).toList(), QVariantList{QUrl::fromLocalFile(folder)});
    EXPECT_EQ(modeOf(file), 0751u);
    EXPECT_EQ(modeOf(sub), 0751u);
    EXPECT_EQ(modeOf(deep), 0751u);
    EXPECT_EQ(modeOf(folder), 0751u);
    EXPECT_EQ(modeOf(outside), 0600u);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(events(module.get()).isEmpty());
}

// Handing a folder's mode down to items of another user is refused: the sheet names the folder
// over the host's window, the modules hear event 1, and the items keep their modes.
TEST_F(HostCommands, AFolderWhoseContentsTheUserMayNotChangeShowsItsSheetAndTellsTheModules)
{
    const QString folder = dir.dir(QStringLiteral("theirs"));   // the test's own user's
    const QString file = dir.file(QStringLiteral("theirs/a.txt"), "a");
    dir.setMode(QStringLiteral("theirs/a.txt"), 0644);
    dir.setMode(QStringLiteral("theirs"), 0777);
    runAsUnprivileged([&] {
        QWidget window;
        QOPluginHost host(&window);
        auto module = registered(host);
        host.applyAttributesToItem(D(folder));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
        EXPECT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first().window, &window);
        EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("\"theirs\""))) << alerts.first().message.toStdString();
        EXPECT_FALSE(alerts.first().subMessage.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return events(module.get()).contains(QStringLiteral("1:0")); }, 5000));
    });
    EXPECT_EQ(modeOf(file), 0644u);
}

// Tag 0 opens the application launcher through the opener the application installed; other tags,
// or no opener, do nothing.
TEST_F(HostCommands, ActionZeroOpensTheApplicationLauncher)
{
    QWidget window;
    QOPluginHost host(&window);
    host.action(0);   // nothing installed: nothing happens
    int opened = 0;
    QOPluginHost::setApplicationLauncherOpener([&] { ++opened; });
    for (int tag : {1, 2, -1, 100})
        host.action(tag);
    EXPECT_EQ(opened, 0);
    host.action(0);
    EXPECT_EQ(opened, 1);
    QOPluginHost::setApplicationLauncherOpener({});
    host.action(0);
    EXPECT_EQ(opened, 1);
}

namespace {
// Notes what it is asked to open, and how.
class OpenRecorder : public ZKRevealer {
public:
    struct Open {
        QStringList paths;
        QVariantMap other;
        QWidget *window;
        ZKRevealBehavior behavior;
    };
    QList<Open> opened;

protected:
    bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *window, ZKRevealBehavior behavior) override
    {
        QStringList paths;
        for (const ZKFileDescPtr &d : descs)
            paths << d->path();
        opened.append({paths, params ? params->other : QVariantMap(), window, behavior});
        return true;
    }
    void doRevealItem(const ZKFileDescPtr &, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior) override {}
    void doRevealParentAndSelectItems(const ZKFileDescList &, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior) override {}
    void doShowParentAndSelectItem(const ZKFileDescPtr &, quint16, QWidget *, bool) override {}
};
} // namespace

// A named browser opens there whatever the user chose; 0 follows the user's choice.
TEST_F(HostCommands, ItemsOpenInTheNamedBrowserOrWhereTheUserChose)
{
    auto recorder = std::make_shared<OpenRecorder>();
    ZKRevealer::setSharedInstance(recorder);
    ZKUserDefaults::standardUserDefaults().setInteger(kRevealInOmbrixBehaviorPrefKey, 1);   // a new window
    const QString a = dir.file(QStringLiteral("a.txt"), "a");
    QWidget window;
    QOPluginHost host(&window);
    host.openItems({}, &window, 2);
    host.openItems({D(a)}, &window, 2);
    host.openItems({D(a)}, &window, 0);
    ZKRevealer::setSharedInstance(nullptr);
    ASSERT_EQ(recorder->opened.size(), 2);
    EXPECT_EQ(recorder->opened[0].paths, QStringList{a});
    EXPECT_EQ(recorder->opened[0].other.value(QStringLiteral("browserID")).toUInt(), 2u);
    EXPECT_EQ(recorder->opened[0].behavior, ZKRevealBehaviorThisBrowser);
    EXPECT_EQ(recorder->opened[0].window, &window);
    EXPECT_FALSE(recorder->opened[1].other.contains(QStringLiteral("browserID")));
    EXPECT_EQ(recorder->opened[1].behavior, ZKRevealBehaviorNewWindow);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kRevealInOmbrixBehaviorPrefKey);
}
