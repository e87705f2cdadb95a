// File operations in task processes: the work done there, mirrored onto the control, and what a
// task process that dies leaves behind (nothing but the sources).

#include "ManagerTestSupport.h"
#include "QOCopyManager.h"
#include "QOFileOpSupport.h"
#include "QOOperationManager.h"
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
    // Stays false until the runner's callback comes, so the tests poll it with qWaitFor and read
    // the result only afterwards.
    bool done = false;
    QVariantMap result;
};

// Starts one copy and returns at once with the outcome still open. The callback holds its own
// reference to the outcome, so a callback that comes after a failed ASSERT has left the test still
// writes to live memory.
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
    // Hidden entries have to be listed because a copy in progress writes under a hidden name, and
    // the tests that look for debris would otherwise miss it. System adds broken links and special
    // files. Folders count as entries too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so the list is sorted to make two listings comparable.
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
    // The run must not finish inside start(): the caller gets control back first and the callback
    // comes later, from the event loop that qWaitFor spins.
    EXPECT_FALSE(o->done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    EXPECT_FALSE(o->result.contains(kKeyError)) << o->result.value(kKeyError).toString().toStdString();
    EXPECT_TRUE(o->result.value(kKeyDone).toBool());
    EXPECT_TRUE(o->result.value(kKeyPerformedWork).toBool());
    // Only the top-level item is reported as new, not the files below it: copying src gives
    // dst/src and no entry for dst/src/sub/b.txt.
    EXPECT_EQ(paths(o->result.value(kZKFOPluginNewURLs)), QStringList{t.abs("dst/src")});
    EXPECT_EQ(t.read("dst/src/sub/b.txt"), "beta");
    // value(0) gives an empty string for an empty list, so a missing refresh URL fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(paths(o->result.value(kKeyRefreshURLs)).value(0), t.abs("dst"));
    // the counters came over from the task process
    EXPECT_TRUE(control->totalsKnown());
    // Without this check the next one would also pass for counters that never arrived, as 0 equals
    // 0.
    EXPECT_GT(control->totalItems.load(), 0);
    EXPECT_EQ(control->doneItems.load(), control->totalItems.load());
}

// Follows raw file name bytes out to the task process and back. A lone 0xe9 is an incomplete UTF-8
// sequence and 0xff and 0xfe never occur in UTF-8, so any conversion through text on the way would
// change the names and the stat calls would fail.
TEST(QOTaskProcessRunner, ANameThatIsNotUTF8KeepsItsBytesThroughATaskProcess)
{
    TestDir t;
    t.dir("dst");
    const QByteArray root = QFile::encodeName(t.path());
    // The file lies inside the folder and both are sources, so it is expected twice in the
    // destination: once within the copied folder and once on its own.
    const QByteArray folder = root + "/caf\xe9", file = folder + "/\xff\xfe.txt";
    // The entries are made with POSIX calls on byte strings, because a QString cannot be relied on
    // to carry these names unchanged.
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
    // The reported URLs are turned back into bytes before comparing, so a name altered in the
    // reply is noticed even when the copied files are right. The order must be that of the
    // sources.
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
    // The question arises in the task process but reaches the handler set on this side's control.
    // The posted answer captures its own control pointer and id, so it does not depend on the
    // handler's arguments still being alive.
    control->setAskHandler([&](quint64 id, const QOQuestion &q) {
        asked << q;
        ZKPerform::onMainThread([control, id] { control->answer(id, {QOResponseReplace, false, {}}); });
    });
    const auto o = startRun(runner, copyParameters({t.abs("src/x.txt")}, t.abs("dst")), control);
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    // An ASSERT, since the next lines index asked[0]. Exactly one entry also shows that the answer
    // settled the conflict and the question was not put again.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, QOQuestionKind::Conflict);
    // allowed is a set of bits, so Replace is tested with a mask; other answers may be offered
    // beside it.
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
    // x.txt is named before the folder and already exists in dst, which raises the question that
    // holds the run. The 300 files f0 to f299 give the copy work that would still lie ahead.
    const auto o = startRun(runner, copyParameters({t.abs("src/x.txt"), t.abs("src")}, t.abs("dst")), control);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 30000));
    // Shows that the run is really waiting; a cancel after the end would prove nothing.
    EXPECT_FALSE(o->done);
    control->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    EXPECT_TRUE(o->result.value(kKeyStoppedByUser).toBool());
    EXPECT_FALSE(o->result.value(kKeyPerformedWork).toBool());
    // The listing includes hidden entries, so this rules out both a partly copied src folder and a
    // leftover temporary next to x.txt.
    EXPECT_EQ(tree(t.abs("dst")), QStringList{QStringLiteral("x.txt")});
    EXPECT_EQ(t.read("dst/x.txt"), "old");
    // The 300 numbered files plus x.txt: the cancelled copy took nothing from the source.
    EXPECT_EQ(tree(t.abs("src")).size(), 301);
}

TEST(QOTaskProcessRunner, AKilledTaskProcessFailsTheRunAndLeavesNoDebris)
{
    TestDir t;
    // 4000 files of 4096 bytes over 20 folders, about 16 MB, so that the copy lasts long enough to
    // be caught in the middle. File i lies in d(i % 20) and is filled with the letter at i % 26: i
    // = 3 gives src/d3/f3 full of "d", which is read back at the end.
    for (int i = 0; i < 4000; ++i)
        t.file(QStringLiteral("src/d%1/f%2").arg(i % 20).arg(i), QByteArray(4096, char('a' + i % 26)));
    t.dir("dst");
    const QStringList before = tree(t.abs("src"));
    // Launchers of earlier tests linger after their work. They have to be gone first, or the list
    // taken later could hold more than one process and the wrong one might be killed.
    ASSERT_TRUE(QTest::qWaitFor([] { return taskProcesses().isEmpty(); }, 30000));
    QOTaskProcessRunner runner(taskProcessHost());
    auto control = std::make_shared<QOOperationControl>();
    const auto o = startRun(runner, copyParameters({t.abs("src")}, t.abs("dst")), control);
    // killed while it writes into its hidden copy
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree(t.abs("dst")).isEmpty(); }, 30000));
    const QList<pid_t> running = taskProcesses();
    // The kill goes to running[0], so there must be exactly one candidate. An empty list ends the
    // test here instead of being indexed.
    ASSERT_EQ(running.size(), 1);
    ::kill(running[0], SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    EXPECT_TRUE(o->result.contains(kKeyError));
    EXPECT_FALSE(o->result.value(kKeyPerformedWork).toBool());
    // Whatever the dead process had written is gone by the time the callback reports the failure:
    // the test looks once and does not wait for a later cleanup.
    EXPECT_EQ(tree(t.abs("dst")), QStringList{});
    EXPECT_EQ(tree(t.abs("src")), before);
    EXPECT_EQ(t.read("src/d3/f3"), QByteArray(4096, 'd'));
}

// A task process killed while its copy waits on a question (so the kill lands in the middle of
// the run however fast the copy is): the token fails, and the operation stays in the list as
// failed, its question the cause with only Continue, until the person has seen it. Nothing the
// copy had not finished is touched.
TEST(QOTaskProcessRunner, AKilledTaskProcessLeavesItsFailureToBeSeen)
{
    TestDir t;
    t.file("src/a.txt", "new a");
    t.file("src/x.txt", "new x");
    t.file("dst/x.txt", "old");
    ASSERT_TRUE(QTest::qWaitFor([] { return taskProcesses().isEmpty(); }, 30000));
    // Installs the runner for the whole test process, so the copy manager's operations go through
    // it too; the last line of the test takes it out again.
    const auto runner = installTaskProcessRunner();
    QOOperationManager &manager = QOOperationManager::sharedManager();
    const ZKActionTokenPtr token = ZKActionToken::kopy();
    // The waiter is made before the copy starts, so the token's final notification cannot come
    // before somebody listens.
    TokenWaiter waiter(token);
    QOCopyManager::sharedManager().kopyWithActionToken(token, true, {U(t.abs("src/a.txt")), U(t.abs("src/x.txt"))},
                                                       U(t.abs("dst")), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.hasAlert(); }, 30000));   // "x.txt" is in the way
    EXPECT_EQ(manager.runningCount(), 1);
    const QList<pid_t> running = taskProcesses();
    ASSERT_EQ(running.size(), 1);
    ::kill(running[0], SIGKILL);
    // The token fails as soon as the process is dead, without waiting for the person to dismiss
    // the alert. SIGKILL is signal 9 on Linux, which is the number the error text has to name.
    EXPECT_EQ(waiter.wait(), kActionTokenFailedNotificationName);
    EXPECT_TRUE(waiter.result().value(kKeyError).toString().contains(QStringLiteral("signal 9")));

    ASSERT_EQ(manager.operations().size(), 1);
    // A copy of the entry rather than a reference into the list, so its id and question can still
    // be used while the manager changes its own.
    const QOOperationManager::Operation op = manager.operations().first();
    EXPECT_TRUE(op.failed);
    ASSERT_TRUE(op.question);
    EXPECT_EQ(op.question->kind, QOQuestionKind::Error);
    // Compared for equality and not with a mask: no other answer may be offered, as there is no
    // process left to carry one out.
    EXPECT_EQ(op.question->allowed, int(QOResponseContinue));
    EXPECT_TRUE(op.question->text.contains(QStringLiteral("signal 9"))) << op.question->text.toStdString();
    EXPECT_TRUE(manager.hasAlert());
    EXPECT_EQ(manager.runningCount(), 0);   // nothing runs any more: quitting is not held up
    QTest::qWait(100);                       // a late question of the dead process changes nothing
    EXPECT_EQ(manager.operations().first().question->kind, QOQuestionKind::Error);
    // Answering the failure is what removes the operation; until then it stays listed although
    // nothing runs.
    manager.respond(op.operationID, {QOResponseContinue, false, {}});
    EXPECT_TRUE(manager.operations().isEmpty());

    EXPECT_EQ(t.read("dst/x.txt"), "old");
    EXPECT_EQ(t.read("src/x.txt"), "new x");
    EXPECT_EQ(t.read("src/a.txt"), "new a");
    QStringList left = tree(t.abs("dst"));
    // a.txt had no conflict and may or may not have been finished before the kill, so both
    // outcomes are accepted. Anything else beside x.txt, such as a temporary, fails the next
    // check.
    left.removeAll(QStringLiteral("a.txt"));
    EXPECT_EQ(left, QStringList{QStringLiteral("x.txt")});
    QOFileOperationRuns::setRunner(nullptr);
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
    // An existing dst/a makes the copy stop at a conflict, and the empty handler leaves that
    // question open, so the process stays alive while its maps are read.
    t.file("dst/a", "b");
    const auto o = startRun(runner, copyParameters({t.abs("src/a")}, t.abs("dst")), control);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->isWaiting(); }, 30000));
    const QList<pid_t> running = taskProcesses();
    ASSERT_EQ(running.size(), 1);
    // The kernel lists every file mapped into the process here, so libraries loaded indirectly or
    // at run time show up as well.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(running[0]));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // This check gives the two below their worth: maps read from the wrong process, or before the
    // plug-in was loaded, would lack the GUI libraries too.
    EXPECT_TRUE(mapped.contains("libOmbrixFileOperation"));   // the engines are there
    EXPECT_FALSE(mapped.contains("libQt6Gui"));
    EXPECT_FALSE(mapped.contains("libQt6Widgets"));
    control->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return o->done; }, 30000));
    // Cancelling the open question leaves the existing file as it was.
    EXPECT_EQ(t.read("dst/a"), "b");
}
