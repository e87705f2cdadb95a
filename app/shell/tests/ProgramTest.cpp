// The real program, started as a user starts it: from a terminal without a display, with a home
// folder that is gone, and started and closed at once many times over; the windows it keeps
// across runs.

#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKFileBrowsersManager.h"
#include "ZKUserDefaults.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The environment of a start with HOME and the XDG folders below `home`, on the offscreen platform.
QProcessEnvironment programEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(var));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OMBRIX_QUIT_AFTER_START"), QStringLiteral("1"));
    return env;
}

struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    QString output;   // stderr and stdout together
};

QString describe(const ProgramRun &r)
{
    return QStringLiteral("exit code %1%2, output:\n%3").arg(r.exitCode).arg(r.crashed ? QStringLiteral(" (crashed)") : QString(), r.output);
}

// Runs the program `count` times, `parallel` at once; as an ordinary user when `unprivileged`.
QList<ProgramRun> runProgram(const QProcessEnvironment &env, int count, int parallel, bool unprivileged = false)
{
    QString program = QStringLiteral(OMBRIX_PROGRAM);
    QProcessEnvironment reachable = env;
    if (unprivileged) {
        // The program and what it finds beside it, where the ordinary user reaches them.
        const QString folder = QFileInfo(program).absolutePath();
        for (const QString &beside : {QStringLiteral("/PlugIns"), QStringLiteral("/Launchstub")})
            if (QFileInfo::exists(folder + beside))
                reachableByUnprivileged(folder + beside);
        program = reachableByUnprivileged(program);
        if (!qEnvironmentVariableIsEmpty("LD_LIBRARY_PATH"))
            reachable.insert(QStringLiteral("LD_LIBRARY_PATH"), qEnvironmentVariable("LD_LIBRARY_PATH"));
    }
    QList<ProgramRun> runs;
    for (int started = 0; started < count;) {
        std::vector<std::unique_ptr<QProcess>> batch;
        for (int i = 0; i < parallel && started < count; ++i, ++started) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment e = reachable;
            // Many starts quit at different moments of the first listing (0 to 400 ms in).
            if (count > 1)
                e.insert(QStringLiteral("OMBRIX_QUIT_AFTER_START"), QString::number(started * 37 % 400));
            p->setProcessEnvironment(e);
            p->setProcessChannelMode(QProcess::MergedChannels);
            if (unprivileged)
                p->setChildProcessModifier([] {
                    if (!dropToUnprivilegedUser())
                        ::_exit(99);
                });
            p->start(program, {});
            batch.push_back(std::move(p));
        }
        for (auto &p : batch) {
            ProgramRun r;
            if (!p->waitForFinished(60000)) {
                p->kill();
                p->waitForFinished();
                r.output = QStringLiteral("did not end within a minute\n");
            }
            r.crashed = p->exitStatus() == QProcess::CrashExit;
            r.exitCode = p->exitCode();
            r.output += QString::fromLocal8Bit(p->readAll());
            runs << r;
        }
    }
    return runs;
}

ProgramRun runOnce(const QProcessEnvironment &env, bool unprivileged = false)
{
    return runProgram(env, 1, 1, unprivileged).first();
}

// A home folder of a few hundred files of many kinds, so that listing workers (kinds, MIME types,
// details) are still busy when the program is told to quit.
void fillHome(TestDir &dir)
{
    const char *extensions[] = {"txt", "png", "jpg", "pdf", "tar.gz", "mp3", "html", "cpp", "odt", "zip", "svg", "json", ""};
    for (int i = 0; i < 400; ++i) {
        const QString ext = QString::fromLatin1(extensions[i % std::size(extensions)]);
        dir.file(QStringLiteral("home/file %1%2").arg(i).arg(ext.isEmpty() ? QString() : QLatin1Char('.') + ext),
                 QByteArray("content ") + QByteArray::number(i));
    }
    for (int i = 0; i < 40; ++i)
        dir.file(QStringLiteral("home/folder %1/inside.txt").arg(i), "x");
}

} // namespace

// Started without any window system, the program says so in its own words and ends with 1,
// instead of the toolkit's abort and its advice to reinstall.
TEST(Program, WithoutADisplayExplainsAndExits)
{
    TestDir dir;
    dir.dir(QStringLiteral("home"));
    const struct {
        const char *what;
        QList<std::pair<const char *, const char *>> set;
        const char *says;
    } cases[] = {
        {"nothing set", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display that is not there", {{"DISPLAY", ":8765"}}, "DISPLAY is \":8765\", which could not be opened"},
        {"a platform that does not exist", {{"QT_QPA_PLATFORM", "nosuchplatform"}}, "the platform \"nosuchplatform\" could not be started"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = programEnvironment(dir.abs(QStringLiteral("home")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const auto &[var, value] : c.set)
            env.insert(QString::fromLatin1(var), QString::fromLatin1(value));
        const ProgramRun r = runOnce(env);
        EXPECT_FALSE(r.crashed) << describe(r).toStdString();
        EXPECT_EQ(r.exitCode, 1) << describe(r).toStdString();
        EXPECT_TRUE(r.output.startsWith(QStringLiteral("ombrix: no display to open a window on ("))) << describe(r).toStdString();
        EXPECT_TRUE(r.output.contains(QString::fromLatin1(c.says))) << describe(r).toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen"))) << describe(r).toStdString();
        EXPECT_FALSE(r.output.contains(QStringLiteral("Reinstalling"))) << describe(r).toStdString();
        EXPECT_FALSE(r.output.contains(QStringLiteral("qt.qpa"))) << describe(r).toStdString();
    }
}

// Closing at once, while the listing workers are still reading the home folder, never crashes:
// the workers end before the application's objects go.
TEST(Program, QuitsCleanlyRightAfterStartingManyTimes)
{
    TestDir dir;
    fillHome(dir);
    const QList<ProgramRun> runs = runProgram(programEnvironment(dir.abs(QStringLiteral("home"))), 48, 8);
    int failed = 0;
    for (const ProgramRun &r : runs) {
        if (r.crashed || r.exitCode != 0) {
            if (++failed <= 3)
                ADD_FAILURE() << describe(r).toStdString();
        }
    }
    EXPECT_EQ(failed, 0) << "of " << runs.size() << " starts";
}

// A home folder that is gone is said in the window (the browser's banner, tested with the window)
// and the program still starts and quits normally.
TEST(Program, StartsWithAHomeFolderThatIsGone)
{
    TestDir dir;
    const ProgramRun r = runOnce(programEnvironment(dir.abs(QStringLiteral("gone"))));
    EXPECT_FALSE(r.crashed) << describe(r).toStdString();
    EXPECT_EQ(r.exitCode, 0) << describe(r).toStdString();
}

// A data folder that cannot be written is told once, with the folder, instead of a line for every
// store that fails to write at quit and nothing in the window.
TEST(Program, ReadOnlyDataFolderIsToldOnce)
{
    // Below a folder the unprivileged user may enter, owned by it but for the data folder.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/ombrix-program-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    const QString home = root.path() + QStringLiteral("/home");
    for (const QString &sub : {QString(), QStringLiteral("/.config"), QStringLiteral("/.local"), QStringLiteral("/.local/share"), QStringLiteral("/.cache")}) {
        ASSERT_TRUE(QDir().mkpath(home + sub));
        ASSERT_EQ(::chown(QFile::encodeName(home + sub).constData(), unprivilegedUid(), unprivilegedGid()), 0);
    }
    const QString data = home + QStringLiteral("/.local/share");
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0555), 0);

    const ProgramRun r = runOnce(programEnvironment(home), true);
    EXPECT_FALSE(r.crashed) << describe(r).toStdString();
    EXPECT_EQ(r.exitCode, 0) << describe(r).toStdString();
    EXPECT_EQ(r.output.count(QStringLiteral("Settings cannot be saved.")), 1) << describe(r).toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("\"%1\" cannot be written").arg(data))) << describe(r).toStdString();

    // The same start with a writable data folder says nothing of the kind.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    const ProgramRun ok = runOnce(programEnvironment(home), true);
    EXPECT_EQ(ok.exitCode, 0) << describe(ok).toStdString();
    EXPECT_FALSE(ok.output.contains(QStringLiteral("Settings cannot be saved."))) << describe(ok).toStdString();
}

// Windows stored by an earlier run come back, and at quit the program stores them again: two
// windows, one with two panes, with their tabs and selected tabs. (The program quits through its
// own quit request, the Quit event that a session's end also sends.)
TEST(Program, StoredWindowsComeBackAndAreStoredAgainAtQuit)
{
    TestDir dir;
    for (const char *folder : {"home/a", "home/b", "home/c"})
        dir.dir(QString::fromLatin1(folder));
    const QString home = dir.abs(QStringLiteral("home"));
    const QString defaultsFile = home + QStringLiteral("/.config/Ombrix/com.velnor.Ombrix.plist");
    const auto options = [&](const QStringList &tabs, qint64 selected, const QStringList &altTabs) {
        ZKBrowserOptionsModelPtr o = ZKBrowserOptionsModel::create();
        const auto models = [&](const QStringList &folders) {
            QList<ZKBrowserTabModelPtr> out;
            for (const QString &f : folders) {
                ZKBrowserTabModelPtr m = ZKBrowserTabModel::create();
                m->setPath(home + QLatin1Char('/') + f);
                out << m;
            }
            return out;
        };
        o->setTabModels(models(tabs));
        o->setSelectedTab(selected);
        if (!altTabs.isEmpty()) {
            o->setShowDualBrowser(true);
            o->setAltTabModels(models(altTabs));
        }
        return o;
    };
    const QList<ZKDocumentOptionsEntry> windows{{options({"a", "b"}, 1, {}), ZKFileBrowsersManager::newIdentifier()},
                                                {options({"c"}, 0, {"a", "c"}), ZKFileBrowsersManager::newIdentifier()}};
    {
        ZKUserDefaults stored(defaultsFile);
        stored.setObject(kQODocumentOptionsKey, ZKFileBrowsersManager::archiveEntries(windows, windows.last()));
        ASSERT_TRUE(stored.synchronize());
    }

    // The program quits by its own quit path, right after it started.
    const ProgramRun r = runOnce(programEnvironment(home));
    ASSERT_EQ(r.exitCode, 0) << describe(r).toStdString();

    ZKUserDefaults after(defaultsFile);
    const auto read = ZKFileBrowsersManager::unarchiveEntries(after.dataForKey(kQODocumentOptionsKey));
    ASSERT_TRUE(read) << describe(r).toStdString();
    ASSERT_EQ(read->windows.size(), 2) << describe(r).toStdString();
    QMap<QString, ZKBrowserOptionsModelPtr> byIdentifier;
    for (const ZKDocumentOptionsEntry &e : read->windows)
        byIdentifier.insert(e.identifier, e.browserOptions);
    for (const ZKDocumentOptionsEntry &e : windows) {
        const ZKBrowserOptionsModelPtr back = byIdentifier.value(e.identifier);
        ASSERT_NE(back, nullptr) << e.identifier.toStdString();
        const auto paths = [](const QList<ZKBrowserTabModelPtr> &models) {
            QStringList out;
            for (const ZKBrowserTabModelPtr &m : models)
                out << m->path();
            return out;
        };
        EXPECT_EQ(paths(back->tabModels()), paths(e.browserOptions->tabModels()));
        EXPECT_EQ(back->selectedTab(), e.browserOptions->selectedTab());
        EXPECT_EQ(back->showDualBrowser(), e.browserOptions->showDualBrowser());
        if (e.browserOptions->showDualBrowser())
            EXPECT_EQ(paths(back->altTabModels()), paths(e.browserOptions->altTabModels()));
    }
    EXPECT_FALSE(after.hasStoredValue(kQODocumentOptionsUnreadableKey));
}
