// The managers end to end: a call on the main thread, the work on workers, the results in the
// token, the notification on the main thread; decisions through the operation manager.

#include "ManagerTestSupport.h"
#include "QOCompressManager.h"
#include "QOCopyManager.h"
#include "QODeleteManager.h"
#include "QOFileOperationRuns.h"
#include "QOOperationManager.h"
#include "QOSyncManager.h"
#include "QOTrash.h"
#include "QOTrashManager.h"
#include "ZKFileWatcher.h"
#include "ZKPerform.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QScopeGuard>
#include <atomic>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// Copies two files into one folder and reads back what the run leaves in its token: the copy flag,
// the sources, the new paths and the folder to refresh. Both URL lists are expected in the order
// the sources were passed, one.txt before two.txt, so an original and its copy stand at the same
// index.
TEST(QOCopyManager, CopiesAndReportsThroughTheToken)
{
    TestDir t;
    t.file("a/one.txt", "1");
    t.file("a/two.txt", "2");
    t.dir("b");
    // Made before the copy starts, so that an end posted too early would be counted and fail the
    // check right after the call.
    TokenWaiter w(ZKActionToken::kopy());
    QOCopyManager::sharedManager().kopyWithActionToken(w.token(), true, {U(t.abs("a/one.txt")), U(t.abs("a/two.txt"))},
                                                       U(t.abs("b")), false);
    EXPECT_EQ(w.count(), 0);   // returns at once; the end comes later
    // Asserted, because without the success notification there is no result worth reading below.
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    const QVariantMap r = w.result();
    EXPECT_TRUE(r[kZKFOPluginCopy].toBool());
    EXPECT_EQ(paths(r[kZKFOPluginOriginalURLs]), (QStringList{t.abs("a/one.txt"), t.abs("a/two.txt")}));
    EXPECT_EQ(paths(r[kZKFOPluginNewURLs]), (QStringList{t.abs("b/one.txt"), t.abs("b/two.txt")}));
    EXPECT_TRUE(r[kKeyDone].toBool());
    EXPECT_TRUE(r[kKeyPerformedWork].toBool());
    // value(0) gives an empty string for an empty list, so a missing refresh URL fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(paths(r[kKeyRefreshURLs]).value(0), t.abs("b"));
    EXPECT_EQ(t.read("b/two.txt"), "2");
    // By the time the notification arrives the run must have left the operation list; the manager
    // is shared by the process, so a leftover would be seen by later tests too.
    EXPECT_TRUE(QOOperationManager::sharedManager().operations().isEmpty());
}

// Source and destination are the same folder, so the copy's natural name is taken by the original
// itself. The copy gets a number before the extension: "doc.txt" is taken, so it becomes "doc
// 2.txt".
TEST(QOCopyManager, PastingIntoTheSameFolderNeverOverwritesTheOriginal)
{
    TestDir t;
    t.file("a/doc.txt", "original");
    TokenWaiter w(ZKActionToken::paste(false));
    QOCopyManager::sharedManager().kopyWithActionToken(w.token(), true, {U(t.abs("a/doc.txt"))}, U(t.abs("a")), false);
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    EXPECT_EQ(paths(w.result()[kZKFOPluginNewURLs]), QStringList{t.abs("a/doc 2.txt")});
    EXPECT_EQ(t.read("a/doc.txt"), "original");
}

// Uses the overload with one destination and one new name for each source, paired by position: s/x
// goes to d1 as x1, s/y to d2 as y1. The token gathers two result dictionaries, yet listeners hear
// of a single end.
TEST(QOCopyManager, SeveralFoldersAreOneActionWithOneNotification)
{
    TestDir t;
    t.file("s/x", "x");
    t.file("s/y", "y");
    t.dir("d1");
    t.dir("d2");
    TokenWaiter w(ZKActionToken::duplicate());
    QOCopyManager::sharedManager().kopyWithActionToken(w.token(), true, {U(t.abs("s/x")), U(t.abs("s/y"))},
                                                       {U(t.abs("d1")), U(t.abs("d2"))}, {QStringLiteral("x1"), QStringLiteral("y1")},
                                                       true, false);
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    // Gives the event loop one more turn, so that a second notification still in the queue would
    // arrive before the count is read.
    QTest::qWait(0);
    EXPECT_EQ(w.count(), 1);
    ASSERT_EQ(w.token()->resultDictionaries()->size(), 2);
    EXPECT_EQ(t.read("d1/x1"), "x");
    EXPECT_EQ(t.read("d2/y1"), "y");
}

// The run meets the taken name b/n.txt, asks through the operation manager and goes on only when
// respond() brings an answer. "Keep both" leaves the old file alone and gives the new one a
// number, "n 2.txt". The end is not posted while the question is open.
TEST(QOCopyManager, ANameConflictWaitsForTheDecision)
{
    TestDir t;
    t.file("a/n.txt", "new");
    t.file("b/n.txt", "old");
    QOOperationManager &om = QOOperationManager::sharedManager();
    // The callbacks write to these locals by reference, so each variable is declared before its
    // observation and destroyed after it.
    QList<QVariantMap> counts;
    ZKObservation items = ZKNotificationCenter::defaultCenter().addObserver(kQOOperationManagerItemsChanged, nullptr,
                                                                            [&](const ZKNotification &n) { counts << n.userInfo; });
    // 0 means that no question has come yet; the wait below ends when the callback stores the ID
    // of the asking operation.
    quint64 asking = 0;
    ZKObservation response = ZKNotificationCenter::defaultCenter().addObserver(
        kQOOperationManagerResponse, nullptr, [&](const ZKNotification &n) { asking = n.userInfo.value(QStringLiteral("operationID")).toULongLong(); });
    TokenWaiter w(ZKActionToken::move());
    QOCopyManager::sharedManager().kopyWithActionToken(w.token(), false, {U(t.abs("a/n.txt"))}, U(t.abs("b")), false);
    // qWaitFor() runs the event loop, which the main thread needs to receive the question. It is
    // asserted because the calls below use the ID.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking != 0; }, 30000));
    EXPECT_TRUE(om.hasAlert());
    // Asserted against null before the next line follows the pointer to the question.
    ASSERT_NE(om.operation(asking), nullptr);
    EXPECT_EQ(om.operation(asking)->question->kind, QOQuestionKind::Conflict);
    EXPECT_NE(om.firstProgress(), 0);   // running
    EXPECT_EQ(w.count(), 0);
    om.respond(asking, QOAnswer{QOResponseKeepBoth, false, {}});
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    EXPECT_FALSE(om.hasAlert());
    EXPECT_EQ(om.firstProgress(), 0);
    EXPECT_EQ(t.read("b/n.txt"), "old");
    EXPECT_EQ(t.read("b/n 2.txt"), "new");
    // Exactly two changes are expected: the operation enters the list (0 to 1) and leaves it (new
    // count 0). Asking the question and answering it must not post a change of their own. The size
    // is asserted before the list is indexed.
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0][QStringLiteral("oldCount")].toULongLong(), 0u);
    EXPECT_EQ(counts[0][QStringLiteral("newCount")].toULongLong(), 1u);
    EXPECT_EQ(counts[1][QStringLiteral("newCount")].toULongLong(), 0u);
}

// The last argument is true here, unlike in the other copies. The refusal arrives like any other
// end, as a failure notification of the token, and the kKeyAuthorizationFailed entry lets a
// listener tell it from a failed copy.
TEST(QOCopyManager, RunsAsRootAreRefusedAsAFailure)
{
    TestDir t;
    t.file("a", "a");
    TokenWaiter w(ZKActionToken::kopy());
    QOCopyManager::sharedManager().kopyWithActionToken(w.token(), true, {U(t.abs("a"))}, U(t.path()), true);
    ASSERT_EQ(w.wait(), kActionTokenFailedNotificationName);
    EXPECT_TRUE(w.result()[kKeyAuthorizationFailed].toBool());
}

TEST(QOCopyManager, TheRunnerIsOneNarrowInterface)
{
    // Another runner in its place (as the task plug-ins' runner will be) gets the plug-in's
    // parameters and nothing else changes.
    class Recording : public QOOperationRunner {
    public:
        QString task;
        QVariantMap parameters;
        // Does no file work: it keeps its arguments and reports a finished run. The callback is
        // captured by value, so it stays valid after start() has returned. Work performed and not
        // stopped is what the token judges a success.
        void start(quint64, const QString &t, const QVariantMap &p, std::shared_ptr<QOOperationControl>, Finished done) override
        {
            task = t;
            parameters = p;
            ZKPerform::onMainThread([done] { done({{QStringLiteral("key_performedWork"), true}, {QStringLiteral("key_stoppedByUser"), false}}); });
        }
    };
    auto rec = std::make_shared<Recording>();
    // Holding the shared pointer keeps the replaced runner alive while the recording one stands in
    // its place.
    const std::shared_ptr<QOOperationRunner> running = QOFileOperationRuns::currentRunner();
    QOFileOperationRuns::setRunner(rec);
    TokenWaiter w(ZKActionToken::move());
    // Neither path has to exist, since the recording runner opens nothing.
    QOCopyManager::sharedManager().kopyWithActionToken(w.token(), false, {U(QStringLiteral("/x/a"))}, U(QStringLiteral("/y")), false);
    EXPECT_EQ(w.wait(), kActionTokenNotificationName);
    // The runner of the executable's other tests (a task-process one in one of them) comes back.
    QOFileOperationRuns::setRunner(running);
    // The token is a move's and the copy flag is false, yet the task is the copy task.
    EXPECT_EQ(rec->task, kQOTaskCopy);
    EXPECT_EQ(rec->parameters[kKeyCommandID].toInt(), 0);
    EXPECT_EQ(paths(rec->parameters[kKeyFileURLs]), QStringList{QStringLiteral("/x/a")});
    EXPECT_EQ(rec->parameters[kKeyDestURL].toUrl().toLocalFile(), QStringLiteral("/y"));
}

// The home trash is shared with other tests, so the expected values are relative to the count
// found at the start: before, before + 3, then before again. Nothing here goes through the
// manager; the files are written and removed directly, and its count has to follow the disk.
TEST(QOTrashManager, TheCountFollowsWhatOtherProgramsTrashAndEmpty)
{
    QOTrashManager &tm = QOTrashManager::sharedManager();
    tm.setMountPointsForTesting({});   // the home trash alone
    // The info and files folders must exist before they are counted and written to; 0 means that
    // they do.
    ASSERT_EQ(QOTrash::makeHomeTrash(), 0);
    const QByteArray home = QOTrash::homeTrash();
    const qsizetype before = QOTrash::countItems({home});
    // Waits until the manager agrees with a direct count of the disk. The observer is added only
    // afterwards, so that posts does not count a change from before the test's own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tm.trashItemCount() == before; }, 10000));
    int posts = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kQOTrashStatusChanged, nullptr,
                                                                        [&](const ZKNotification &) { ++posts; });

    // Another program trashes three items as the trash's peers do: the record, then the item.
    TestDir t;
    QStringList names;
    for (const char *name : {"x1", "x2", "x3"}) {
        const QString n = QStringLiteral("other-") + QLatin1String(name);
        names << n;
        // An item and its record are tied by name: files/other-x1 belongs to
        // info/other-x1.trashinfo.
        QFile info(QFile::decodeName(home) + QStringLiteral("/info/") + n + QStringLiteral(".trashinfo"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(QOTrash::infoText(QFile::encodeName(t.abs(n)), QDateTime::currentDateTime()));
        info.close();
        // Opening for writing is enough to create the item; it stays empty.
        QFile item(QFile::decodeName(home) + QStringLiteral("/files/") + n);
        ASSERT_TRUE(item.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return tm.trashItemCount() == before + 3; }, 10000)) << tm.trashItemCount();
    EXPECT_FALSE(tm.isTrashEmpty());
    // At least one and not exactly three, because changes that come close together may be told in
    // one post.
    EXPECT_GE(posts, 1);

    // And empties it.
    for (const QString &n : std::as_const(names)) {
        // The item goes before its record, the reverse of trashing, so that an item never lies in
        // the trash without a record.
        QFile::remove(QFile::decodeName(home) + QStringLiteral("/files/") + n);
        QFile::remove(QFile::decodeName(home) + QStringLiteral("/info/") + n + QStringLiteral(".trashinfo"));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return tm.trashItemCount() == before; }, 10000)) << tm.trashItemCount();

    // A trash whose info folder goes away and comes back is still followed.
    if (before == 0) {
        // Done only when the trash was empty at the start: removing the info folder would drop the
        // records of items that were already there, and the counts 1 and 0 below assume none.
        ASSERT_TRUE(QDir(QFile::decodeName(home) + QStringLiteral("/info")).removeRecursively());
        // This is a new directory under the old path. An inotify watch belongs to the directory it
        // was made for, not to the path, so the manager has to get a new watch to see the record
        // written next.
        ASSERT_EQ(QOTrash::makeHomeTrash(), 0);
        // A record alone, without text and without an item in the files folder, already counts as
        // one.
        QFile info(QFile::decodeName(home) + QStringLiteral("/info/back.trashinfo"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return tm.trashItemCount() == 1; }, 10000)) << tm.trashItemCount();
        QFile::remove(info.fileName());
        EXPECT_TRUE(QTest::qWaitFor([&] { return tm.trashItemCount() == 0; }, 10000)) << tm.trashItemCount();
    }
}

// Another program empties the trash by making its info folder again, and the folder goes once
// more while the watch of the new one is being made (it comes back with an item right after): the
// count still follows it.
TEST(QOTrashManager, TheCountFollowsAnInfoFolderThatWentWhileItsWatchWasMade)
{
    QOTrashManager &tm = QOTrashManager::sharedManager();
    tm.setMountPointsForTesting({});
    ASSERT_EQ(QOTrash::makeHomeTrash(), 0);
    const QByteArray info = QOTrash::homeTrash() + "/info";
    ZKFileWatcher &watcher = ZKFileWatcher::sharedInstance();
    // The race needs a known start: an empty trash, so that the count can become exactly 1, and a
    // kernel watch in place, so that the removal below is noticed and a new watch is asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tm.trashItemCount() == 0 && watcher.hasKernelWatch(info); }, 10000));

    // Counts the calls for the info folder. It is atomic because the hook may run on another
    // thread than the check at the end.
    std::atomic<int> raced{0};
    ZKFileWatcher::setAddWatchForTesting([&raced, info](int fd, const char *path, uint32_t mask) {
        // The path is compared first, so watches of other folders do not use up the race. The
        // first call for the info folder reads 0 and goes on to play it; later calls read 1 or
        // more and get the plain inotify_add_watch().
        if (info != path || raced.fetch_add(1) > 0)
            return ::inotify_add_watch(fd, path, mask);
        ::rmdir(info.constData());
        // The folder has just been removed, which rmdir() can do because it is empty, so this call
        // finds no such path and gives -1.
        const int wd = ::inotify_add_watch(fd, path, mask);
        // The folder is back with a record in it before the caller sees the failed watch. No
        // kernel event can tell of that record, so the watcher has to find the folder in another
        // way.
        if (::mkdir(info.constData(), 0700) == 0) {
            QFile item(QFile::decodeName(info + "/back.trashinfo"));
            (void)item.open(QIODevice::WriteOnly);
        }
        return wd;
    });
    // Takes the hook away on every way out, a failed assertion included. The hook refers to the
    // local counter and must not outlive it.
    const auto restore = qScopeGuard([] { ZKFileWatcher::setAddWatchForTesting(nullptr); });
    // Removing and remaking the folder makes the watcher ask for a new watch, which is what calls
    // the hook.
    ASSERT_TRUE(QDir(QFile::decodeName(info)).removeRecursively());
    ASSERT_EQ(QOTrash::makeHomeTrash(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tm.trashItemCount() == 1; }, 10000)) << tm.trashItemCount();
    // The record counted above is made by the hook, so this mainly tells, when the count stays 0,
    // whether the hook was reached at all.
    EXPECT_GE(raced.load(), 1);
}

// One file goes through three steps: trashed, a put-back that is cancelled at a conflict, and a
// put-back that works. The second step must leave the trashed item in place or the third has
// nothing to restore. The contents "g" and "newer, in the way" tell the two files apart.
TEST(QOTrashManager, TrashesAndPutsBack)
{
    TestDir t;
    t.file("d/gone.txt", "g");
    QOTrashManager &tm = QOTrashManager::sharedManager();
    TokenWaiter w(ZKActionToken::moveToTrash());
    tm.trashURL(U(t.abs("d/gone.txt")), w.token());
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    const QVariantMap r = w.result();
    EXPECT_FALSE(r[kZKFOPluginCopy].toBool());
    EXPECT_EQ(paths(r[kZKFOPluginOriginalURLs]), QStringList{t.abs("d/gone.txt")});
    // The place in the trash is read from the result and not built from the name, as the trash may
    // have to choose another name for a second gone.txt.
    const QStringList trashed = paths(r[kZKFOPluginNewURLs]);
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_TRUE(QFile::exists(trashed[0]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tm.isTrashEmpty(); }, 30000));

    // A new file at the original path forces the question when the item is put back.
    t.file("d/gone.txt", "newer, in the way");
    TokenWaiter back(ZKActionToken::token(0, QString(), 0));
    QList<QString> canceled;
    ZKObservation c = ZKNotificationCenter::defaultCenter().addObserver(kQOTrashActionCanceled, nullptr,
                                                                        [&](const ZKNotification &n) { canceled << n.name; });
    quint64 asking = 0;
    ZKObservation response = ZKNotificationCenter::defaultCenter().addObserver(
        kQOOperationManagerResponse, nullptr, [&](const ZKNotification &n) { asking = n.userInfo.value(QStringLiteral("operationID")).toULongLong(); });
    tm.putBackURLs({U(trashed[0])}, back.token());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asking != 0; }, 30000));
    // Cancelling ends the asking run without an answer: the token fails, kQOTrashActionCanceled is
    // posted once, and both the file in the way and the trashed item stay as they were.
    QOOperationManager::sharedManager().cancel(asking);   // the person stops instead of deciding
    ASSERT_EQ(back.wait(), kActionTokenFailedNotificationName);
    EXPECT_EQ(canceled.size(), 1);
    EXPECT_EQ(t.read("d/gone.txt"), "newer, in the way");
    EXPECT_TRUE(QFile::exists(trashed[0]));

    // With the path free again the same item can go back without a question. A new token is used,
    // as the first one already holds the result of the stopped run.
    QFile::remove(t.abs("d/gone.txt"));
    TokenWaiter again(ZKActionToken::token(0, QString(), 0));
    tm.putBackURLs({U(trashed[0])}, again.token());
    ASSERT_EQ(again.wait(), kActionTokenNotificationName);
    EXPECT_EQ(paths(again.result()[kZKFOPluginNewURLs]), QStringList{t.abs("d/gone.txt")});
    EXPECT_EQ(t.read("d/gone.txt"), "g");
}

// x is a folder with contents, so the delete has to go down to z first. The result names only the
// item that was asked for, not what was inside it.
TEST(QODeleteManager, DeletesForGood)
{
    TestDir t;
    t.file("x/y/z", "z");
    TokenWaiter w(ZKActionToken::delete_());
    QODeleteManager::sharedManager().deleteWithActionToken(w.token(), {D(t.abs("x"))}, 0, false);
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    EXPECT_FALSE(t.exists("x"));
    // Looks at the whole trash and not just for x, so it relies on the earlier tests having left
    // nothing there.
    EXPECT_TRUE(QOTrash().list().empty());   // removed, not trashed
    EXPECT_EQ(paths(w.result()[kKeyResultURLs]), QStringList{t.abs("x")});
}

// Packs a file, unpacks it elsewhere and compares the text. With an empty destination URL the
// archive lands beside its source, and its suffix is added to the whole name: report.txt gives
// report.txt.tgz.
TEST(QOCompressManager, CompressesAndExpands)
{
    TestDir t;
    t.file("w/report.txt", "report");
    TokenWaiter c(ZKActionToken::compress());
    QOCompressManager::sharedManager().compressWithActionToken(c.token(), {U(t.abs("w/report.txt"))}, QUrl(), 6, false);
    ASSERT_EQ(c.wait(), kActionTokenNotificationName);
    const QStringList archives = paths(c.result()[kKeyResultURLs]);
    EXPECT_EQ(archives, QStringList{t.abs("w/report.txt.tgz")});
    // value(0) and not [0], because the check above does not end the test when the list is empty.
    EXPECT_TRUE(QOCompressManager::isExpandableFile(D(archives.value(0))));
    t.dir("out");
    TokenWaiter x(ZKActionToken::expand());
    QOCompressManager::sharedManager().expandWithActionToken(x.token(), {U(archives.value(0))}, {U(t.abs("out"))});
    ASSERT_EQ(x.wait(), kActionTokenNotificationName);
    EXPECT_EQ(paths(x.result()[kKeyResultURLs]), QStringList{t.abs("out/report.txt")});
    EXPECT_EQ(t.read("out/report.txt"), "report");
    // The same call with 256 in place of 6 has to end in a failure. Narrowed to an unsigned byte
    // before the check, 256 would turn into 0.
    TokenWaiter bad(ZKActionToken::compress());
    QOCompressManager::sharedManager().compressWithActionToken(bad.token(), {U(t.abs("w/report.txt"))}, QUrl(), 256, false);
    EXPECT_EQ(bad.wait(), kActionTokenFailedNotificationName);
}

// Sources and target folders are paired by position: doc.txt and dir both go into R. The next list
// names what to delete. R/doc.txt is replaced and R/old.txt deleted, so both land in the trash;
// dir has no counterpart in R and adds nothing there.
TEST(QOSyncManager, SynchronisesAndTrashesWhatItReplacesOrDeletes)
{
    // The check further down compares the full list of trashed items, so anything left by other
    // tests has to go first.
    QOTrash().empty([] { return true; });
    TestDir t;
    t.file("L/doc.txt", "left");
    t.file("L/dir/in.txt", "in");
    t.file("R/doc.txt", "right");
    t.file("R/old.txt", "old");
    TokenWaiter w(ZKActionToken::kopy());
    QOSyncManager::sharedManager().syncURL(U(t.abs("L")), U(t.abs("R")), {U(t.abs("L/doc.txt")), U(t.abs("L/dir"))},
                                           {U(t.abs("R")), U(t.abs("R"))}, {U(t.abs("R/old.txt"))}, {}, false, w.token());
    EXPECT_EQ(w.count(), 0);   // returns at once
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    EXPECT_TRUE(w.result()[kKeyPerformedWork].toBool());
    EXPECT_EQ(t.read("R/doc.txt"), "left");
    EXPECT_EQ(t.read("R/dir/in.txt"), "in");
    EXPECT_FALSE(t.exists("R/old.txt"));
    QStringList originals;
    for (const QOTrashItem &i : QOTrash().list())
        originals << QFile::decodeName(i.originalPath);
    // Sorted so that the comparison does not depend on the order in which the trash lists its
    // items.
    originals.sort();
    EXPECT_EQ(originals, (QStringList{t.abs("R/doc.txt"), t.abs("R/old.txt")}));
    EXPECT_TRUE(QOOperationManager::sharedManager().operations().isEmpty());

    // Here L/dir is both the source and the folder it should go into, which must end as a failure.
    TokenWaiter bad(ZKActionToken::kopy());
    QOSyncManager::sharedManager().syncURL(U(t.abs("L")), U(t.abs("R")), {U(t.abs("L/dir"))}, {U(t.abs("L/dir"))}, {}, {},
                                           false, bad.token());
    EXPECT_EQ(bad.wait(), kActionTokenFailedNotificationName);
}

// Runs four managers with six stored values each, 24 runs in all. The runner only keeps the
// control it is given; after each run the test asks that control one error question and one
// password question and counts how often the handler is called.
TEST(QOFileOperationRuns, ItemErrorsGetTheStandingAnswerWithoutAQuestion)
{
    // The answer the person chose for item errors reaches the run's control and the engine's
    // parameters; names and passwords are still asked; any other stored value asks about errors.
    class Recording : public QOOperationRunner {
    public:
        QVariantMap parameters;
        std::shared_ptr<QOOperationControl> control;
        void start(quint64, const QString &, const QVariantMap &p, std::shared_ptr<QOOperationControl> c, Finished done) override
        {
            parameters = p;
            // Kept past the end of the run, so that the test can put questions to the control
            // after the token has been posted.
            control = std::move(c);
            ZKPerform::onMainThread([done] { done({{QStringLiteral("key_performedWork"), true}}); });
        }
    };
    // Only the numbers 1 and 2 count as a choice. The text "2" shows that a value of another type
    // is not converted, and 7 that an unknown number does not fall back to one of the two answers.
    const struct {
        const char *name;
        QVariant stored;
        QOResponse expected;   // none: the person is asked
    } cases[] = {
        {"skip the item", qint64(1), QOResponseSkip},
        {"stop the operation", qint64(2), QOResponseAbort},
        {"no choice", qint64(0), QOResponseNone},
        {"an unknown number", qint64(7), QOResponseNone},
        {"text", QStringLiteral("2"), QOResponseNone},
        {"absent", QVariant(), QOResponseNone},
    };
    const struct {
        const char *name;
        std::function<void(const ZKActionTokenPtr &)> start;
    } managers[] = {
        {"copy", [](const ZKActionTokenPtr &token) {
             QOCopyManager::sharedManager().kopyWithActionToken(token, true, {U(QStringLiteral("/x/a"))}, U(QStringLiteral("/y")), false);
         }},
        {"move", [](const ZKActionTokenPtr &token) {
             QOCopyManager::sharedManager().kopyWithActionToken(token, false, {U(QStringLiteral("/x/a"))}, U(QStringLiteral("/y")), false);
         }},
        {"delete", [](const ZKActionTokenPtr &token) {
             QODeleteManager::sharedManager().deleteWithActionToken(token, {D(QStringLiteral("/x/a"))}, 0, false);
         }},
        {"sync", [](const ZKActionTokenPtr &token) {
             QOSyncManager::sharedManager().syncURL(U(QStringLiteral("/x")), U(QStringLiteral("/y")), {U(QStringLiteral("/x/a"))},
                                                    {U(QStringLiteral("/y"))}, {}, {}, false, token);
         }},
    };
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const std::shared_ptr<QOOperationRunner> running = QOFileOperationRuns::currentRunner();
    // Both the runner and the stored answer are shared by the process. The guard puts them back
    // even when the assertion in the loop returns early; a leftover answer would silence error
    // questions in later tests.
    const auto restore = qScopeGuard([&] {
        QOFileOperationRuns::setRunner(running);
        defaults.removeObjectForKey(QStringLiteral("ZKFileOpErrorAutoResponseType"));
    });
    for (const auto &manager : managers)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(manager.name) + ": " + c.name);
            defaults.setObject(QStringLiteral("ZKFileOpErrorAutoResponseType"), c.stored);
            // A new recorder for each run, so a control that is not null shows that this manager
            // reached the runner, and not an earlier one.
            auto rec = std::make_shared<Recording>();
            QOFileOperationRuns::setRunner(rec);
            TokenWaiter w(ZKActionToken::kopy());
            manager.start(w.token());
            w.wait();
            ASSERT_NE(rec->control, nullptr);
            if (c.expected == QOResponseNone)
                EXPECT_FALSE(rec->parameters.contains(kZKFOPluginErrorsAutoResponse));
            else
                EXPECT_EQ(rec->parameters.value(kZKFOPluginErrorsAutoResponse).toInt(), int(c.expected));

            int asked = 0;
            QOOperationControl *control = rec->control.get();
            // The handler answers at once with Retry. It captures a plain pointer, as a shared one
            // kept inside the control would make the control own itself; rec keeps the control
            // alive during the calls.
            control->setAskHandler([&asked, control](quint64 id, const QOQuestion &) {
                ++asked;
                control->answer(id, QOAnswer{QOResponseRetry, false, {}});
            });
            // All three answers are allowed. Retry is neither of the standing answers, so the
            // response tells who gave it: Skip or Abort comes from the stored choice, Retry from
            // the handler.
            const QOAnswer error = control->ask({QOQuestionKind::Error, QStringLiteral("/x/a"), {}, EACCES, {},
                                                 QOResponseRetry | QOResponseSkip | QOResponseAbort});
            if (c.expected == QOResponseNone) {
                EXPECT_EQ(asked, 1);
                EXPECT_EQ(error.response, QOResponseRetry);
            } else {
                EXPECT_EQ(asked, 0);
                EXPECT_EQ(error.response, c.expected);
            }
            // Reset so that the password question is counted alone. It must reach the handler for
            // every stored value, Skip and Abort included.
            asked = 0;
            control->ask({QOQuestionKind::Password, QStringLiteral("/x/a"), {}, 0, {}, QOResponseContinue | QOResponseAbort});
            EXPECT_EQ(asked, 1) << "a password is still asked";
        }
}
