// Opening items: the routes of the file launcher and their order, the questions before programs
// and before addresses from location files, stationery, broken links, links onto network volumes
// resolved on a worker, the question before many items are opened, and Ombrix's windows coming
// forward.

#include "TestDir.h"
#include "ProbemenuFixture.h"
#include "ZKPluginManager.h"
#include "ZKBrowserRevealer.h"
#include "ZKFileLauncher.h"
#include "ZKFileMetadata.h"
#include "ZKOpener.h"
#include "ZKSimpleAlert.h"
#include "ZKStationeryLauncher.h"
#include "ZKUserDefaults.h"
#include "ZKWindow.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString names(const ZKFileDescList &descs)
{
    QStringList out;
    for (const ZKFileDescPtr &d : descs)
        out << d->name();
    return out.join(',');
}

// The launcher's hands, recording what they are asked to do.
struct RecordingBackEnd : ZKLaunchBackEnd {
    QStringList calls;
    QHash<QString, QUrl> locations;   // by file name
    ZKFileDescList launched;

    void launchDescs(const ZKFileDescList &descs, const QString &application, quint32) override
    {
        launched += descs;
        calls << QStringLiteral("launch %1:%2").arg(application, names(descs));
    }
    void runProgram(const ZKFileDescPtr &program) override { calls << QStringLiteral("run ") + program->name(); }
    void runProgramAsRoot(const ZKFileDescPtr &program) override { calls << QStringLiteral("root ") + program->name(); }
    void showURL(const QUrl &url) override { calls << QStringLiteral("show ") + url.toString(); }
    void mountVolume(const QUrl &url) override { calls << QStringLiteral("mount ") + url.toString(); }
    void expandArchives(const ZKFileDescList &archives) override { calls << QStringLiteral("expand ") + names(archives); }
    void runSavedSearches(const ZKFileDescList &searches, QWidget *, const ZKRevealParametersPtr &) override
    {
        calls << QStringLiteral("search ") + names(searches);
    }
    void openInTextEditor(const ZKFileDescList &descs) override
    {
        launched += descs;
        calls << QStringLiteral("edit ") + names(descs);
    }
    QUrl locationURL(const ZKFileDescPtr &desc) override { return locations.value(desc->name()); }
    QString defaultApplication(const ZKFileDescPtr &desc, QStringList *categories) override
    {
        const bool text = desc->mimeType().inherits(QStringLiteral("text/plain"));
        *categories = text ? QStringList{QStringLiteral("Utility"), QStringLiteral("TextEditor")} : QStringList{};
        return text ? QStringLiteral("editor.desktop") : QStringLiteral("viewer.desktop");
    }
    QString defaultApplicationForType(const QString &type) override
    {
        return type == QLatin1String("text/plain") ? QStringLiteral("editor.desktop") : QString();
    }
    bool isInApplicationFolders(const ZKFileDescPtr &desc) override
    {
        return desc->path().startsWith(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + '/');
    }
};

struct OpeningTest : ::testing::Test {
    TestDir d;
    RecordingBackEnd hands;
    QList<ZKSimpleAlert::Alert> alerts;

    void SetUp() override
    {
        ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());
        ZKFileLauncher::sharedInstance().setBackEnd(&hands);
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
    }
    void TearDown() override
    {
        ZKSimpleAlert::setPresenter({});
        ZKFileLauncher::sharedInstance().setBackEnd(nullptr);
        ZKRevealer::setSharedInstance(nullptr);
    }

    ZKFileDescPtr desc(const QString &path) { return ZKFileDesc::descNoResolve(path); }
    ZKFileDescPtr made(const QString &rel, const QByteArray &content = "x", unsigned mode = 0644)
    {
        const QString path = d.file(rel, content);
        d.setMode(rel, mode);
        return desc(path);
    }
    void launch(const ZKFileDescList &descs)
    {
        ZKFileLauncher::sharedInstance().launchItems(descs, nullptr, QString(), nullptr, ZKFileLauncher::kLaunchDefaults);
    }
    // An application launcher installed for this user.
    ZKFileDescPtr installedLauncher(const QString &name, unsigned mode)
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        QDir().mkpath(folder);
        QFile f(folder + '/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n");
        f.close();
        EXPECT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), mode), 0);
        return desc(f.fileName());
    }
};

bool xattrsWork(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::lsetxattr(p.constData(), "user.ombrix.probe", "1", 1, 0) != 0)
        return false;
    ::lremovexattr(p.constData(), "user.ombrix.probe");
    return true;
}

} // namespace

TEST_F(OpeningTest, EachKindTakesItsRouteAndTheRoutesRunInOrder)
{
    hands.locations.insert(QStringLiteral("site.url"), QUrl(QStringLiteral("https://example.org/")));
    launch({made("notes.txt"), made("x.zip"), made("q.savedQOSearch"), made("site.url"),
            installedLauncher(QStringLiteral("tool.desktop"), 0755)});
    EXPECT_EQ(hands.calls, (QStringList{"expand x.zip", "edit notes.txt", "search q.savedQOSearch",
                                        "show https://example.org/", "run tool.desktop"}));
    EXPECT_TRUE(alerts.isEmpty());

    // With another text editor named in the settings, its documents go to that one.
    hands.calls.clear();
    ZKUserDefaults::standardUserDefaults().setObject(QStringLiteral("textEditorApplicationPath"), QStringLiteral("other-editor.desktop"));
    launch({made("more.txt")});
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("textEditorApplicationPath"));
    EXPECT_EQ(hands.calls, QStringList{"launch other-editor.desktop:more.txt"});

    // With an application every item goes to it unexamined; a program is not run.
    hands.calls.clear();
    ZKFileLauncher::sharedInstance().launchItems({made("x.zip"), made("run.sh", "#!/bin/sh\n", 0755)}, nullptr,
                                                 QStringLiteral("other.desktop"), nullptr, 1);
    EXPECT_EQ(hands.calls, QStringList{"launch other.desktop:x.zip,run.sh"});

    // Archives open as documents while Ombrix does not expand them.
    hands.calls.clear();
    ZKUserDefaults::standardUserDefaults().setBool(kDecompressWithOmbrix, false);
    launch({made("x.zip")});
    EXPECT_EQ(hands.calls, QStringList{"launch :x.zip"});
}

TEST_F(OpeningTest, ProgramsRunOnlyAfterTheyWereConfirmed)
{
    struct Case {
        const char *what;
        ZKFileDescPtr program;
        bool asks;
    };
    const QList<Case> cases{
        {"script", made("run.sh", "#!/bin/sh\ntouch ran\n", 0755), true},
        {"launcher outside the application folders", made("elsewhere.desktop", "[Desktop Entry]\n", 0755), true},
        {"launcher that is not executable", installedLauncher(QStringLiteral("plain.desktop"), 0644), true},
        {"installed executable launcher", installedLauncher(QStringLiteral("tool.desktop"), 0755), false},
    };
    for (const Case &c : cases) {
        alerts.clear();
        hands.calls.clear();
        launch({c.program});
        const QString ran = QStringLiteral("run ") + c.program->name();
        if (!c.asks) {
            EXPECT_EQ(hands.calls, QStringList{ran}) << c.what;
            EXPECT_TRUE(alerts.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(alerts.size(), 1) << c.what;
        EXPECT_TRUE(hands.calls.isEmpty()) << c.what;
        EXPECT_EQ(alerts[0].buttons, (QStringList{"Cancel", "Run"})) << c.what;
        EXPECT_EQ(alerts[0].escapeButton, 0) << c.what;
        alerts[0].finish(0, false);
        EXPECT_TRUE(hands.calls.isEmpty()) << c.what;
        alerts[0].finish(1, false);
        EXPECT_EQ(hands.calls, QStringList{ran}) << c.what;
    }
}

TEST_F(OpeningTest, LocationFilesShowWebAddressesAndAskForEverythingElse)
{
    const ZKFileDescPtr script = made("run.sh", "#!/bin/sh\n", 0755);
    struct Case {
        QString url;
        QString confirmed;   // what the confirmation leads to; empty: no question
    };
    const QList<Case> cases{
        {"http://example.org/a", {}},
        {"HTTPS://example.org/b", {}},
        {"smb://me:secret@server/share", "mount smb://server/share"},
        {"sftp://server/home", "mount sftp://server/home"},
        {"javascript:alert(1)", "show javascript:alert(1)"},
        {"ssh://server", "show ssh://server"},
        {QUrl::fromLocalFile(script->path()).toString(), {}},   // asks, then the program asks again
    };
    for (const Case &c : cases) {
        alerts.clear();
        hands.calls.clear();
        hands.locations.insert(QStringLiteral("place.url"), QUrl(c.url));
        launch({made("place.url")});
        if (c.url.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
            EXPECT_EQ(hands.calls, QStringList{"show " + QUrl(c.url).toString()}) << c.url.toStdString();
            EXPECT_TRUE(alerts.isEmpty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1) << c.url.toStdString();
        EXPECT_FALSE(alerts[0].message.contains(QLatin1String("secret"))) << c.url.toStdString();
        EXPECT_TRUE(hands.calls.isEmpty()) << c.url.toStdString();
        alerts[0].finish(1, false);
        if (c.confirmed.isEmpty()) {
            ASSERT_EQ(alerts.size(), 2) << c.url.toStdString();
            EXPECT_TRUE(hands.calls.isEmpty());
            EXPECT_EQ(alerts[1].buttons, (QStringList{"Cancel", "Run"}));
        } else {
            EXPECT_EQ(hands.calls, QStringList{c.confirmed}) << c.url.toStdString();
        }
    }
}

TEST_F(OpeningTest, StationeryOpensAFreshCopyAndLeavesTheOriginal)
{
    const ZKFileDescPtr original = made("form.txt", "template");
    if (!xattrsWork(original->path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    ASSERT_TRUE(ZKSetFileAttribute::setValue(true, ZKSetFileAttribute::kStationeryFlag, original->URL()));
    ASSERT_TRUE(ZKStationeryLauncher::isStationery(desc(original->path())));

    launch({desc(original->path())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hands.launched.isEmpty(); }, 30000));
    ASSERT_EQ(hands.launched.size(), 1);
    const ZKFileDescPtr copy = hands.launched.first();
    EXPECT_NE(copy->path(), original->path());
    EXPECT_EQ(QFileInfo(copy->path()).absolutePath(), d.path());
    EXPECT_FALSE(ZKStationeryLauncher::isStationery(copy->freshDesc()));
    EXPECT_EQ(d.read(QStringLiteral("form.txt")), QByteArray("template"));
    EXPECT_TRUE(ZKStationeryLauncher::isStationery(desc(original->path())));
    QFile copied(copy->path());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("template"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(OpeningTest, ABrokenLinkIsReportedAfterTheWalkAndCanBeDeletedOrRepointed)
{
    d.link(QStringLiteral("gone"), d.abs("missing.txt"));
    const ZKFileDescPtr other = made("other.bin");
    launch({desc(d.abs("gone")), other});
    // The other item opens at once; the alert comes after the walk.
    EXPECT_EQ(hands.calls, QStringList{"launch :other.bin"});
    EXPECT_TRUE(alerts.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1; }, 5000));
    EXPECT_EQ(alerts[0].message,
              QStringLiteral("The operation can't be completed because the original item for \"gone\" can't be found."));
    EXPECT_EQ(alerts[0].buttons, (QStringList{"OK", "Fix Alias", "Delete Alias"}));
    EXPECT_EQ(alerts[0].escapeButton, 0);

    EXPECT_TRUE(ZKFileLauncher::setAliasTarget(desc(d.abs("gone")), other));
    EXPECT_EQ(QFile::symLinkTarget(d.abs("gone")), other->path());

    d.link(QStringLiteral("gone2"), d.abs("missing.txt"));
    alerts.clear();
    launch({desc(d.abs("gone2"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 1; }, 5000));
    alerts[0].finish(2, false);   // Delete Alias: to the trash
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.exists(QStringLiteral("gone2")); }, 30000));
}

TEST_F(OpeningTest, ADocumentWithoutApplicationOffersTextAndHexWhenAViewerExists)
{
    const ZKFileDescPtr blob = made("blob.bin");
    for (const bool viewer : {false, true}) {
        alerts.clear();
        hands.calls.clear();
        ZKFileDescList viewed;
        ZKFileLauncher::sharedInstance().setHexViewer(viewer ? std::function<void(const ZKFileDescList &)>(
                                                                   [&](const ZKFileDescList &l) { viewed = l; })
                                                             : nullptr);
        ZKFileLauncher::sharedInstance().askHexEditor(blob, nullptr);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].message, QStringLiteral("There is no application available to open the document \"blob.bin\"."));
        EXPECT_EQ(alerts[0].buttons, (QStringList{"OK", "View Text", "View Hex"}));
        EXPECT_EQ(alerts[0].disabledButtons, viewer ? QList<int>{} : QList<int>{2});
        alerts[0].finish(1, false);
        EXPECT_EQ(hands.calls, QStringList{"launch editor.desktop:blob.bin"});
        alerts[0].finish(2, false);
        EXPECT_EQ(viewed.size(), viewer ? 1 : 0);
    }
    ZKFileLauncher::sharedInstance().setHexViewer(nullptr);
}

namespace {
struct RecordingRecents : ZKRecentItemsRecorder {
    QStringList calls;
    void addRecentFolders(const ZKFileDescList &l) override { calls << "folders " + names(l); }
    void addRecentDocuments(const ZKFileDescList &l) override { calls << "documents " + names(l); }
    void addRecentApplications(const ZKFileDescList &l) override { calls << "applications " + names(l); }
};
} // namespace

TEST_F(OpeningTest, LinksOntoNetworkVolumesOpenTheirOriginalsAfterTheWorkerAndOnlyTheNewestBatch)
{
    const QString network = d.dir("net");
    ZKFileLauncher::setNetworkPathTest([network](const QByteArray &path) { return QFile::decodeName(path).startsWith(network + '/'); });
    const auto link = [&](const QString &name, const QString &target) {
        const QString path = d.abs(name);
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        return desc(path);
    };
    made("net/report.txt");
    made("net/old.txt");
    const ZKFileDescPtr report = link("report link", d.abs("net/report.txt"));
    const ZKFileDescPtr old = link("old link", d.abs("net/old.txt"));
    const ZKFileDescPtr local = link("local link", made("here.txt")->path());
    const ZKFileDescPtr gone = link("gone link", network + "/gone.txt");
    ZKFileLauncher &launcher = ZKFileLauncher::sharedInstance();
    EXPECT_TRUE(ZKFileLauncher::isServerAlias(report));
    EXPECT_FALSE(ZKFileLauncher::isServerAlias(local));
    EXPECT_FALSE(ZKFileLauncher::isServerAlias(made("net/plain.txt")));

    // The other items open at once; the original on the network volume once the worker found it.
    launch({report, made("doc.txt")});
    EXPECT_EQ(hands.calls, QStringList{"edit doc.txt"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.isResolvingServerAliases(); }, 20000));
    EXPECT_EQ(hands.calls, (QStringList{"edit doc.txt", "edit report.txt"}));

    // A newer batch replaces one under way; an original that is gone opens nothing.
    hands.calls.clear();
    launch({old});
    launch({gone, report});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.isResolvingServerAliases(); }, 20000));
    QTest::qWait(50);   // a dropped batch's answer has come back by now too
    EXPECT_EQ(hands.calls, QStringList{"edit report.txt"});
    ZKFileLauncher::setNetworkPathTest({});
}

TEST_F(OpeningTest, MoreThanFifteenItemsAreOpenedOnlyWhenConfirmed)
{
    RecordingRecents recents;
    ZKOpener::setRecentItemsRecorder(&recents);
    ZKFileDescList sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen << made(QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0')));

    struct Case {
        qsizetype count;
        bool silenced;
        int answer;        // -1: no question expected
        bool opened;
    };
    for (const Case &c : {Case{15, false, -1, true}, Case{16, false, 1, false}, Case{16, false, 0, true},
                          Case{16, true, -1, true}}) {
        alerts.clear();
        hands.calls.clear();
        recents.calls.clear();
        ZKUserDefaults::standardUserDefaults().setBool(kDisableWarnOpenManyItems, c.silenced);
        ZKRevealer::openItems(sixteen.mid(0, c.count), nullptr, nullptr, ZKRevealBehaviorThisBrowser);
        if (c.answer >= 0) {
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alerts[0].message, QStringLiteral("Really Open?"));
            EXPECT_EQ(alerts[0].subMessage, QStringLiteral("Do you want to open all 16 items?"));
            EXPECT_EQ(alerts[0].buttons, (QStringList{"OK", "Cancel"}));
            EXPECT_EQ(alerts[0].suppressionKey, kDisableWarnOpenManyItems);
            EXPECT_TRUE(hands.calls.isEmpty());
            alerts[0].finish(c.answer, false);
        } else {
            EXPECT_TRUE(alerts.isEmpty()) << c.count;
        }
        // One call for all the documents, recorded as recent documents.
        EXPECT_EQ(hands.calls.size(), c.opened ? 1 : 0) << c.count << c.answer;
        EXPECT_EQ(hands.launched.size() >= c.count, c.opened);
        hands.launched.clear();
        EXPECT_EQ(recents.calls.size(), c.opened ? 3 : 0);
    }
    ZKOpener::setRecentItemsRecorder(nullptr);
}

TEST_F(OpeningTest, DoubleClicksReportedWithItemsADescriptorOrAPathOpen)
{
    const ZKFileDescPtr blob = made("blob.bin");
    ZKDoubleClickDelegate delegate;
    ZKDoubleClickHandler::sharedInstance().setDelegate(&delegate);
    struct Case {
        const char *what;
        QVariant items;
        QStringList calls;
    };
    const QList<Case> cases{
        {"a list", QVariant::fromValue(ZKFileDescList{blob}), {"launch :blob.bin"}},
        {"a descriptor", QVariant::fromValue(blob), {"launch :blob.bin"}},
        {"a path", QVariant(blob->path()), {"launch :blob.bin"}},
        {"a path that names nothing", QVariant(d.abs("nothing.bin")), {}},
        {"something else", QVariant(42), {}},
    };
    for (const Case &c : cases) {
        hands.calls.clear();
        ZKDoubleClickHandler::sharedInstance().handleDoubleClick(c.items, QRect(), nullptr, nullptr);
        EXPECT_EQ(hands.calls, c.calls) << c.what;
    }
    ZKDoubleClickHandler::sharedInstance().setDelegate(nullptr);

    // The end of the opening animation: the screen the rectangle meets, else the rectangle itself.
    const QRect far(-100000, -100000, 10, 10);
    EXPECT_EQ(ZKDoubleClickDelegate::endZoomRect(far), far);
}

TEST(ComingForward, TheFrontWindowIsActivatedAndTheOthersComeUpAsAsked)
{
    struct Case { bool allWindows, unminimize; bool minimisedStays; const char *what; };
    const Case cases[] = {
        {true, false, true, "all windows, minimised ones stay"},
        {true, true, false, "all windows, minimised ones too"},
        {false, true, true, "the front window only"},
    };
    for (const Case &c : cases) {
        ZKWindow front, other, minimised;
        for (ZKWindow *w : {&minimised, &other, &front})
            w->show();
        front.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&front)) << c.what;
        minimised.showMinimized();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other)) << c.what;
        ZKRevealer::activateAllWindows(c.allWindows, c.unminimize);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other)) << c.what;   // the key window stays in front
        EXPECT_EQ(minimised.isMinimized(), c.minimisedStays) << c.what;
        EXPECT_FALSE(other.isMinimized()) << c.what;
    }
}

// With no viewer set, View Hex is the hex-view plug-in's while it is loaded: offered, and handed
// the one document.
TEST_F(OpeningTest, ViewHexGoesToTheHexViewPluginWhileItIsLoaded)
{
    const ZKFileDescPtr blob = made("blob.bin");
    ProbemenuBundles bundles;
    bundles.install(QStringLiteral("hex"), ZKPluginManager::kHexViewID, QStringLiteral("Hex"));
    ZKPluginManager::install(std::make_unique<ZKPluginManager>(bundles.specs()));
    ZKFileLauncher::sharedInstance().askHexEditor(blob, nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].disabledButtons.isEmpty());
    alerts[0].finish(2, false);
    EXPECT_EQ(bundles.calls(QStringLiteral("hex")).filter(QStringLiteral("processItems")),
              QStringList{QStringLiteral("processItems ") + blob->path() + QStringLiteral(" [null]")});
    ZKPluginManager::install(nullptr);
}
