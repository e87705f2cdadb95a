/*
 * Packs files into an archive and unpacks archives through libarchive, in both cases building the
 * result under a temporary name first. For packing, run() settles the destination and password,
 * opens the temporary file, lets Writer walk the sources recursively, then closes, syncs and
 * renames. For unpacking, run() takes the archives one by one, and expandOne() checks and
 * redirects the entries into a private folder before moving the outcome into place. Progress,
 * cancellation and password questions go through the shared QOOperationControl. An error text left
 * empty after a failure is how cancellation travels up to run(), which then reports a stop in
 * place of an error.
 */
#include "QOCompress.h"

#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "ZKLocalizedString.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// 1 << 20 is 1048576 bytes. It sizes the copy buffers and is also the block size libarchive reads
// archives with.
constexpr size_t kBlock = size_t(1) << 20;

// archive_free accepts read, write and disk handles alike, so one deleter serves the lot.
struct ArchiveDeleter {
    void operator()(archive *a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

// libarchive may have no text for a failure and return null; the general sentence then stands in,
// so that the user is not shown an empty error.
QString archiveError(archive *a)
{
    const char *s = archive_error_string(a);
    return s ? QString::fromLocal8Bit(s) : ZKLocalizedString(QStringLiteral("The archive could not be read or written."));
}

// Chooses the container first and the compression second. The caller treats any result but
// ARCHIVE_OK as a failure, warnings included.
int setFormat(archive *a, int format)
{
    int r = ARCHIVE_OK;
    if (format <= 2)
        r = archive_write_set_format_zip(a);
    else if (format == 3)
        r = archive_write_set_format_7zip(a);
    else if (format == 4)
        r = archive_write_set_format_xar(a);
    else if (format <= 9)
        r = archive_write_set_format_pax_restricted(a);   // tar, with pax headers only where needed
    else if (format <= 14)
        r = archive_write_set_format_pax(a);
    else
        r = archive_write_set_format_cpio_newc(a);
    // Formats up to 4 bring their own compression, so no outer filter is put around them.
    if (r != ARCHIVE_OK || format <= 4)
        return r;
    // The formats from 5 on come in groups of five with the compression in the same order. Format
    // 12 gives (12 - 5) % 5 = 2, which is bzip2; format 15 gives 0, which falls to the default and
    // stays uncompressed.
    switch ((format - 5) % 5) {
    case 1: return archive_write_add_filter_gzip(a);
    case 2: return archive_write_add_filter_bzip2(a);
    case 3: return archive_write_add_filter_compress(a);
    case 4: return archive_write_add_filter_xz(a);
    default: return ARCHIVE_OK;
    }
}

// Walks one source at a time and feeds it to the open archive. The pointers are borrowed from
// QOCompress::run(), which must keep them alive as long as the Writer is used. When a method
// returns false, `error` holds the reason, or stays empty if the operation was cancelled.
struct Writer {
    archive *out;
    archive *disk;
    archive_entry_linkresolver *links;
    QOOperationControl *control;
    std::vector<char> buffer = std::vector<char>(kBlock);
    QString error;

    bool writeData(archive_entry *e, const QByteArray &path)
    {
        // Folders, links and empty files consist of a header alone, so there is nothing to open
        // for them.
        if (archive_entry_size(e) <= 0 || archive_entry_filetype(e) != AE_IFREG)
            return true;
        // O_NOFOLLOW makes the open fail if the file was replaced by a link after add() looked at
        // it.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = QOFileOp::errorText(-errno, QOFileOp::fromNative(path));
            return false;
        }
        for (;;) {
            // Asked before each block of up to 1 MiB, so cancelling does not have to wait for the
            // end of a large file.
            if (control->isCancelled()) {
                ::close(fd);
                return false;
            }
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            // A signal interrupted the read before any data arrived; this is no error and the read
            // is repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = QOFileOp::errorText(-errno, QOFileOp::fromNative(path));
                ::close(fd);
                return false;
            }
            if (n == 0)
                break;
            if (archive_write_data(out, buffer.data(), size_t(n)) < 0) {
                error = archiveError(out);
                ::close(fd);
                return false;
            }
            // Counts the bytes read from the source, not the compressed bytes written, so the
            // figure can be set against the size of the sources.
            control->doneBytes.fetch_add(n, std::memory_order_relaxed);
        }
        ::close(fd);
        return true;
    }

    bool writeEntry(archive_entry *e, const QByteArray &path)
    {
        archive_entry *sparse = nullptr;
        archive_entry_linkify(links, &e, &sparse);
        if (!e)
            return true;   // held back until its last link
        if (archive_write_header(out, e) < ARCHIVE_WARN) {
            error = archiveError(out);
            return false;
        }
        return writeData(e, path);
    }

    // Adds one item and, for a folder, its contents by calling itself. The folder's header is
    // written before its children, with names built from the parent's: "Photos" and "a.jpg" give
    // "Photos/a.jpg".
    bool add(const QByteArray &path, const QByteArray &nameInArchive)
    {
        if (control->isCancelled())
            return false;
        struct stat st;
        // lstat describes a link itself. A link to a folder is therefore stored as a link, and the
        // S_ISDIR test below does not descend into it.
        if (::lstat(path.constData(), &st) != 0) {
            error = QOFileOp::errorText(-errno, QOFileOp::fromNative(path));
            return false;
        }
        archive_entry *e = archive_entry_new();
        archive_entry_copy_pathname(e, nameInArchive.constData());
        archive_entry_copy_sourcepath(e, path.constData());
        // Fills in the type, mode, owner, times, link text, extended attributes and ACLs.
        if (archive_read_disk_entry_from_file(disk, e, -1, &st) < ARCHIVE_WARN) {
            error = archiveError(disk);
            archive_entry_free(e);
            return false;
        }
        const bool ok = writeEntry(e, path);
        archive_entry_free(e);
        control->doneItems.fetch_add(1, std::memory_order_relaxed);
        if (!ok || !S_ISDIR(st.st_mode))
            return ok;
        DIR *d = ::opendir(path.constData());
        if (!d) {
            error = QOFileOp::errorText(-errno, QOFileOp::fromNative(path));
            return false;
        }
        // The names are gathered and the folder closed before the recursion, so a deep tree does
        // not hold one descriptor per level.
        std::vector<QByteArray> names;
        while (const dirent *de = ::readdir(d)) {
            const QByteArray n(de->d_name);
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
        // readdir gives names in no set order; sorting makes the order of entries repeatable.
        std::sort(names.begin(), names.end());
        for (const QByteArray &n : names)
            if (!add(QOFileOp::joined(path, n), nameInArchive + "/" + n))
                return false;
        return true;
    }
};

// Rejects entry paths that could lead outside the destination (checked before libarchive's own
// checks, so that a refused entry is reported by name).
bool isSafeEntryPath(const char *p)
{
    // Hard link targets go through this check as well as entry names. The name is compared part by
    // part, so "a/../b" is refused while "a..b" passes. A null or empty name is refused too.
    if (!p || !*p || p[0] == '/')
        return false;
    const QByteArray path(p);
    for (const QByteArray &part : path.split('/'))
        if (part == "..")
            return false;
    return true;
}

// Gives the name for what comes out of an archive. "photos.tar.gz" becomes "photos" and
// "notes.txt.gz" becomes "notes.txt". Without an extension, "README" becomes "README contents", so
// the result differs from the archive's own name.
QByteArray stripArchiveExtension(const QByteArray &name)
{
    static const char *const doubles[] = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.Z", ".tar.zst", ".tar.lz"};
    // The size test keeps a file called just ".tar.gz" from ending up with an empty name.
    for (const char *d : doubles)
        if (name.endsWith(d) && name.size() > qsizetype(strlen(d)))
            return name.left(name.size() - qsizetype(strlen(d)));
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at position 0 marks a hidden file, not an extension, so ".hidden" becomes ".hidden
    // contents".
    return dot > 0 ? name.left(dot) : name + " contents";
}
} // namespace

QOCompress::QOCompress(QList<QByteArray> sources, QByteArray destination, int format,
                       std::shared_ptr<QOOperationControl> control)
    : m_sources(std::move(sources)), m_destination(std::move(destination)), m_format(format), m_control(std::move(control))
{
}

QString QOCompress::extensionForFormat(int format)
{
    static const char *const ext[] = {"zip", "zip", "7z", "xar", "tar", "tgz", "tbz", "Z", "txz", "pax",
                                      "pax", "pax", "Z", "pax", "cpio", "cpgz", "cpio", "Z", "cpio"};
    // Formats count from 1 and the table from 0: format 6 reads ext[5], "tgz". The validity test
    // has to come first, as it keeps the index within the 19 entries.
    return isValidFormat(format) ? QString::fromLatin1(ext[format - 1]) : QString();
}

// Returns the done dictionary on every path. An error is added under kKeyError; a stop by the user
// sets m_stopped and adds no error. An empty source list counts as done, with no result URLs.
QVariantMap QOCompress::run()
{
    QVariantMap result{{kZKFOPluginMessage, kZKFOPluginMessageDone}};
    auto failWith = [&](const QString &text) {
        result[kKeyError] = text;
        return result;
    };
    if (m_sources.isEmpty())
        return result;
    if (!isValidFormat(m_format))
        return failWith(ZKLocalizedString(QStringLiteral("The archive format is not known.")));
    QByteArray destination = m_destination;
    if (destination.isEmpty()) {
        // With format 6, the single source /d/Photos gives /d/Photos.tgz. Several sources give
        // Archive.tgz in the folder of the first.
        const QByteArray base = m_sources.size() == 1 ? QOFileOp::nameOf(m_sources.first()) : QByteArray("Archive");
        destination = QOFileOp::joined(QOFileOp::parentOf(m_sources.first()),
                                       base + "." + extensionForFormat(m_format).toLatin1());
    }
    // The archive must not be written into what it archives.
    for (const QByteArray &s : m_sources)
        if (QOFileOp::isSameOrInside(QOFileOp::parentOf(destination), s))
            return failWith(QOFileOp::errorText(-QOFileOp::kErrIntoItself, QOFileOp::fromNative(s)));
    QString password;
    // Asked before anything is created, so a refusal leaves nothing to clean up. An empty password
    // is treated like a refusal.
    if (m_format == 2) {
        QOQuestion q;
        q.kind = QOQuestionKind::Password;
        q.path = QOFileOp::fromNative(destination);
        q.text = ZKLocalizedString(QStringLiteral("Enter a password for the archive."));
        q.allowed = QOResponseContinue | QOResponseAbort;
        const QOAnswer a = m_control->ask(q);
        if (a.response != QOResponseContinue || a.text.isEmpty()) {
            m_stopped = true;
            return result;
        }
        password = a.text;
    }
    const QByteArray dir = QOFileOp::parentOf(destination);
    QOFileOp::removeDeadLeftovers(dir);   // an archive left half-written by a process killed midway
    // The temporary file lies in the destination's own folder so that the final rename stays
    // within one file system.
    const QByteArray tmp = QOFileOp::joined(dir, QOFileOp::temporaryName(QOFileOp::nameOf(destination)));
    m_control->announceTemporary(tmp);

    ArchivePtr out(archive_write_new());
    ArchivePtr disk(archive_read_disk_new());
    // Lets the entries carry the names of user and group next to their numeric ids.
    archive_read_disk_set_standard_lookup(disk.get());
    // Links are read as links, in keeping with the lstat in Writer::add().
    archive_read_disk_set_symlink_physical(disk.get());
    if (setFormat(out.get(), m_format) != ARCHIVE_OK)
        return failWith(archiveError(out.get()));
    if (m_format == 2) {
        // AES; the password goes to the library, never to a command line.
        if (archive_write_set_options(out.get(), "zip:encryption=aes256") != ARCHIVE_OK
            || archive_write_set_passphrase(out.get(), password.toUtf8().constData()) != ARCHIVE_OK)
            return failWith(archiveError(out.get()));
    }
    // Created with O_EXCL by us, so nothing that was there is ever written over.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // The message names the destination, since the temporary name would mean nothing to the user.
    if (fd < 0)
        return failWith(QOFileOp::errorText(-errno, QOFileOp::fromNative(destination)));
    if (archive_write_open_fd(out.get(), fd) != ARCHIVE_OK) {
        ::close(fd);
        ::unlink(tmp.constData());
        return failWith(archiveError(out.get()));
    }
    archive_entry_linkresolver *links = archive_entry_linkresolver_new();
    archive_entry_linkresolver_set_strategy(links, archive_format(out.get()));
    Writer w{out.get(), disk.get(), links, m_control.get(), std::vector<char>(kBlock), QString()};
    bool ok = true;
    for (const QByteArray &s : m_sources)
        if (!(ok = w.add(s, QOFileOp::nameOf(s))))
            break;
    if (ok) {
        // Hard links the resolver held back to the end.
        archive_entry *e = nullptr, *sparse = nullptr;
        for (;;) {
            archive_entry_linkify(links, &e, &sparse);
            if (!e)
                break;
            if (archive_write_header(out.get(), e) < ARCHIVE_WARN) {
                ok = false;
                w.error = archiveError(out.get());
            }
            archive_entry_free(e);
            e = nullptr;
        }
    }
    archive_entry_linkresolver_free(links);
    // The order matters: closing the archive writes its last blocks to the descriptor, fsync then
    // puts them on the disk, and only after that may the rename below give the file its visible
    // name. archive_write_open_fd leaves the descriptor to us, so it is still open for the fsync.
    if (ok && archive_write_close(out.get()) != ARCHIVE_OK) {
        ok = false;
        w.error = archiveError(out.get());
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        w.error = QOFileOp::errorText(-errno, QOFileOp::fromNative(destination));
    }
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.constData());
        // A cancelled run is reported as stopped, without an error text.
        m_stopped = m_control->isCancelled();
        if (!m_stopped)
            result[kKeyError] = w.error;
        return result;
    }
    QByteArray final = destination;
    // RENAME_NOREPLACE tests and renames in one step, so an item that appears at the last moment
    // is not overwritten. EEXIST leads to the next unique name; another error, or no name left,
    // ends the attempt. The result URL is built from `final`, the name really used.
    while (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, final.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EEXIST || (final = QOFileOp::defaultUniqueName(final)).isEmpty()) {
            // Kept aside because the unlink below may change errno.
            const int e = errno;
            ::unlink(tmp.constData());
            return failWith(QOFileOp::errorText(-e, QOFileOp::fromNative(destination)));
        }
    }
    m_performedWork = true;
    result[kKeyResultURLs] = QOFileOp::urlList({final});
    return result;
}

QOExpand::QOExpand(QList<QByteArray> archives, QList<QByteArray> destinations, std::shared_ptr<QOOperationControl> control)
    : m_archives(std::move(archives)), m_destinations(std::move(destinations)), m_control(std::move(control))
{
}

bool QOExpand::isExpandableNoBookFile(const QString &path)
{
    static const QStringList kinds = {
        QStringLiteral(".zip"), QStringLiteral(".7z"), QStringLiteral(".xar"), QStringLiteral(".tar"),
        QStringLiteral(".tgz"), QStringLiteral(".tbz"), QStringLiteral(".tbz2"), QStringLiteral(".txz"),
        QStringLiteral(".taz"), QStringLiteral(".gz"), QStringLiteral(".bz2"), QStringLiteral(".xz"),
        QStringLiteral(".Z"), QStringLiteral(".pax"), QStringLiteral(".cpio"), QStringLiteral(".cpgz"),
        QStringLiteral(".rar"), QStringLiteral(".lzh"), QStringLiteral(".lha"), QStringLiteral(".cab"),
        QStringLiteral(".iso"), QStringLiteral(".zst"), QStringLiteral(".lz")};
    // The ending alone decides; the file is not opened. Case is ignored except for ".Z": "a.ZIP"
    // passes and "a.z" does not.
    for (const QString &k : kinds)
        if (path.endsWith(k, k == QLatin1String(".Z") ? Qt::CaseSensitive : Qt::CaseInsensitive))
            return true;
    return false;
}

bool QOExpand::isExpandableFile(const QString &path)
{
    return isExpandableNoBookFile(path) || path.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive);
}

// Handles the archives independently: a failed one is recorded and the next is tried. kKeyError
// keeps the first error and kKeyErrorArray the whole list. After a stop, the items already made
// are still returned.
QVariantMap QOExpand::run()
{
    QVariantMap result{{kZKFOPluginMessage, kZKFOPluginMessageDone}};
    QList<QByteArray> made;
    QVariantList errors;
    for (qsizetype i = 0; i < m_archives.size(); ++i) {
        if (m_control->isCancelled()) {
            m_stopped = true;
            break;
        }
        const QByteArray &a = m_archives[i];
        // Destinations are matched by position. With three archives and one destination, the
        // second and third are unpacked beside themselves.
        const QByteArray dest = i < m_destinations.size() && !m_destinations[i].isEmpty() ? m_destinations[i]
                                                                                             : QOFileOp::parentOf(a);
        QByteArray item;
        QString error;
        m_control->setCurrentPath(QOFileOp::fromNative(a));
        if (expandOne(a, dest, &item, &error) == 0) {
            made << item;
            m_performedWork = true;
        } else if (m_control->isCancelled()) {
            m_stopped = true;
        } else {
            errors.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(a)}, {kKeyError, error}});
            if (!result.contains(kKeyError))
                result[kKeyError] = error;
        }
        m_control->doneItems.fetch_add(1, std::memory_order_relaxed);
    }
    if (!errors.isEmpty())
        result[kKeyErrorArray] = errors;
    result[kKeyResultURLs] = QOFileOp::urlList(made);
    return result;
}

// Returns 0 and sets *resultPath, or returns -1. In the case of cancellation *error stays empty,
// and run() tells the two apart by asking the control.
int QOExpand::expandOne(const QByteArray &archivePath, const QByteArray &givenDestination, QByteArray *resultPath,
                        QString *error)
{
    // Resolves links in the destination's path, so that the library's refusal to go through links
    // concerns what the archive brings along, not the way to the destination. An empty result
    // means the folder could not be resolved.
    const QByteArray destination = QOFileOp::canonical(givenDestination);
    if (destination.isEmpty()) {
        *error = QOFileOp::errorText(-ENOENT, QOFileOp::fromNative(givenDestination));
        return -1;
    }
    QOFileOp::removeDeadLeftovers(destination);   // an unpacking killed midway left its hidden folder
    const QByteArray tmp = QOFileOp::joined(destination, QOFileOp::temporaryName(QOFileOp::nameOf(archivePath)));
    m_control->announceTemporary(tmp);
    // mkdir fails if the name exists, so the folder is certain to be new. Mode 0700 keeps other
    // users out of half-unpacked contents.
    if (::mkdir(tmp.constData(), 0700) != 0) {
        *error = QOFileOp::errorText(-errno, QOFileOp::fromNative(destination));
        return -1;
    }
    // To be called on the failure paths after mkdir has succeeded; it removes the folder with
    // whatever was unpacked so far.
    auto discard = [&] { QOFileOp::removeTree(QOFileIO::system().get(), AT_FDCWD, tmp.constData()); };
    ArchivePtr in(archive_read_new());
    archive_read_support_filter_all(in.get());
    archive_read_support_format_all(in.get());
    archive_read_support_format_raw(in.get());   // a lone compressed file (".gz")
    // Holds the password bytes for as long as the reading lasts, because the callback hands the
    // library a pointer into `pass` and not a copy.
    struct PassContext { QOOperationControl *control; QByteArray path; QByteArray pass; bool asked = false; } pc{m_control.get(), archivePath, {}};
    archive_read_set_passphrase_callback(in.get(), &pc, [](archive *, void *data) -> const char * {
        auto *c = static_cast<PassContext *>(data);
        if (c->asked)
            return nullptr;   // asked once; a wrong password ends in an error, not a loop
        c->asked = true;
        QOQuestion q;
        q.kind = QOQuestionKind::Password;
        q.path = QOFileOp::fromNative(c->path);
        q.text = ZKLocalizedString(QStringLiteral("Enter the password of the archive."));
        q.allowed = QOResponseContinue | QOResponseAbort;
        const QOAnswer a = c->control->ask(q);
        if (a.response != QOResponseContinue)
            return nullptr;
        c->pass = a.text.toUtf8();
        return c->pass.constData();
    });
    if (archive_read_open_filename(in.get(), archivePath.constData(), kBlock) != ARCHIVE_OK) {
        *error = archiveError(in.get());
        discard();
        return -1;
    }
    ArchivePtr out(archive_write_disk_new());
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_ACL
                                                  | ARCHIVE_EXTRACT_XATTR | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                  | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                  | ARCHIVE_EXTRACT_NO_OVERWRITE);
    // Absolute entry paths are refused above; the paths given to the library are made absolute
    // by us, inside the unpacking folder, whose own path holds no links (canonical).
    std::vector<char> buffer(kBlock);
    int rc = 0;
    for (;;) {
        archive_entry *e = nullptr;
        const int r = archive_read_next_header(in.get(), &e);
        if (r == ARCHIVE_EOF)
            break;
        // Codes below ARCHIVE_WARN are real failures; a mere warning still delivers a usable
        // entry.
        if (r < ARCHIVE_WARN) {
            *error = archiveError(in.get());
            rc = -1;
            break;
        }
        if (m_control->isCancelled()) {
            rc = -1;
            break;
        }
        QByteArray name = archive_entry_pathname(e) ? QByteArray(archive_entry_pathname(e)) : QByteArray();
        // Raw data carries no name of its own, so one is derived from the archive's:
        // "notes.txt.gz" unpacks to "notes.txt". The format is known only after a header has been
        // read, which is why the test stands inside the loop.
        if (archive_format(in.get()) == ARCHIVE_FORMAT_RAW)
            name = stripArchiveExtension(QOFileOp::nameOf(archivePath));
        const char *hard = archive_entry_hardlink(e);
        if (!isSafeEntryPath(name.constData()) || (hard && !isSafeEntryPath(hard))) {
            *error = ZKStringWithFormat(QStringLiteral("%@ (%@)"), QOFileOp::errorText(-QOFileOp::kErrUnsafeArchive),
                                        QString::fromUtf8(name));
            rc = -1;
            break;
        }
        // Set-id bits are never taken from an archive (nor owners, which are not restored).
        archive_entry_set_perm(e, archive_entry_perm(e) & ~mode_t(S_ISUID | S_ISGID));
        archive_entry_copy_pathname(e, (tmp + "/" + name).constData());
        // A hard link names its target by the path inside the archive, so it needs the same prefix
        // as the entry itself to be found in the unpacking folder.
        if (hard)
            archive_entry_copy_hardlink(e, (tmp + "/" + QByteArray(hard)).constData());
        if (archive_write_header(out.get(), e) < ARCHIVE_WARN) {
            *error = archiveError(out.get());
            rc = -1;
            break;
        }
        for (;;) {
            const la_ssize_t n = archive_read_data(in.get(), buffer.data(), buffer.size());
            if (n == 0)
                break;
            // A negative n means the archive could not be read; otherwise the write failed. The
            // message is fetched from the handle that caused it.
            if (n < 0 || archive_write_data(out.get(), buffer.data(), size_t(n)) < 0) {
                *error = n < 0 ? archiveError(in.get()) : archiveError(out.get());
                rc = -1;
                break;
            }
            m_control->doneBytes.fetch_add(n, std::memory_order_relaxed);
        }
        // The break inside the data loop leaves only that loop, so the failure has to be passed on
        // here.
        if (rc != 0)
            break;
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
            *error = archiveError(out.get());
            rc = -1;
            break;
        }
    }
    // Closing is part of the work: libarchive applies the final modes and times of folders here,
    // after their contents have been written.
    if (rc == 0 && archive_write_close(out.get()) != ARCHIVE_OK) {
        *error = archiveError(out.get());
        rc = -1;
    }
    if (rc != 0) {
        discard();
        return rc;
    }
    // One item: it takes its place itself. Several: the unpacking folder becomes their folder.
    std::vector<QOFileIO::Entry> entries;
    const int dfd = ::open(tmp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        QOFileIO::system()->listDirectory(dfd, &entries);
        ::close(dfd);
    }
    QByteArray from, to;
    // A single item is moved out under its own name and the emptied folder removed at the end.
    // With several items, or none, the folder itself is the result. It was made with 0700, so it
    // first gets the mode an ordinary new folder would have: a umask of 027 gives 0750. The umask
    // can be read only by setting it, hence the immediate restore.
    if (entries.size() == 1) {
        from = tmp + "/" + QByteArray::fromStdString(entries[0].name);
        to = QOFileOp::joined(destination, QByteArray::fromStdString(entries[0].name));
    } else {
        ::chmod(tmp.constData(), 0755 & ~[] { const mode_t m = ::umask(0); ::umask(m); return m; }());
        from = tmp;
        to = QOFileOp::joined(destination, stripArchiveExtension(QOFileOp::nameOf(archivePath)));
    }
    while (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EEXIST || (to = QOFileOp::defaultUniqueName(to)).isEmpty()) {
            *error = QOFileOp::errorText(-errno, QOFileOp::fromNative(to));
            discard();
            return -1;
        }
    }
    if (from != tmp)
        ::rmdir(tmp.constData());
    *resultPath = to;
    return 0;
}
