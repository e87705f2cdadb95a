// File operations in task processes: the work done there, mirrored onto the control, and what a
// task process that dies leaves behind (nothing but the sources).

#include "ManagerTestSupport.h"
#include "QOFileOpSupport.h"
#include "QOTaskProcessRunner.h"
#include "TaskProcessRunnerSetup.h"
#include "ZKPerform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A run started through a runner; done and its final dictionary once the callback came.
struct Outcome {
    bool done = false;
    QVariantMap result;
};

std::shared_ptr<Outcome> startRun(QOTaskProcessRunner &runner, const QVariantMap &parameters,
                                  const std::shared_ptr<QOOperationControl> &control)
{
    auto o = std::make_shared<Outcome>();
    runner.start(1, kQOTaskCopy, parameters, control, [o](const QVariantMap &r) {
        o->done = true;
        o->result = r;
    });
    return o;
}

// The task processes this test process started and that still run (a launcher lingers a
// little after its plug-in is done).
QList<pid_t> taskProcesses()
{
    QList<pid_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool number = false;
        const pid_t pid = e.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.contains("(Launchstub)") && rest.size() > 2 && rest[1].toInt() == ::getpid() && rest[0] != "Z")
            out << pid;
    }
    return out;
}

QVariantMap copyParameters(const QStringList &sources, const QString &destination)
{
    QVariantList urls;
    for (const QString &s : sources)
        urls << U(s);
    return {{kKeyCommandID, 1}, {kKeyFileURLs, urls}, {kKeyDestURL, U(destination)}};
}

// Every entry under a folder, hidden ones too, relative to it.
QStringList tree(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

TEST(QOTaskProcessRunner, CopiesInATaskProcessAndMirrorsTheRun)
{
    TestDir t;
    t.file("src/a.txt", "alpha");
    t.file("src/sub/b.txt", "beta");
    t.dir("dst");
    QOTaskProcessRunner runner(taskProcessHost());
    auto control = std::make_shared<QOOperationControl>();
    const auto o = startRun(runner, copyParameters({t.abs("src")}, t.abs("dst")), control);
    EXPECT_FALSE(o->done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    EXPECT_FALSE(o->result.contains(kKeyError)) << o->result.value(kKeyError).toString().toStdString();
    EXPECT_TRUE(o->result.value(kKeyDone).toBool());
    EXPECT_TRUE(o->result.value(kKeyPerformedWork).toBool());
    EXPECT_EQ(paths(o->result.value(kZKFOPluginNewURLs)), QStringList{t.abs("dst/src")});
    EXPECT_EQ(t.read("dst/src/sub/b.txt"), "beta");
    EXPECT_EQ(paths(o->result.value(kKeyRefreshURLs)).value(0), t.abs("dst"));
    // the counters came over from the task process
    EXPECT_TRUE(control->totalsKnown());
    EXPECT_GT(control->totalItems.load(), 0);
    EXPECT_EQ(control->doneItems.load(), control->totalItems.load());
}

TEST(QOTaskProcessRunner, ANameThatIsNotUTF8KeepsItsBytesThroughATaskProcess)
{
    TestDir t;
    t.dir("dst");
    const QByteArray root = QFile::encodeName(t.path());
    const QByteArray folder = root + "/caf\xe9", file = folder + "/\xff\xfe.txt";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "raw", 3), 3);
    ::close(fd);
    QOTaskProcessRunner runner(taskProcessHost());
    const auto o = startRun(runner,
                            {{kKeyCommandID, 1},
                             {kKeyFileURLs, QVariantList{QOFileOp::urlOf(folder), QOFileOp::urlOf(file)}},
                             {kKeyDestURL, U(t.abs("dst"))}},
                            std::make_shared<QOOperationControl>());
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    EXPECT_FALSE(o->result.contains(kKeyError)) << o->result.value(kKeyError).toString().toStdString();
    const QByteArray dst = root + "/dst";
    struct stat st;
    EXPECT_EQ(::stat((dst + "/caf\xe9/\xff\xfe.txt").constData(), &st), 0);
    EXPECT_EQ(::stat((dst + "/\xff\xfe.txt").constData(), &st), 0);
    QList<QByteArray> news;
    for (const QVariant &u : o->result.value(kZKFOPluginNewURLs).toList())
        news << QOFileOp::pathOfUrl(u.toUrl());
    EXPECT_EQ(news, (QList<QByteArray>{dst + "/caf\xe9", dst + "/\xff\xfe.txt"}));
}

TEST(QOTaskProcessRunner, AConflictIsAskedHereAndAnsweredThere)
{
    TestDir t;
    t.file("src/x.txt", "new");
    t.file("dst/x.txt", "old");
    QOTaskProcessRunner runner(taskProcessHost());
    auto control = std::make_shared<QOOperationControl>();
    QList<QOQuestion> asked;
    control->setAskHandler([&](quint64 id, const QOQuestion &q) {
        asked << q;
        ZKPerform::onMainThread([control, id] { control->answer(id, {QOResponseReplace, false, {}}); });
    });
    const auto o = startRun(runner, copyParameters({t.abs("src/x.txt")}, t.abs("dst")), control);
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, QOQuestionKind::Conflict);
    EXPECT_TRUE(asked[0].allowed & QOResponseReplace);
    EXPECT_EQ(t.read("dst/x.txt"), "new");
}

TEST(QOTaskProcessRunner, CancelStopsTheTaskProcess)
{
    // The task is held open by a question nobody answers, so the cancel lands while it runs
    // however fast the copy would be.
    TestDir t;
    for (int i = 0; i < 300; ++i)
        t.file(QStringLiteral("src/f%1").arg(i), QByteArray(2048, 'x'));
    t.file("src/x.txt", "new");
    t.file("dst/x.txt", "old");
    QOTaskProcessRunner runner(taskProcessHost());
    auto control = std::make_shared<QOOperationControl>();
    std::atomic<bool> asked{false};
    control->setAskHandler([&](quint64, const QOQuestion &) { asked = true; });
    const auto o = startRun(runner, copyParameters({t.abs("src/x.txt"), t.abs("src")}, t.abs("dst")), control);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 30000));
    EXPECT_FALSE(o->done);
    control->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    EXPECT_TRUE(o->result.value(kKeyStoppedByUser).toBool());
    EXPECT_FALSE(o->result.value(kKeyPerformedWork).toBool());
    EXPECT_EQ(tree(t.abs("dst")), QStringList{QStringLiteral("x.txt")});
    EXPECT_EQ(t.read("dst/x.txt"), "old");
    EXPECT_EQ(tree(t.abs("src")).size(), 301);
}

TEST(QOTaskProcessRunner, AKilledTaskProcessFailsTheRunAndLeavesNoDebris)
{
    TestDir t;
    for (int i = 0; i < 4000; ++i)
        t.file(QStringLiteral("src/d%1/f%2").arg(i % 20).arg(i), QByteArray(4096, char('a' + i % 26)));
    t.dir("dst");
    const QStringList before = tree(t.abs("src"));
    ASSERT_TRUE(QTest::qWaitFor([] { return taskProcesses().isEmpty(); }, 30000));
    QOTaskProcessRunner runner(taskProcessHost());
    auto control = std::make_shared<QOOperationControl>();
    const auto o = startRun(runner, copyParameters({t.abs("src")}, t.abs("dst")), control);
    // killed while it writes into its hidden copy
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree(t.abs("dst")).isEmpty(); }, 30000));
    const QList<pid_t> running = taskProcesses();
    ASSERT_EQ(running.size(), 1);
    ::kill(running[0], SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    EXPECT_TRUE(o->result.contains(kKeyError));
    EXPECT_FALSE(o->result.value(kKeyPerformedWork).toBool());
    EXPECT_EQ(tree(t.abs("dst")), QStringList{});
    EXPECT_EQ(tree(t.abs("src")), before);
    EXPECT_EQ(t.read("src/d3/f3"), QByteArray(4096, 'd'));
}

TEST(QOTaskProcessRunner, ATaskProcessNeverLoadsQtGui)
{
    TestDir t;
    t.file("src/a", "a");
    t.dir("dst");
    ASSERT_TRUE(QTest::qWaitFor([] { return taskProcesses().isEmpty(); }, 30000));
    QOTaskProcessRunner runner(taskProcessHost());
    auto control = std::make_shared<QOOperationControl>();
    // a question holds the task process until the maps were read
    control->setAskHandler([](quint64, const QOQuestion &) {});
    t.file("dst/a", "b");
    const auto o = startRun(runner, copyParameters({t.abs("src/a")}, t.abs("dst")), control);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->isWaiting(); }, 30000));
    const QList<pid_t> running = taskProcesses();
    ASSERT_EQ(running.size(), 1);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(running[0]));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libOmbrixFileOperation"));   // the engines are there
    EXPECT_FALSE(mapped.contains("libQt6Gui"));
    EXPECT_FALSE(mapped.contains("libQt6Widgets"));
    control->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    EXPECT_EQ(t.read("dst/a"), "b");
}
