/*
 * Copies or moves a list of items into their destination folders, asking the user about name
 * conflicts and errors. run() starts a counting thread for the totals and passes the items in turn
 * to runItem(), which opens the folders, settles conflicts and tries a plain rename for a move.
 * Copies, and moves to another file system, go through copyInto(), which builds a hidden copy and
 * renames it when complete. The two threads share the control's counters, the byte count per item
 * and a stop flag. Of the outcomes, only Stop ends the run; the others let the next item follow.
 */
#include "QOCopy.h"

#include "QOTrash.h"
#include "QOTreeCopier.h"
#include "QOFileOperationKeys.h"
#include "ZKLocalizedString.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace {
// What resolveConflict() decides. SameItem means that source and destination are one and the same
// item and nothing needs to be done.
enum Conflict { Proceed, SkipItem, StopAll, SameItem };

// Only files and folders are told apart; a link or device comes out as DT_UNKNOWN.
unsigned char typeOf(const struct stat &st)
{
    return S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
}

// Counts a tree with plain system calls on its own thread, so the work does not wait for it.
void countTree(int dirfd, const char *name, std::atomic<qint64> &bytes, std::atomic<qint64> &items,
               const std::atomic<bool> &stop)
{
    // O_NOFOLLOW keeps the count inside the tree. A folder that cannot be opened adds nothing and
    // raises no error, since the counting must not disturb the work itself.
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns fd and closedir closes it; only when fdopendir fails is it closed
    // by hand. Until then fd also serves the calls relative to this folder.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *de = ::readdir(dir)) {
        if (stop.load(std::memory_order_relaxed))
            break;
        const char *n = de->d_name;
        // Skips "." and ".." only; hidden names such as ".a" or "..a" are counted.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        items.fetch_add(1, std::memory_order_relaxed);
        if (de->d_type == DT_DIR) {
            countTree(fd, n, bytes, items, stop);
            continue;
        }
        struct stat st;
        // Not every file system fills in d_type, so an entry of unknown type is looked up here and
        // may still prove to be a folder. Links count as items but add no bytes.
        if (de->d_type != DT_LNK && ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode))
                bytes.fetch_add(st.st_size, std::memory_order_relaxed);
            else if (S_ISDIR(st.st_mode))
                countTree(fd, n, bytes, items, stop);
        }
    }
    ::closedir(dir);
}
} // namespace

// State of one run. `originals` and `news` are filled in pairs, so equal positions belong
// together.
struct QOCopy::Private {
    Private(std::shared_ptr<QOFileIO> io, std::shared_ptr<QOOperationControl> c) : copier(std::move(io), std::move(c)) {}
    QOTreeCopier copier;
    QList<QByteArray> originals, news;
    std::vector<QOTreeCopier::Failure> failures;
    // One figure per item, written by the counting thread and read by runItem(), hence atomic.
    std::unique_ptr<std::atomic<qint64>[]> itemBytes;
    std::atomic<bool> stopCounting{false};
    std::thread counter;
    std::set<std::pair<dev_t, ino_t>> sweptFolders;   // folders cleared of dead work once this run
};

QOCopy::QOCopy(std::vector<QOCopyItem> items, QOCopyOptions options, std::shared_ptr<QOOperationControl> control,
               std::shared_ptr<QOFileIO> io)
    : d(std::make_unique<Private>(io, control)), m_items(std::move(items)), m_options(std::move(options)),
      m_control(std::move(control)), m_io(std::move(io))
{
    if (!m_options.namer)
        m_options.namer = QOFileOp::defaultUniqueName;
    if (!m_options.trashReplaced)
        m_options.trashReplaced = [](const QByteArray &path) { return QOTrash().trash(path).error; };
    // The figures start at zero, so an item the counting thread has not reached yet reads as 0
    // bytes.
    d->itemBytes = std::make_unique<std::atomic<qint64>[]>(m_items.size());
}

QOCopy::~QOCopy()
{
    // run() joins the thread itself; this covers a run left early, because destroying a thread
    // that is still joinable would end the process.
    d->stopCounting = true;
    if (d->counter.joinable())
        d->counter.join();
}

// Runs on the counting thread. A folder holding two files of 10 and 20 bytes adds 3 items (itself
// included) and 30 bytes. An item that cannot be looked up is passed over.
void QOCopy::countTotals()
{
    for (size_t i = 0; i < m_items.size() && !d->stopCounting; ++i) {
        const QByteArray &src = m_items[i].source;
        struct stat st;
        if (::lstat(src.constData(), &st) != 0)
            continue;
        m_control->totalItems.fetch_add(1, std::memory_order_relaxed);
        std::atomic<qint64> bytes{S_ISREG(st.st_mode) ? qint64(st.st_size) : 0};
        if (S_ISDIR(st.st_mode)) {
            std::atomic<qint64> items{0};
            countTree(AT_FDCWD, src.constData(), bytes, items, d->stopCounting);
            m_control->totalItems.fetch_add(items.load(), std::memory_order_relaxed);
        }
        d->itemBytes[i] = bytes.load();
        m_control->totalBytes.fetch_add(bytes.load(), std::memory_order_relaxed);
    }
    m_control->totalsDone = true;
}

// The namer works on whole paths, while the callers need just the name. An empty result means no
// free name was found, and resolveConflict() then skips the item.
QByteArray QOCopy::unique(const QByteArray &dirPath, const QByteArray &name)
{
    const QByteArray p = m_options.namer(QOFileOp::joined(dirPath, name));
    return p.isEmpty() ? QByteArray() : QOFileOp::nameOf(p);
}

// Takes a negative error code and asks the user what to do. With *retry set, the returned outcome
// has no meaning: nothing was recorded and the caller must try again. Otherwise the failure is
// recorded, and Skip leads to Failed and any other answer to Stop. After cancellation no question
// is asked and the answer counts as Abort. Callers that pass no `retry` must not allow that
// response.
QOCopy::Outcome QOCopy::fail(size_t index, int err, const QByteArray &path, int allowed, bool *retry)
{
    if (retry)
        *retry = false;
    const QString text = QOFileOp::errorText(err, QOFileOp::fromNative(path));
    QOAnswer a{QOResponseAbort, false, {}};
    if (!m_control->isCancelled()) {
        QOQuestion q;
        q.kind = QOQuestionKind::Error;
        q.path = QOFileOp::fromNative(path);
        q.code = -err;
        q.text = text;
        q.allowed = allowed;
        a = m_control->ask(q);
    }
    if (a.response == QOResponseRetry && retry) {
        *retry = true;
        return Outcome::Failed;
    }
    d->failures.push_back({m_items[index].source, text});
    return a.response == QOResponseSkip ? Outcome::Failed : Outcome::Stop;
}

// Looks up the wanted name in the destination and repeats until it is free or a decision is made.
// It may change *name, and sets *replace when the item in the way should go. It does not remove
// that item itself; this is left to the caller.
int QOCopy::resolveConflict(size_t index, int dstDir, const QByteArray &dstDirPath, QByteArray *name,
                            const struct stat &srcSt, bool *replace)
{
    const QByteArray &src = m_items[index].source;
    // The bound keeps a namer that returns taken names over and over from looping without end;
    // after 1000 rounds the item is skipped.
    for (int guard = 0; guard < 1000; ++guard) {
        if (name->isEmpty())
            return SkipItem;
        struct stat ex;
        if (m_io->fstatat(dstDir, name->constData(), &ex, AT_SYMLINK_NOFOLLOW) != 0)
            return Proceed;   // free (or unreadable: creating it will tell)
        // Device and inode together identify an item, even when it is reached by two different
        // paths.
        if (ex.st_dev == srcSt.st_dev && ex.st_ino == srcSt.st_ino) {
            if (!m_options.isCopy || m_options.replaceWithoutAsking)
                return SameItem;
            *name = unique(dstDirPath, *name);   // a copy onto itself gets a name of its own
            continue;
        }
        if (m_options.uniqueNames) {
            *name = unique(dstDirPath, *name);
            continue;
        }
        const QByteArray target = QOFileOp::joined(dstDirPath, *name);
        // Moving /d/x/x into /d has the target /d/x, which holds the source. Even without-asking
        // mode does not replace it, but falls through to a question that leaves Replace out.
        if (m_options.replaceWithoutAsking && !QOFileOp::isSameOrInside(src, target)) {
            *replace = true;
            return Proceed;
        }
        QOQuestion q;
        q.kind = QOQuestionKind::Conflict;
        q.path = QOFileOp::fromNative(src);
        q.otherPath = QOFileOp::fromNative(target);
        q.text = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("An item named \"%@\" already exists in this location.")),
                                    QOFileOp::fromNative(*name));
        q.allowed = QOResponseSkip | QOResponseKeepBoth | QOResponseAbort;
        // The item in the way may hold the source itself: replacing it would trash the source.
        if (!QOFileOp::isSameOrInside(src, target))
            q.allowed |= QOResponseReplace;
        const QOAnswer a = m_control->ask(q);
        switch (a.response) {
        case QOResponseReplace: *replace = true; return Proceed;
        // The new name is checked in the next round, as it may be taken by then.
        case QOResponseKeepBoth: *name = unique(dstDirPath, *name); continue;
        case QOResponseSkip: return SkipItem;
        default: return StopAll;
        }
    }
    return SkipItem;
}

QVariantMap QOCopy::run()
{
    d->counter = std::thread([this] { countTotals(); });
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Cancellation is tested before an item is begun, so no new one starts after it.
        if (m_control->isCancelled() || runItem(i) == Outcome::Stop) {
            m_stopped = true;
            break;
        }
    }
    // A finished operation lets the count finish too (the totals are shown); a stopped one does not wait.
    if (m_stopped || m_control->isCancelled())
        d->stopCounting = true;
    d->counter.join();
    // Asked again, because the cancellation may have come during the last item or while waiting
    // for the count.
    if (m_control->isCancelled())
        m_stopped = true;

    QVariantMap r;
    r[kZKFOPluginMessage] = kZKFOPluginMessageDone;
    r[kZKFOPluginCopy] = m_options.isCopy;
    r[kZKFOPluginOriginalURLs] = QOFileOp::urlList(d->originals);
    r[kZKFOPluginNewURLs] = QOFileOp::urlList(d->news);
    std::vector<QOTreeCopier::Failure> failures = d->failures;
    if (!failures.empty()) {
        QVariantList list;
        for (const auto &f : failures)
            list.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(f.path)}, {kKeyError, f.text}});
        r[kKeyErrorArray] = list;
        // The first failure stands as the error of the whole operation; the array above has the
        // complete list.
        r[kKeyError] = failures.front().text;
    }
    const QStringList warnings = d->copier.warnings();
    if (!warnings.isEmpty())
        r[kKeyWarnings] = warnings;
    return r;
}

QOCopy::Outcome QOCopy::runItem(size_t index)
{
    const QOCopyItem &item = m_items[index];
    const QByteArray srcName = QOFileOp::nameOf(item.source);
    const QByteArray srcParentPath = QOFileOp::parentOf(item.source);
    QByteArray name = item.destinationName.isEmpty() ? srcName : item.destinationName;
    // Both names are used relative to open folders further down, so they are checked before
    // anything is opened.
    if (!QOFileOp::isValidName(srcName) || !QOFileOp::isValidName(name))
        return fail(index, -QOFileOp::kErrInvalidName, item.source, QOResponseSkip | QOResponseAbort);
    m_control->setCurrentPath(QOFileOp::fromNative(item.source));

    QOFd srcParent, dstDir;
    struct stat srcSt;
    // A retry starts from the top and opens both folders afresh, so it notices whatever the user
    // has put right in the meantime.
    for (;;) {
        bool retry = false;
        srcParent = QOFd(m_io.get(), m_io->openat(AT_FDCWD, srcParentPath.constData(), O_RDONLY | O_DIRECTORY));
        // When opening failed, get() holds the negative error code, which thus ends up in r like
        // an error from fstatat.
        int r = srcParent.valid() ? m_io->fstatat(srcParent.get(), srcName.constData(), &srcSt, AT_SYMLINK_NOFOLLOW)
                                  : srcParent.get();
        if (r < 0) {
            const Outcome o = fail(index, r, item.source, QOResponseRetry | QOResponseSkip | QOResponseAbort, &retry);
            if (retry)
                continue;
            return o;
        }
        dstDir = QOFd(m_io.get(), m_io->openat(AT_FDCWD, item.destinationDir.constData(), O_RDONLY | O_DIRECTORY));
        if (!dstDir.valid()) {
            const Outcome o = fail(index, dstDir.get(), item.destinationDir,
                                   QOResponseRetry | QOResponseSkip | QOResponseAbort, &retry);
            if (retry)
                continue;
            return o;
        }
        break;
    }
    // Copying /d/a into /d/a/b would keep meeting its own output. Only folders can contain the
    // destination, so other types pass.
    if (S_ISDIR(srcSt.st_mode) && QOFileOp::isSameOrInside(item.destinationDir, item.source))
        return fail(index, -QOFileOp::kErrIntoItself, item.source, QOResponseSkip | QOResponseAbort);

    bool replace = false;
    for (;;) {
        const int c = resolveConflict(index, dstDir.get(), item.destinationDir, &name, srcSt, &replace);
        if (c == SkipItem)
            return Outcome::Skipped;
        if (c == StopAll)
            return Outcome::Stop;
        if (c == SameItem) {
            // Moved onto itself: it already is where it was asked to be.
            d->originals << item.source;
            d->news << item.source;
            return Outcome::Done;
        }
        // `replace` is handed on without acting on it: the item in the way stays until the new
        // copy is complete.
        if (m_options.isCopy)
            return copyInto(index, srcParent.get(), srcName, srcSt, dstDir.get(), name, false, replace);

        const QByteArray target = QOFileOp::joined(item.destinationDir, name);
        if (replace) {
            const int r = m_options.trashReplaced(target);
            if (r < 0) {
                bool retry = false;
                const Outcome o = fail(index, r, target, QOResponseRetry | QOResponseSkip | QOResponseAbort, &retry);
                if (retry)
                    continue;
                return o;
            }
            // Cleared so that a further round, after another item has taken the name, does not
            // trash that one without a new decision.
            replace = false;
        }
        const int r = m_io->renameat2(srcParent.get(), srcName.constData(), dstDir.get(), name.constData(), RENAME_NOREPLACE);
        if (r == 0) {
            d->originals << item.source;
            d->news << target;
            m_performedWork = true;
            m_control->doneItems.fetch_add(1, std::memory_order_relaxed);
            // A rename moves the whole tree at once, so the bytes counted for it are added in one
            // go.
            m_control->doneBytes.fetch_add(d->itemBytes[index].load(), std::memory_order_relaxed);
            return Outcome::Done;
        }
        if (r == -EEXIST)
            continue;   // taken in the meantime: decide again
        // The destination is on another file system, where a rename is impossible: copy, then
        // remove the original. `replace` is false because the item in the way has already been
        // trashed above.
        if (r == -EXDEV)
            return copyInto(index, srcParent.get(), srcName, srcSt, dstDir.get(), name, true, false);
        bool retry = false;
        const Outcome o = fail(index, r, item.source, QOResponseRetry | QOResponseSkip | QOResponseAbort, &retry);
        if (!retry)
            return o;
    }
}

// Builds the copy under a hidden name in the destination folder and renames it when complete. With
// `moving`, the original is removed afterwards. The paths that fail before the rename discard the
// hidden copy.
QOCopy::Outcome QOCopy::copyInto(size_t index, int srcParent, const QByteArray &srcName, const struct stat &srcSt,
                                 int dstDir, const QByteArray &dstName, bool moving, bool replace)
{
    const QOCopyItem &item = m_items[index];
    // A copy or move killed midway left its hidden copy here: it goes before a new one is made.
    struct stat dst;
    // insert().second is true just the first time a folder is seen, so many items going to one
    // folder cause a single sweep.
    if (m_io->fstat(dstDir, &dst) == 0 && d->sweptFolders.insert({dst.st_dev, dst.st_ino}).second)
        QOFileOp::removeDeadLeftovers(m_io.get(), dstDir);
    const QByteArray tmp = QOFileOp::temporaryName(dstName);
    QOTreeCopier &copier = d->copier;
    // The copier is shared by the items of the run; without the reset, something skipped in an
    // earlier item would block this move.
    copier.resetSkipped();
    // A move deletes its source, so the copied files have to be on the disk by then.
    copier.setSyncFiles(moving);
    copier.setVerify(m_options.verify);
    copier.setLeaveOut(m_options.leaveOut);
    m_control->announceTemporary(QOFileOp::joined(item.destinationDir, tmp));
    const QOTreeCopier::Result res = copier.copy(srcParent, srcName, item.source, dstDir, tmp,
                                                 QOFileOp::joined(item.destinationDir, tmp), typeOf(srcSt));
    const std::vector<QOTreeCopier::Failure> inner = copier.takeFailures();
    // Failures inside a copied tree are reported, but a plain copy still goes into place with the
    // parts that succeeded.
    d->failures.insert(d->failures.end(), inner.begin(), inner.end());
    auto discard = [&] { QOFileOp::removeTree(m_io.get(), dstDir, tmp.constData()); };
    if (res == QOTreeCopier::Result::Aborted) {
        discard();
        return Outcome::Stop;
    }
    if (res == QOTreeCopier::Result::Skipped) {
        discard();
        return Outcome::Failed;
    }
    if (moving && (copier.skippedSomething() || !inner.empty())) {
        // Part of it could not be copied: moving the rest would split the item. Nothing moves.
        discard();
        d->failures.push_back({item.source, ZKLocalizedString(QStringLiteral("The item was not moved because part of it could not be copied."))});
        return Outcome::Failed;
    }
    QByteArray name = dstName;
    for (;;) {
        const QByteArray target = QOFileOp::joined(item.destinationDir, name);
        if (replace) {
            const int r = m_options.trashReplaced(target);
            // -ENOENT means the item in the way has vanished on its own, which is as good as
            // trashed.
            if (r < 0 && r != -ENOENT) {
                discard();
                return fail(index, r, target, QOResponseSkip | QOResponseAbort);
            }
            replace = false;
        }
        const int r = m_io->renameat2(dstDir, tmp.constData(), dstDir, name.constData(), RENAME_NOREPLACE);
        if (r == 0)
            break;
        // Only a taken name is worth another round; other errors give up the finished copy.
        if (r != -EEXIST) {
            discard();
            return fail(index, r, target, QOResponseSkip | QOResponseAbort);
        }
        // Someone made an item of that name while we copied: decide again.
        const int c = resolveConflict(index, dstDir, item.destinationDir, &name, srcSt, &replace);
        // No place was settled for the copy, so it is thrown away. Only StopAll ends the run;
        // other answers count as skipped.
        if (c != Proceed) {
            discard();
            return c == StopAll ? Outcome::Stop : Outcome::Skipped;
        }
    }
    m_performedWork = true;
    const QByteArray target = QOFileOp::joined(item.destinationDir, name);
    // Recorded before the original is removed: if the removal fails, the copy still appears among
    // the results, together with the failure.
    d->originals << item.source;
    d->news << target;
    if (moving) {
        // The copy is complete, on the disk and in place: only now does the original go.
        m_io->fsync(dstDir);
        const int r = QOFileOp::removeTree(m_io.get(), srcParent, srcName.constData());
        if (r < 0) {
            d->failures.push_back({item.source, ZKStringWithFormat(
                ZKLocalizedString(QStringLiteral("The item was copied, but the original could not be removed. %@")),
                QOFileOp::errorText(r))});
            return Outcome::Failed;
        }
    }
    return Outcome::Done;
}
