/*
 * Removes the given sources one after another through directory handles. For each source run opens
 * the parent folder and hands the bare name to removeItem, which empties folders depth first and,
 * at a level above 0, has overwrite zero a regular file before its unlink. Errors travel up as
 * negative numbers; -ECANCELED is the one that ends the whole run, the others become a question to
 * the user. deleteMatchingItems stands apart: it is static, works on paths, and asks nothing.
 */
#include "QODelete.h"

#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QODelete::QODelete(QList<QByteArray> sources, int securityLevel, std::shared_ptr<QOOperationControl> control,
                   std::shared_ptr<QOFileIO> io)
    : m_sources(std::move(sources)), m_level(securityLevel), m_control(std::move(control)), m_io(std::move(io))
{
}

// Answers 0 or a negative error, and removeItem unlinks only after 0. A cancel between two blocks
// leaves the file in place with its beginning already zeroed.
int QODelete::overwrite(int dirfd, const char *name)
{
    QOFd fd(m_io.get(), m_io->openat(dirfd, name, O_WRONLY | O_NOFOLLOW));
    if (!fd.valid())
        return fd.get();
    struct stat st;
    int r = m_io->fstat(fd.get(), &st);
    // The check is made on the opened file, not on the name, so only a regular file is ever
    // written to; for another kind fstat's 0 is passed on.
    if (r < 0 || !S_ISREG(st.st_mode))
        return r;
    static const std::vector<char> zeros(size_t(1) << 20, 0);
    // Counts down from the size at opening by what was really written, so a short write just leads
    // to another round. A file of 2.5 MiB takes blocks of 1, 1 and 0.5 MiB; an empty file goes
    // straight to fsync.
    for (off_t left = st.st_size; left > 0;) {
        if (m_control->isCancelled())
            return -ECANCELED;
        const ssize_t w = m_io->write(fd.get(), zeros.data(), size_t(std::min<off_t>(left, off_t(zeros.size()))));
        // A write of 0 bytes would never bring the count down, so it ends the loop as -EIO.
        if (w <= 0)
            return w < 0 ? int(w) : -EIO;
        left -= w;
    }
    return m_io->fsync(fd.get());
}

// Works relative to an open folder and calls itself for the entries, so one handle stays open per
// level of depth. Errors of entries are asked about here; an error of the item itself goes back to
// the caller, which asks.
int QODelete::removeItem(int dirfd, const char *name)
{
    struct stat st;
    int r = m_io->fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW);
    if (r < 0)
        return r;
    if (!S_ISDIR(st.st_mode)) {
        // A failed overwrite returns before the unlink, so a file whose data could not be zeroed
        // keeps its name.
        if (m_level > 0 && S_ISREG(st.st_mode) && (r = overwrite(dirfd, name)) < 0)
            return r;
        r = m_io->unlinkat(dirfd, name, 0);
        if (r == 0)
            m_control->doneItems.fetch_add(1, std::memory_order_relaxed);
        return r;
    }
    QOFd fd(m_io.get(), m_io->openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!fd.valid())
        return fd.get();
    std::vector<QOFileIO::Entry> entries;
    if ((r = m_io->listDirectory(fd.get(), &entries)) < 0)
        return r;
    for (const auto &e : entries) {
        if (m_control->isCancelled())
            return -ECANCELED;
        for (;;) {
            r = removeItem(fd.get(), e.name.c_str());
            // An entry that has vanished since the listing counts as removed.
            if (r == 0 || r == -ENOENT)
                break;
            if (r == -ECANCELED)
                return r;
            QOQuestion q;
            q.kind = QOQuestionKind::Error;
            q.code = -r;
            q.text = QOFileOp::errorText(r, QString::fromStdString(e.name));
            q.allowed = QOResponseRetry | QOResponseSkip | QOResponseAbort;
            const QOAnswer a = m_control->ask(q);
            if (a.response == QOResponseRetry)
                continue;
            // After a skip in a/b, removing b fails as not empty and is asked about in the loop
            // for a; skipping that makes a fail in turn, up to run.
            if (a.response == QOResponseSkip)
                break;   // the folder will not be empty: its own removal reports that
            return -ECANCELED;
        }
    }
    fd.reset();
    r = m_io->unlinkat(dirfd, name, AT_REMOVEDIR);
    if (r == 0)
        m_control->doneItems.fetch_add(1, std::memory_order_relaxed);
    return r;
}

QVariantMap QODelete::run()
{
    QVariantMap result{{kZKFOPluginMessage, kZKFOPluginMessageDone}};
    QList<QByteArray> removed;
    QVariantList errors;
    m_control->totalItems = m_sources.size();
    m_control->totalsDone = true;
    for (const QByteArray &src : m_sources) {
        if (m_control->isCancelled()) {
            m_stopped = true;
            break;
        }
        m_control->setCurrentPath(QOFileOp::fromNative(src));
        const QByteArray name = QOFileOp::nameOf(src);
        QOFd parent(m_io.get(), m_io->openat(AT_FDCWD, QOFileOp::parentOf(src).constData(), O_RDONLY | O_DIRECTORY));
        int r = parent.valid() && QOFileOp::isValidName(name) ? removeItem(parent.get(), name.constData())
                                                              : (parent.valid() ? -QOFileOp::kErrInvalidName : parent.get());
        // A retry puts the new result in r and the condition is tested again. A cancel coming out
        // of removeItem never enters the loop, so it adds no entry to the error list.
        while (r < 0 && r != -ECANCELED) {
            QOQuestion q;
            q.kind = QOQuestionKind::Error;
            q.path = QOFileOp::fromNative(src);
            q.code = -r;
            q.text = QOFileOp::errorText(r, q.path);
            q.allowed = QOResponseRetry | QOResponseSkip | QOResponseAbort;
            const QOAnswer a = m_control->ask(q);
            if (a.response == QOResponseRetry && parent.valid()) {
                r = removeItem(parent.get(), name.constData());
                continue;
            }
            // Recorded before the answer is looked at, so the item on which the user aborts is
            // listed too. After a skip r stays negative, and the source is not counted as removed.
            errors.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(src)}, {kKeyError, q.text}});
            if (a.response != QOResponseSkip)
                r = -ECANCELED;
            break;
        }
        if (r == -ECANCELED) {
            m_stopped = true;
            break;
        }
        if (r == 0) {
            removed << src;
            m_performedWork = true;
        }
    }
    result[kKeyResultURLs] = QOFileOp::urlList(removed);
    if (!errors.isEmpty()) {
        result[kKeyErrorArray] = errors;
        result[kKeyError] = errors.first().toMap().value(kKeyError);
    }
    return result;
}

// Collects first and deletes afterwards. The answer holds every match, also one whose removal
// failed, so the caller must look at the error text to learn of that.
QList<QByteArray> QODelete::deleteMatchingItems(const QByteArray &folder, const QByteArray &name, bool displayOnly,
                                                QString *error)
{
    QList<QByteArray> found;
    if (!QOFileOp::isValidName(name))
        return found;
    std::function<void(const QByteArray &)> walk = [&](const QByteArray &dir) {
        DIR *d = ::opendir(dir.constData());
        // A folder that cannot be opened is passed over, and its matches are missing from the
        // answer without an error.
        if (!d)
            return;
        // The entries are read into memory and the stream closed before going deeper, so only one
        // directory stream is open at a time however deep the tree.
        std::vector<std::pair<QByteArray, unsigned char>> entries;
        while (const dirent *de = ::readdir(d)) {
            const QByteArray n(de->d_name);
            if (n != "." && n != "..")
                entries.emplace_back(n, de->d_type);
        }
        ::closedir(d);
        for (const auto &[n, type] : entries) {
            const QByteArray p = QOFileOp::joined(dir, n);
            if (n == name) {
                found << p;
                continue;   // nothing below a match is looked at: it goes as a whole
            }
            struct stat st;
            // Some file systems give no type in readdir; only then is lstat needed. A link is not
            // a directory in either test, so the walk does not enter it.
            if (type == DT_DIR || (type == DT_UNKNOWN && ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
                walk(p);
        }
    };
    walk(folder);
    if (!displayOnly) {
        for (const QByteArray &p : found) {
            const int r = QOFileOp::removeTree(QOFileIO::system().get(), AT_FDCWD, p.constData());
            // Only the first failure is kept, and only if the caller's string was empty; the
            // remaining matches are still tried.
            if (r < 0 && error && error->isEmpty())
                *error = QOFileOp::errorText(r, QOFileOp::fromNative(p));
        }
    }
    return found;
}
