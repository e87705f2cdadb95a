// The copy engine when the file system fails under it. Each fault comes through the engine's own
// I/O seam; every test checks that no data is lost: the source is whole, no partial target or
// temporary file is left, and the failure is reported, never success.

#include "EngineTestSupport.h"
#include "FaultIO.h"
#include "Unprivileged.h"

#include <QDir>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QByteArray kBig(1 << 20, 'q');   // 1 MiB: many 64 KiB pieces

// The source tree and empty target folder that most tests here start from. The big file sits
// between small ones, so a failure in it strikes a tree that also has files without trouble.
struct Tree {
    TestDir t;
    Tree()
    {
        t.file("src/keep.txt", "keep");
        t.file("src/big.bin", kBig);
        t.file("src/sub/last.txt", "last");
        t.dir("dst");
    }
    void expectSourceWhole()
    {
        EXPECT_EQ(t.read("src/keep.txt"), "keep");
        EXPECT_EQ(t.read("src/big.bin"), kBig);
        EXPECT_EQ(t.read("src/sub/last.txt"), "last");
    }
};

// Fails the data of big.bin after `after` bytes with `err`, in both the copy_file_range and the
// read/write paths; `onRead` picks the reading side.
std::shared_ptr<FaultIO> failingData(int err, long long after, bool onRead, bool noRange)
{
    // With after = 300000 and pieces of 65536 bytes, four pieces pass (262144) and the fifth is
    // refused, because 327680 would be over the limit. A refused piece is not counted, so trying
    // it again fails again.
    auto io = std::make_shared<FaultIO>();
    io->noCopyFileRange = noRange;
    // On a file system that can clone, the file would be copied in one step and the hooks below
    // would not be reached.
    io->onClone = [] { return -EOPNOTSUPP; };
    // Copying a std::function copies its captures; the shared pointer keeps one count for all
    // copies of the hook.
    auto seen = std::make_shared<std::atomic<long long>>(0);
    auto hook = [seen, err, after](int, size_t n) -> ssize_t {
        if (n < 4096)
            return 0;   // small files pass
        if (*seen + (long long)n > after)
            return -err;
        *seen += n;
        return 0;
    };
    if (onRead)
        io->onRead = hook;
    else
        io->onWrite = hook;
    return io;
}
} // namespace

TEST(QOCopyFault, DataFailuresLeaveNoPartialTargetAndTheSourceWhole)
{
    struct Case { const char *what; int err; bool onRead; };
    for (const Case &c : {Case{"disk full", ENOSPC, false}, Case{"read error", EIO, true},
                          Case{"write refused", EACCES, false}}) {
        for (bool noRange : {false, true}) {
            for (bool isCopy : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.what << (noRange ? " read/write" : " copy_file_range")
                                                << (isCopy ? " copy" : " move across devices"));
                Tree tr;
                auto io = failingData(c.err, 300000, c.onRead, noRange);
                // Only the rename of the top item itself is refused. The finished copy has a
                // hidden name of its own, so its rename to the final name goes through.
                if (!isCopy)   // a move across devices goes through the copy
                    io->onRename = [](const std::string &o, const std::string &) { return o == "src" ? -EXDEV : 0; };
                const CopyRun r = runCopy({item(tr.t.abs("src"), tr.t.abs("dst"))}, copyOptions(isCopy),
                                          autoControl(QOResponseNone, QOResponseAbort), io);
                EXPECT_TRUE(r.result.contains(kKeyError));
                EXPECT_TRUE(r.stopped);
                // Small files of the tree may have been copied before the failure. They sit under
                // the hidden name, so nothing has arrived and no work counts as done.
                EXPECT_FALSE(r.performedWork);
                EXPECT_TRUE(r.result[kZKFOPluginNewURLs].toList().isEmpty());
                // Hidden entries are included because an unfinished copy has a name that starts
                // with a dot.
                EXPECT_TRUE(QDir(tr.t.abs("dst")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
                tr.expectSourceWhole();
            }
        }
    }
}

TEST(QOCopyFault, SkippingAFileCopiesTheRestButAMoveMovesNothing)
{
    for (bool isCopy : {true, false}) {
        SCOPED_TRACE(isCopy ? "copy" : "move across devices");
        Tree tr;
        auto io = std::make_shared<FaultIO>();
        // Only opening the source fails. The file created in the target can have the same name,
        // and O_CREAT tells the two apart.
        io->onOpen = [](const std::string &name, int flags) { return name == "big.bin" && !(flags & O_CREAT) ? -EACCES : 0; };
        if (!isCopy)
            io->onRename = [](const std::string &o, const std::string &) { return o == "src" ? -EXDEV : 0; };
        const CopyRun r = runCopy({item(tr.t.abs("src"), tr.t.abs("dst"))}, copyOptions(isCopy),
                                  autoControl(QOResponseNone, QOResponseSkip), io);
        ASSERT_TRUE(r.result.contains(kKeyError));
        const QVariantList errors = r.result[kKeyErrorArray].toList();
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_EQ(errors[0].toMap()[kKeyFileURL].toUrl().toLocalFile(), tr.t.abs("src/big.bin"));
        // A copy without the skipped file is still useful. A move would go on to delete the
        // source, and the skipped file with it, so there the whole item stays where it was.
        if (isCopy) {
            EXPECT_EQ(tr.t.read("dst/src/keep.txt"), "keep");
            EXPECT_EQ(tr.t.read("dst/src/sub/last.txt"), "last");
            EXPECT_FALSE(tr.t.exists("dst/src/big.bin"));
        } else {
            EXPECT_FALSE(tr.t.exists("dst/src"));
        }
        tr.expectSourceWhole();
        EXPECT_TRUE(leftovers(tr.t.path()).isEmpty());
    }
}

TEST(QOCopyFault, RetryAfterAFailureFinishesTheCopy)
{
    Tree tr;
    auto io = std::make_shared<FaultIO>();
    auto failures = std::make_shared<int>(1);
    io->onOpen = [failures](const std::string &name, int flags) {
        // The first open for reading takes the count from 1 to 0 and fails; the retry finds 0 and
        // passes.
        if (name == "keep.txt" && !(flags & O_CREAT) && *failures > 0) {
            --*failures;
            return -EIO;
        }
        return 0;
    };
    auto control = std::make_shared<QOOperationControl>();
    int questions = 0;
    control->setAskHandler([&](quint64 id, const QOQuestion &q) {
        ++questions;
        EXPECT_EQ(q.kind, QOQuestionKind::Error);
        EXPECT_EQ(q.code, EIO);
        EXPECT_TRUE(q.allowed & QOResponseRetry);
        control->answer(id, QOAnswer{QOResponseRetry, false, {}});
    });
    const CopyRun r = runCopy({item(tr.t.abs("src"), tr.t.abs("dst"))}, copyOptions(), control, io);
    // One failure gives one question: the retry opens the file again and goes on without asking.
    EXPECT_EQ(questions, 1);
    // A failure that a retry made good leaves no trace in the result.
    EXPECT_FALSE(r.result.contains(kKeyError));
    EXPECT_EQ(tr.t.read("dst/src/keep.txt"), "keep");
}

TEST(QOCopyFault, ASourceThatVanishesIsNotReportedAsMoved)
{
    // Listed, then gone when opened: the move across devices moves nothing and says so.
    Tree tr;
    auto io = std::make_shared<FaultIO>();
    io->onOpen = [](const std::string &name, int flags) { return name == "big.bin" && !(flags & O_CREAT) ? -ENOENT : 0; };
    io->onRename = [](const std::string &o, const std::string &) { return o == "src" ? -EXDEV : 0; };
    const CopyRun r = runCopy({item(tr.t.abs("src"), tr.t.abs("dst"))}, copyOptions(false),
                              autoControl(QOResponseNone, QOResponseSkip), io);
    EXPECT_TRUE(r.result.contains(kKeyError));
    EXPECT_TRUE(r.result[kZKFOPluginNewURLs].toList().isEmpty());
    EXPECT_FALSE(tr.t.exists("dst/src"));
    // big.bin was on disk all the time and only the open claimed otherwise, so the source can be
    // checked in full.
    tr.expectSourceWhole();
    EXPECT_TRUE(leftovers(tr.t.path()).isEmpty());
}

TEST(QOCopyFault, ACopyThatEndsEarlyIsCaught)
{
    // copy_file_range answering 0 before the size is reached: the file was cut while copied.
    class ShortIO : public FaultIO {
    public:
        // Goes straight to QOFileIO, past the hooks and the byte count of FaultIO.
        ssize_t copyFileRange(int in, off_t *inOff, int out, off_t *outOff, size_t n) override
        {
            // With full pieces the offset runs 65536, 131072, 196608, 262144. The next call
            // answers 0, with about a quarter of the file copied and no error code to notice: only
            // comparing with the size shows the loss.
            if (*inOff >= 200000)
                return 0;
            return QOFileIO::copyFileRange(in, inOff, out, outOff, std::min<size_t>(n, 65536));
        }
    };
    Tree tr;
    auto io = std::make_shared<ShortIO>();
    io->onClone = [] { return -EOPNOTSUPP; };
    const CopyRun r = runCopy({item(tr.t.abs("src/big.bin"), tr.t.abs("dst"))}, copyOptions(),
                              autoControl(QOResponseNone, QOResponseSkip), io);
    ASSERT_TRUE(r.result.contains(kKeyError));
    // The text is checked because the skip would report an error for other causes as well.
    EXPECT_TRUE(r.result[kKeyError].toString().contains(QStringLiteral("changed while it was being copied")));
    EXPECT_FALSE(tr.t.exists("dst/big.bin"));
    EXPECT_TRUE(leftovers(tr.t.path()).isEmpty());
}

TEST(QOCopyFault, StoppingInTheMiddleRemovesTheUnfinishedCopy)
{
    Tree tr;
    auto control = autoControl();
    auto io = std::make_shared<FaultIO>();
    io->onClone = [] { return -EOPNOTSUPP; };
    io->onWrite = [control, io](int, size_t) -> ssize_t {
        // bytesWritten grows after a piece is written. With 64 KiB pieces it passes 200000 at the
        // fourth, so the cancel comes as the fifth is about to start. Returning 0 still lets that
        // piece through: the stop has to be noticed by the engine, not forced by a failed write.
        if (io->bytesWritten > 200000)
            control->cancel();
        return 0;
    };
    const CopyRun r = runCopy({item(tr.t.abs("src"), tr.t.abs("dst"))}, copyOptions(), control, io);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(QDir(tr.t.abs("dst")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    tr.expectSourceWhole();
}

TEST(QOCopyFault, AttributesTheTargetCannotHoldAreAskedAboutAndReported)
{
    Tree tr;
    // Prepares the source and probes the file system at once: without user attributes there is
    // nothing to lose.
    if (::setxattr(N(tr.t.abs("src/keep.txt")).constData(), "user.xdg.comment", "note", 4, 0) != 0)
        GTEST_SKIP() << "the test folder's file system has no user extended attributes";
    for (QOResponse answer : {QOResponseContinue, QOResponseAbort}) {
        SCOPED_TRACE(answer == QOResponseContinue ? "continue" : "abort");
        // The first pass leaves dst/src behind, which would be a name conflict in the second.
        QDir(tr.t.abs("dst/src")).removeRecursively();
        auto io = std::make_shared<FaultIO>();
        io->onSetXattr = [](const std::string &) { return -EOPNOTSUPP; };
        auto control = std::make_shared<QOOperationControl>();
        int asked = 0;
        control->setAskHandler([&](quint64 id, const QOQuestion &q) {
            EXPECT_EQ(q.kind, QOQuestionKind::MetadataLoss);
            ++asked;
            control->answer(id, QOAnswer{answer, true, {}});
        });
        const CopyRun r = runCopy({item(tr.t.abs("src"), tr.t.abs("dst"))}, copyOptions(), control, io);
        EXPECT_EQ(asked, 1);   // once per kind of loss, not once per file
        if (answer == QOResponseContinue) {
            EXPECT_EQ(tr.t.read("dst/src/keep.txt"), "keep");
            // The user agreed to the loss, so it is reported as a warning beside a finished copy.
            EXPECT_FALSE(r.result[kKeyWarnings].toStringList().isEmpty());
        } else {
            EXPECT_FALSE(tr.t.exists("dst/src"));
            EXPECT_TRUE(r.stopped);
        }
        EXPECT_TRUE(leftovers(tr.t.path()).isEmpty());
    }
}

TEST(QOCopyFault, VerificationCatchesACopyThatReadsBackWrong)
{
    class CorruptingIO : public FaultIO {
    public:
        // Replaces the write of FaultIO, so its hooks are not asked. The engine's buffer is const
        // and stays as it is; a copy of it gets one flipped bit, which turns a 'q' (0x71) into a
        // 'p' (0x70). The length and the return value are those of a good write.
        ssize_t write(int fd, const void *buf, size_t n) override
        {
            std::string copy(static_cast<const char *>(buf), n);
            if (n > 1000)
                copy[500] ^= 1;
            return QOFileIO::write(fd, copy.data(), n);
        }
    };
    Tree tr;
    auto io = std::make_shared<CorruptingIO>();
    // Both shortcuts are closed, because data copied inside the kernel would not pass through
    // write().
    io->noCopyFileRange = true;
    io->onClone = [] { return -EOPNOTSUPP; };
    QOCopyOptions o = copyOptions();
    // Each call succeeds and the size is right, so reading the target back is the only way to see
    // the damage.
    o.verify = true;
    const CopyRun r = runCopy({item(tr.t.abs("src/big.bin"), tr.t.abs("dst"))}, o, autoControl(QOResponseNone, QOResponseSkip), io);
    ASSERT_TRUE(r.result.contains(kKeyError));
    EXPECT_FALSE(tr.t.exists("dst/big.bin"));
    EXPECT_EQ(tr.t.read("src/big.bin"), kBig);
}

TEST(QOCopyFault, AMoveAcrossDevicesRemovesTheSourceOnlyAfterTheCopyIsComplete)
{
    Tree tr;
    auto io = std::make_shared<FaultIO>();
    io->onRename = [](const std::string &o, const std::string &) { return o == "src" ? -EXDEV : 0; };
    const CopyRun r = runCopy({item(tr.t.abs("src"), tr.t.abs("dst"))}, copyOptions(false), autoControl(), io);
    EXPECT_FALSE(r.result.contains(kKeyError));
    EXPECT_EQ(tr.t.read("dst/src/big.bin"), kBig);
    EXPECT_EQ(tr.t.read("dst/src/sub/last.txt"), "last");
    // The source may go only when the copy stands complete under its final name. The tests above
    // show the other half: after a failure it is still there.
    EXPECT_FALSE(tr.t.exists("src"));
    EXPECT_EQ(urlsToPaths(r.result[kZKFOPluginNewURLs]), QStringList{tr.t.abs("dst/src")});
}

TEST(QOCopyFault, AMoveKilledMidwayLeavesAHiddenCopyThatTheNextOneClearsAway)
{
    Tree tr;
    // A move to another device, its process killed halfway through the big file.
    const int status = statusOfChildProcess([&] {
        auto io = std::make_shared<FaultIO>();
        io->onRename = [](const std::string &o, const std::string &) { return o == "src" ? -EXDEV : 0; };
        io->onClone = [] { return -EOPNOTSUPP; };
        auto written = std::make_shared<long long>(0);
        io->onWrite = [written](int, size_t n) -> ssize_t {
            // Half of the file is 524288 bytes, eight pieces of 64 KiB. The piece is counted
            // before it is written, so the kill comes with part of the data on disk.
            if ((*written += qint64(n)) > kBig.size() / 2)
                ::raise(SIGKILL);
            return 0;
        };
        runCopy({item(tr.t.abs("src"), tr.t.abs("dst"))}, copyOptions(false), autoControl(), io);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // One entry only: the hidden copy. A half-filled "src" must not appear under its real name
    // even after a kill.
    const QStringList left = QDir(tr.t.abs("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(QStringLiteral(".src.ombrix-"))) << left[0].toStdString();
    tr.expectSourceWhole();

    // The next copy into that folder removes it; the copy of a live process would stay.
    const QString live = QStringLiteral(".other.ombrix-%1-abcdef1").arg(::getppid());
    // The id in this name is the parent's, which is alive, so the folder's owner may still be at
    // work.
    tr.t.file(QStringLiteral("dst/") + live, "busy");
    // An item with another name shows that the clearing goes by target folder and dead process,
    // not by what is being copied.
    tr.t.file("more.txt", "more");
    const CopyRun r = runCopy({item(tr.t.abs("more.txt"), tr.t.abs("dst"))}, copyOptions());
    EXPECT_FALSE(r.result.contains(kKeyError));
    // entryList sorts by name, so the entry with the leading dot comes first.
    EXPECT_EQ(QDir(tr.t.abs("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{live, QStringLiteral("more.txt")}));
    tr.expectSourceWhole();
}
