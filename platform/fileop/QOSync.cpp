/*
 * Copies sources into their destination folders and then sends a list of unwanted items to the
 * trash, sparing a list of ignored paths in both halves. The constructor brings the paths to one
 * spelling, because later lookups compare bytes. run() refuses a bad request before anything is
 * touched, hands the copying to QOCopy with the ignore test as its filter, and walks the deletes
 * only if the copy was not stopped. Trashed paths and errors gather in members that nothing
 * resets, and end up merged into the copy's result, so an object is meant for a single run.
 */
#include "QOSync.h"

#include "QOCopy.h"
#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOTrash.h"
#include "ZKLocalizedString.h"

#include <cerrno>
#include <fcntl.h>

namespace {
// A folder to delete that holds items to leave alone is gone through level by level; deeper than
// this it is left as it is.
constexpr int kMaxDepth = 4096;

// The path without repeated or trailing slashes.
QByteArray normalised(const QByteArray &path)
{
    // "/a//b/" becomes "/a/b", while "/" keeps its slash because the trimming stops at one
    // character.
    QByteArray out;
    out.reserve(path.size());
    for (const char c : path)
        if (c != '/' || !out.endsWith('/'))
            out += c;
    while (out.size() > 1 && out.endsWith('/'))
        out.chop(1);
    return out;
}

QList<QByteArray> normalised(const QList<QByteArray> &paths)
{
    QList<QByteArray> out;
    out.reserve(paths.size());
    for (const QByteArray &p : paths)
        out << normalised(p);
    return out;
}

// Absolute, without NUL, without "." or ".." components.
bool plainAbsolute(const QByteArray &path)
{
    if (!path.startsWith('/') || path.contains('\0'))
        return false;
    // Whole components are compared, so a name such as "..b" passes.
    for (const QByteArray &part : path.split('/'))
        if (part == "." || part == "..")
            return false;
    return true;
}
} // namespace

QOSync::QOSync(QOSyncRequest request, std::shared_ptr<QOOperationControl> control, std::shared_ptr<QOFileIO> io)
    : m_request(std::move(request)), m_control(std::move(control)), m_io(std::move(io))
{
    m_request.sources = normalised(m_request.sources);
    m_request.destinations = normalised(m_request.destinations);
    m_request.deletes = normalised(m_request.deletes);
    m_request.ignores = normalised(m_request.ignores);
    for (const QByteArray &i : m_request.ignores)
        m_ignores.insert(i);
    // A replacement has to be set before run(), which passes this function on to the copy for
    // replaced items as well.
    m_trash = [](const QByteArray &path) { return QOTrash().trash(path).error; };
}

QString QOSync::check(const QOSyncRequest &r)
{
    if (r.sources.size() != r.destinations.size())
        return ZKLocalizedString(QStringLiteral("The items to synchronize and their destination folders do not match."));
    for (const QList<QByteArray> *list : {&r.sources, &r.destinations, &r.deletes, &r.ignores})
        for (const QByteArray &p : *list)
            if (!plainAbsolute(p))
                return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("\"%@\" is not a valid location.")), QOFileOp::fromNative(p));
    // "/a/b" into "/a/b/c" is refused, since the copy would keep meeting its own output; "/a/b"
    // into "/a" passes.
    for (qsizetype i = 0; i < r.sources.size(); ++i)
        if (QOFileOp::isSameOrInside(r.destinations[i], r.sources[i]))
            return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("\"%@\" cannot be synchronized into itself.")),
                                      QOFileOp::fromNative(r.sources[i]));
    return {};
}

bool QOSync::holdsIgnored(const QByteArray &folder) const
{
    // The added slash keeps "/a/bc" from counting as inside "/a/b". The root already ends in one,
    // and the length test below keeps an ignored "/" from counting as inside itself.
    const QByteArray prefix = folder == "/" ? folder : folder + '/';
    for (const QByteArray &i : m_request.ignores)
        if (i.startsWith(prefix) && i.size() > prefix.size())
            return true;
    return false;
}

// With "/d" to delete and "/d/k/x" ignored, "/d" and "/d/k" are entered and stay, "/d/a" goes
// whole, and only "/d/a" is recorded as trashed.
void QOSync::trashLeavingIgnored(const QByteArray &path, int depth)
{
    if (m_control->isCancelled() || ignored(path))
        return;
    m_control->setCurrentPath(QOFileOp::fromNative(path));
    auto failed = [&](int err) {
        m_errors.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(path)}, {kKeyError, QOFileOp::errorText(err, QOFileOp::fromNative(path))}});
    };
    if (holdsIgnored(path) && depth < kMaxDepth) {
        // Only what is not to be left alone goes; the folder itself stays.
        QOFd dir(m_io.get(), m_io->openat(AT_FDCWD, path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (dir.valid()) {
            std::vector<QOFileIO::Entry> entries;
            // The names are all read before the first child is trashed, so the removals cannot
            // disturb the listing.
            if (const int r = m_io->listDirectory(dir.get(), &entries); r < 0) {
                failed(r);
                return;
            }
            for (const QOFileIO::Entry &e : entries)
                trashLeavingIgnored(QOFileOp::joined(path, QByteArray::fromStdString(e.name)), depth + 1);
            return;
        }
        // A failed open leaves the negative errno in dir, which tells a non-folder or a link from
        // a real failure.
        if (dir.get() != -ENOTDIR && dir.get() != -ELOOP) {
            failed(dir.get());
            return;
        }
        // Not a folder (a link to one holds nothing of its own): it goes whole.
    }
    const int r = m_trash(path);
    if (r < 0) {
        failed(r);
        return;
    }
    m_trashed << path;
    m_performedWork = true;
    m_control->doneItems.fetch_add(1, std::memory_order_relaxed);
}

QVariantMap QOSync::run()
{
    if (const QString bad = check(m_request); !bad.isEmpty())
        return {{kZKFOPluginMessage, kZKFOPluginMessageDone}, {kKeyError, bad}};

    std::vector<QOCopyItem> items;
    for (qsizetype i = 0; i < m_request.sources.size(); ++i)
        if (!ignored(m_request.sources[i]))
            items.push_back(QOCopyItem{m_request.sources[i], m_request.destinations[i], {}});
    QOCopyOptions o;
    o.isCopy = true;
    o.verify = m_request.verify;
    o.replaceWithoutAsking = true;
    o.trashReplaced = m_trash;
    o.leaveOut = [this](const QByteArray &path) { return ignored(path); };
    QOCopy copy(std::move(items), o, m_control, m_io);
    QVariantMap result = copy.run();
    // Set before the deletes, which only raise the flag; set after them it would wipe out their
    // work.
    m_performedWork = copy.performedWork();
    m_stopped = copy.stoppedByUser();
    // Errors on single items do not hold the deletes back, only a stop does.
    if (!m_stopped)
        for (const QByteArray &d : m_request.deletes)
            trashLeavingIgnored(d, 0);
    if (m_control->isCancelled())
        m_stopped = true;

    result[kKeyResultURLs] = QOFileOp::urlList(m_trashed);
    if (!m_errors.isEmpty()) {
        // The copy's errors stay in front, and its "key_error" is kept if it has one.
        QVariantList all = result.value(kKeyErrorArray).toList();
        all += m_errors;
        result[kKeyErrorArray] = all;
        if (!result.contains(kKeyError))
            result[kKeyError] = m_errors.first().toMap().value(kKeyError);
    }
    return result;
}
