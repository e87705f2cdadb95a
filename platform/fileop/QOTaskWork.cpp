/*
 * Turns parameter maps into file operations and their outcome back into maps. Each method reads
 * URLs and options from the map, converts them to native byte paths, and calls the engine or
 * helper that does the work. The long-running ones (copy, compress, sync, remove, trash) build a
 * fresh result and finish through addDoneKeys(), which adds the completion flags and the folders
 * to refresh. utility() and attributes() start from a copy of the parameters instead and lay
 * results or errors over it; an empty map from utility() means the request was refused. No state
 * is kept between calls.
 */
#include "QOTaskWork.h"

#include "QOCompress.h"
#include "QOCopy.h"
#include "QODelete.h"
#include "QOFileCreation.h"
#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOSync.h"
#include "QOTrash.h"
#include "ZKFileAttributeID.h"
#include "ZKFileMetadata.h"
#include "ZKFileNamingManager.h"
#include "ZKFolderAttributes.h"
#include "ZKICNSImage.h"
#include "ZKLocalizedString.h"

#include <QFile>
#include <QSaveFile>

#include <QDateTime>
#include <QUrl>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Accepts a list of URLs or a single local file URL. List members are not tested for being local,
// and each yields one entry, so positions still match other lists that run in step.
QList<QByteArray> paths(const QVariant &v)
{
    QList<QByteArray> out;
    const QVariantList list = v.toList();
    if (list.isEmpty() && v.canConvert<QUrl>() && v.toUrl().isLocalFile())
        out << QOFileOp::pathOfUrl(v.toUrl());
    for (const QVariant &u : list)
        out << QOFileOp::pathOfUrl(u.toUrl());
    return out;
}

// The list key wins whenever it is present, even when its list is empty; the single URL is read
// only in its absence.
QList<QByteArray> targets(const QVariantMap &p)
{
    return p.contains(kKeyFileURLs) ? paths(p.value(kKeyFileURLs)) : paths(p.value(kKeyFileURL));
}

// Marks the run as finished and adds the folders to refresh, without empties and repeats, in order
// of first appearance. With nothing to refresh the key is not written, so a value the engine put
// there stays.
void addDoneKeys(QVariantMap &m, bool performed, bool stopped, const QList<QByteArray> &refresh)
{
    m[kKeyDone] = true;
    m[kKeyPerformedWork] = performed;
    m[kKeyStoppedByUser] = stopped;
    QList<QByteArray> unique;
    for (const QByteArray &r : refresh)
        if (!r.isEmpty() && !unique.contains(r))
            unique << r;
    if (!unique.isEmpty())
        m[kKeyRefreshURLs] = QOFileOp::urlList(unique);
}

// One parent per item, repeats and empties included; applied twice it gives the grandparents.
QList<QByteArray> parents(const QList<QByteArray> &items)
{
    QList<QByteArray> out;
    for (const QByteArray &i : items)
        out << QOFileOp::parentOf(i);
    return out;
}

QList<QByteArray> uniqueParents(const QList<QByteArray> &items)
{
    QList<QByteArray> out;
    for (const QByteArray &p : parents(items))
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    return out;
}


// The paths of a list of file URLs under `key` (absent: none); false when the value is something
// else, or a member is no local file URL.
bool strictPaths(const QVariantMap &p, const QString &key, QList<QByteArray> *out)
{
    // An absent key is success with nothing added. On failure, paths read before the bad member
    // are already in *out, so the caller must drop the whole request.
    if (!p.contains(key))
        return true;
    const QVariant v = p.value(key);
    if (v.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant &u : v.toList()) {
        if (u.typeId() != QMetaType::QUrl || !u.toUrl().isLocalFile())
            return false;
        *out << QOFileOp::pathOfUrl(u.toUrl());
    }
    return true;
}

bool isFolder(const QByteArray &path)
{
    // stat() follows links, so a link to a folder counts as a folder; a path that cannot be
    // reached does not.
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isNumber(const QVariant &v)
{
    // A string such as "12" counts as a number. The test keeps a missing or unreadable value from
    // silently turning into 0 in the setters.
    bool ok = false;
    v.toLongLong(&ok);
    return v.isValid() && !v.isNull() && ok;
}

// Whether the name is listed in its folder's ".hidden" (a line equal to it; a line ending in CR
// counts without the CR, as GLib reads it).
bool listedInHiddenFile(const QByteArray &path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    QFile f(QFile::decodeName(QOFileOp::parentOf(path) + "/.hidden"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line == name)
            return true;
    }
    return false;
}

// Adds or removes the name's line in its folder's ".hidden", keeping every other line as it is
// (CR endings and junk too), written atomically. A name holding a newline cannot be a line.
int setListedInHiddenFile(const QByteArray &path, bool hidden)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.isEmpty() || name.contains('\n'))
        return -EINVAL;
    const QString file = QFile::decodeName(QOFileOp::parentOf(path) + "/.hidden");
    QByteArray old;
    QFile f(file);
    // A file that exists but cannot be read ends the call here; going on would treat it as empty
    // and replace its other lines.
    if (f.exists() && !f.open(QIODevice::ReadOnly))
        return -EACCES;
    if (f.isOpen())
        old = f.readAll();
    QList<QByteArray> lines = old.split('\n');
    // Splitting "a\nb\n" gives "a", "b" and an empty piece after the last newline. That piece is
    // no line, and kept it would come back as a blank one.
    const bool endedWithNewline = old.isEmpty() || old.endsWith('\n');
    if (endedWithNewline && !lines.isEmpty())
        lines.removeLast();
    bool found = false;
    QList<QByteArray> kept;
    for (const QByteArray &line : lines) {
        // The CR is dropped only for the comparison; the line itself is kept with it.
        const QByteArray bare = line.endsWith('\r') ? line.chopped(1) : line;
        if (bare == name) {
            found = true;
            // When unhiding, every matching line is dropped, so a name listed twice is gone after
            // one call.
            if (!hidden)
                continue;
        }
        kept << line;
    }
    // Already in the wanted state: the file is neither rewritten nor created.
    if (hidden == found)
        return 0;
    if (hidden)
        kept << name;
    // Hiding "c" in "a\nb\r\n" gives "a\nb\r\nc\n". The result ends with a newline even if the old
    // file did not, and removing the only line leaves an empty file.
    QByteArray out = kept.join('\n');
    if (!kept.isEmpty())
        out += '\n';
    QSaveFile save(file);   // a temporary file renamed over the old one
    // Any failed step returns before the commit has taken effect, so the old file remains.
    if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size() || !save.commit())
        return -EACCES;
    return 0;
}

// One attribute on one item; 0 or -errno (a missing or wrong value: -EINVAL).
int setOne(int id, const QVariant &value, const QByteArray &path)
{
    int err = 0;
    switch (id) {
    case kZKFileAttributeHidden:
        return value.isValid() ? setListedInHiddenFile(path, value.toBool()) : -EINVAL;
    case kZKFileAttributeLocked:
        return -EPERM;   // the immutable attribute needs root: refused until runs as root exist
    case kZKFileAttributeLabel: {
        // 0 clears the label and 1 to 7 pick one; the list of names starts at index 0, so label 3
        // takes entry 2.
        if (!isNumber(value) || value.toInt() < 0 || value.toInt() > 7)
            return -EINVAL;
        // A label is a tag too: the item's other labels give way, its plain tags stay.
        QStringList tags = QOTags::tags(path, &err);
        // Stops if the present tags cannot be read, because writing the new list would then lose
        // them. These helpers report a positive errno, hence the minus sign.
        if (err)
            return -err;
        tags.removeIf([](const QString &t) { return QOTags::labelForTag(t) != 0; });
        if (value.toInt())
            tags.prepend(QOTags::labelNames().value(value.toInt() - 1));
        return QOTags::setTags(path, tags, &err) ? 0 : -err;
    }
    case kZKFileAttributeLength:
        if (!isNumber(value) || value.toLongLong() < 0)
            return -EINVAL;   // never "no value means length 0"
        // truncate() also lengthens: a size beyond the end fills the gap with zero bytes. It
        // follows a link to its target.
        return ::truncate(path.constData(), value.toLongLong()) == 0 ? 0 : -errno;
    case kZKFileAttributeModificationDate:
    case kZKFileAttributeCreationDate: {
        const QDateTime d = value.toDateTime();
        if (!d.isValid())
            return -EINVAL;
        return id == kZKFileAttributeModificationDate ? QOSetFileAttribute::setModificationDate(path, d.toMSecsSinceEpoch())
                                                      : QOSetFileAttribute::setCreationDate(path, d.toMSecsSinceEpoch());
    }
    case kZKFileAttributeAttributeModificationDate: return -ENOTSUP;   // the kernel keeps it
    case kZKFileAttributeOwner: return isNumber(value) ? QOSetFileAttribute::setOwner(path, value.toLongLong()) : -EINVAL;
    case kZKFileAttributeGroup: return isNumber(value) ? QOSetFileAttribute::setGroup(path, value.toLongLong()) : -EINVAL;
    case kZKFileAttributePermissions:
        // Only the low 16 bits of the number are passed on as the mode.
        return isNumber(value) ? QOSetFileAttribute::setPermissions(path, unsigned(value.toULongLong() & 0xffff)) : -EINVAL;
    case kZKFileAttributeStickyBit: return value.isValid() ? QOSetFileAttribute::setStickyBit(path, value.toBool()) : -EINVAL;
    case kZKFileAttributeComment:
        return value.isValid() ? (ZKFileMetadata::setComment(path, value.toString(), &err) ? 0 : -err) : -EINVAL;
    case kZKFileAttributeTags:
        return value.canConvert<QStringList>() ? (QOTags::setTags(path, value.toStringList(), &err) ? 0 : -err) : -EINVAL;
    case kZKFileAttributeRating:
        if (!isNumber(value) || value.toInt() < 0 || value.toInt() > 10)
            return -EINVAL;
        return ZKFileMetadata::setRating(path, value.toInt(), &err) ? 0 : -err;
    default: return -ENOTSUP;
    }
}

// The present state a toggle is to reverse. Only the hidden and sticky flags are looked up; for
// other attributes the answer is false, so toggling them asks for true.
bool currentFlag(int id, const QByteArray &path)
{
    struct stat st;
    if (id == kZKFileAttributeHidden)
        return listedInHiddenFile(path);
    return id == kZKFileAttributeStickyBit && ::lstat(path.constData(), &st) == 0 && (st.st_mode & S_ISVTX);
}
} // namespace

QVariantMap QOTaskWork::copy(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    const QList<QByteArray> sources = targets(p);
    // Only the low byte of the command decides: zero there means a move, anything else a copy.
    const bool isCopy = (p.value(kKeyCommandID).toULongLong() & 0xff) != 0;
    const QByteArray dst = QOFileOp::pathOfUrl(p.value(kKeyDestURL).toUrl());
    const QVariantList names = p.value(kKeyDestNames).toList();
    std::vector<QOCopyItem> items;
    // An item beyond the end of the name list is passed with an empty name.
    for (qsizetype i = 0; i < sources.size(); ++i)
        items.push_back(QOCopyItem{sources[i], dst, i < names.size() ? QOFileOp::nativePath(names[i].toString()) : QByteArray()});
    QOCopyOptions o;
    o.isCopy = isCopy;
    o.uniqueNames = p.value(kZKFOPluginAssignUniqueNames).toBool();
    o.verify = p.value(kZKFOPluginVerifyCopiedFiles).toBool();
    o.namer = [](const QByteArray &taken) { return ZKFileNamingManager::sharedInstance().uniqueName(taken); };
    QOCopy copy(std::move(items), o, control);
    // With no sources the engine is not run; the result is a bare done message, which is reported
    // below as work performed.
    QVariantMap m = sources.isEmpty() ? QVariantMap{{kZKFOPluginMessage, kZKFOPluginMessageDone}} : copy.run();
    // The destination first; then for a copy its parent, for a move the sources' folders and theirs.
    QList<QByteArray> refresh{dst};
    // Moving "/a/b/f" into "/c" refreshes "/c", "/a/b" and "/a": the source folder lost an item,
    // and the folder above it shows that folder. Copying the same item refreshes "/c" and "/".
    if (isCopy)
        refresh << QOFileOp::parentOf(dst);
    else
        refresh << parents(sources) << parents(parents(sources));
    addDoneKeys(m, sources.isEmpty() || copy.performedWork(), copy.stoppedByUser(), refresh);
    return m;
}

QVariantMap QOTaskWork::compress(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    const QList<QByteArray> sources = targets(p);
    const quint64 command = p.value(kKeyCommandID).toULongLong();
    // A non-zero low byte means compress, and the whole command goes to the engine, higher bits
    // included. A command of 256 has a zero low byte and therefore expands.
    if (command & 0xff) {
        QOCompress c(sources, QOFileOp::pathOfUrl(p.value(kKeyDestURL).toUrl()), int(command), control);
        QVariantMap m = c.run();
        // No folders are passed, so only what the engine itself may have put under the refresh key
        // is reported.
        addDoneKeys(m, c.performedWork(), c.stoppedByUser(), {});
        return m;
    }
    const QList<QByteArray> dests = paths(p.value(kKeyDestURLs));
    QOExpand e(sources, dests, control);
    QVariantMap m = e.run();
    addDoneKeys(m, e.performedWork(), e.stoppedByUser(), dests.isEmpty() ? parents(sources) : dests);
    return m;
}

// Borrows keys whose names say something else: the destination names key carries the items to
// delete and the refresh key the items to ignore, both as lists of file URLs. The lists are read
// strictly, since a member dropped or misread here could change what is deleted.
QVariantMap QOTaskWork::sync(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    QOSyncRequest r;
    bool ok = strictPaths(p, kKeyFileURLs, &r.sources);
    // The single URL is used only when the list key is absent, and has to be a real URL value; a
    // string is refused.
    if (ok && !p.contains(kKeyFileURLs) && p.contains(kKeyFileURL)) {
        const QUrl one = p.value(kKeyFileURL).toUrl();
        ok = p.value(kKeyFileURL).typeId() == QMetaType::QUrl && one.isLocalFile();
        r.sources << QOFileOp::pathOfUrl(one);
    }
    // The chain stops at the first bad list; the request, by then perhaps half filled, is not run.
    ok = ok && strictPaths(p, kKeyDestURLs, &r.destinations) && strictPaths(p, kKeyDestNames, &r.deletes)
        && strictPaths(p, kKeyRefreshURLs, &r.ignores);
    r.verify = p.value(kZKFOPluginVerifyCopiedFiles).toBool();
    if (!ok) {
        QVariantMap m{{kZKFOPluginMessage, kZKFOPluginMessageDone},
                      {kKeyError, ZKLocalizedString(QStringLiteral("The items to synchronize are not complete."))}};
        addDoneKeys(m, false, false, {});
        return m;
    }
    // The folders copied into, then theirs, then those the deleted items leave.
    QList<QByteArray> refresh;
    // Collected before the run, while the request still holds its lists; the next step moves them
    // into the engine. Folders that do not exist at this point are therefore not reported.
    for (const QByteArray &d : r.destinations + parents(r.destinations) + parents(r.deletes))
        if (isFolder(d))
            refresh << d;
    QOSync sync(std::move(r), control);
    QVariantMap m = sync.run();
    // A request that failed without changing anything asks for no refresh.
    addDoneKeys(m, sync.performedWork(), sync.stoppedByUser(), m.contains(kKeyError) && !sync.performedWork() ? QList<QByteArray>() : refresh);
    return m;
}

QVariantMap QOTaskWork::remove(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    // A name to match switches to a separate mode working on one folder. It does not consult the
    // control, so it cannot be stopped through it and reports no stop.
    if (p.contains(kQOMatchNameKey)) {
        QString error;
        const QByteArray folder = QOFileOp::pathOfUrl(p.value(QStringLiteral("key_directoryURL")).toUrl());
        const QList<QByteArray> found = QODelete::deleteMatchingItems(folder, QOFileOp::nativePath(p.value(kQOMatchNameKey).toString()),
                                                                      p.value(kQODisplayOnlyKey).toBool(), &error);
        QVariantMap m{{kZKFOPluginMessage, kZKFOPluginMessageDone}, {kKeyResultURLs, QOFileOp::urlList(found)}};
        if (!error.isEmpty())
            m[kKeyError] = error;
        addDoneKeys(m, !found.isEmpty(), false, {folder});
        return m;
    }
    const QList<QByteArray> sources = targets(p);
    QODelete del(sources, p.value(QStringLiteral("key_securityLevel")).toInt(), control);
    QVariantMap m = del.run();
    // The folders the items vanished from, then the folders above them.
    addDoneKeys(m, del.performedWork(), del.stoppedByUser(), parents(sources) + parents(parents(sources)));
    return m;
}

QVariantMap QOTaskWork::trash(const QVariantMap &p, const std::shared_ptr<QOOperationControl> &control)
{
    const QList<QByteArray> sources = targets(p);
    bool known = false;
    // A missing or non-numeric command leaves known false; without that flag it would pass as
    // command 0. The switch then turns down numbers that match none of the four commands.
    const int number = p.value(kQOTrashCommandKey).toInt(&known);
    const auto command = QOTrashCommand(number);
    switch (command) {
    case QOTrashCommand::Trash:
    case QOTrashCommand::PutBack:
    case QOTrashCommand::Empty:
    case QOTrashCommand::EmptyFolder:
        break;
    default:
        known = false;
    }
    if (!known) {
        QVariantMap m{{kZKFOPluginMessage, kZKFOPluginMessageDone},
                      {kKeyError, ZKLocalizedString(QStringLiteral("Unknown trash command."))}};
        addDoneKeys(m, false, false, {});
        return m;
    }
    const bool perItem = command == QOTrashCommand::Trash || command == QOTrashCommand::PutBack;
    QOTrash trash;
    QList<QByteArray> originals, news;
    QVariantList errors;
    bool stopped = false;
    control->totalItems = sources.size();
    control->totalsDone = true;
    // Emptying: the items deleted are the run's originals (and have no new place).
    if (command == QOTrashCommand::Empty) {
        // The callback returning false ends the emptying. The resulting -ECANCELED is reported as
        // a stop and not as an error.
        const int r = trash.empty([&] { return !control->isCancelled(); }, &originals);
        if (r < 0 && r != -ECANCELED)
            errors.append(QVariantMap{{kKeyError, QOFileOp::errorText(r)}});
        stopped = control->isCancelled();
    }
    // For the other commands an empty list stands in, so the loop does nothing; the per-item loop
    // below works the same way.
    for (const QByteArray &dir : command == QOTrashCommand::EmptyFolder ? sources : QList<QByteArray>()) {
        const int r = trash.emptyDirectory(dir, [&] { return !control->isCancelled(); }, &originals);
        if (r < 0 && r != -ECANCELED)
            errors.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(dir)}, {kKeyError, QOFileOp::errorText(r, QOFileOp::fromNative(dir))}});
        stopped = control->isCancelled();
    }
    for (const QByteArray &src : perItem ? sources : QList<QByteArray>()) {
        if (control->isCancelled()) {
            stopped = true;
            break;
        }
        control->setCurrentPath(QOFileOp::fromNative(src));
        int err = 0;
        QByteArray now;
        if (command == QOTrashCommand::Trash) {
            const QOTrash::TrashResult r = trash.trash(src);
            err = r.error;
            now = r.trashedPath;
        } else {
            QOTrashItem item;
            // Putting back needs the item's trash record; a path without one is reported as not
            // found, and the next item follows.
            if (!trash.findItem(src, &item)) {
                err = -ENOENT;
            } else {
                const QOTrash::RestoreResult r = trash.restore(item, control.get());
                err = r.error;
                now = r.restoredPath;
                // Stopped during a restore: the item is left out of the counter, the errors and
                // both result lists.
                if (r.stopped) {
                    stopped = true;
                    break;
                }
            }
        }
        // Counted before the outcome is looked at, so skipped and failed items also bring the
        // counter towards the total.
        control->doneItems.fetch_add(1);
        if (err == 1)
            continue;   // skipped by decision
        if (err < 0) {
            errors.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(src)}, {kKeyError, QOFileOp::errorText(err, QOFileOp::fromNative(src))}});
            continue;
        }
        // Added in pairs, so entry n of one list belongs to entry n of the other when trashing or
        // putting back.
        originals << src;
        news << now;
    }
    QVariantMap m{{kZKFOPluginMessage, kZKFOPluginMessageDone}, {kZKFOPluginCopy, false},
                  {kZKFOPluginOriginalURLs, QOFileOp::urlList(originals)}, {kZKFOPluginNewURLs, QOFileOp::urlList(news)}};
    if (!errors.isEmpty()) {
        m[kKeyErrorArray] = errors;
        m[kKeyError] = errors.first().toMap().value(kKeyError);
    }
    addDoneKeys(m, !news.isEmpty() || (command == QOTrashCommand::Empty && errors.isEmpty()), stopped, parents(sources) + parents(news));
    return m;
}

// Sets the icon when data is given and removes it when there is none. The parameters come back
// without the icon data, plus either an error or the folders to refresh.
static QVariantMap customIcon(const QVariantMap &p)
{
    QVariantMap out = p;
    out.remove(kKeyDataInput);   // the icon data is not sent back
    const QVariant item = p.value(kKeyFileURL);
    const QByteArray path = item.typeId() == QMetaType::QUrl ? QOFileOp::pathOfUrl(item.toUrl()) : QByteArray();
    struct stat st;
    // The path is checked before lstat(), as a NUL would cut it short and a relative one would
    // depend on the working directory. lstat() does not follow links, so a link to a folder takes
    // the file branch below.
    const int err = !path.startsWith('/') || path.contains('\0') ? -EINVAL : ::lstat(path.constData(), &st) != 0 ? -errno : 0;
    if (err) {
        out[kKeyError] = QOFileOp::errorText(err, QOFileOp::fromNative(path));
        return out;
    }
    const bool folder = S_ISDIR(st.st_mode);
    const QVariant data = p.value(kKeyDataInput);
    int r = 0;
    if (data.isValid() && !data.isNull()) {
        // Checked before anything is written, so data of the wrong kind leaves the present icon in
        // place.
        if (data.typeId() != QMetaType::QByteArray || !ZKICNSImage::isICNSData(data.toByteArray())) {
            out[kKeyError] = ZKLocalizedString(QStringLiteral("The icon is not in the icon-family (.icns) format."));
            return out;
        }
        r = folder ? ZKICNSImage::setAsCustomIconForDirectory(path, data.toByteArray())
                   : ZKICNSImage::setAsCustomIconForFile(path, data.toByteArray());
    } else {
        r = folder ? ZKICNSImage::removeCustomIconFromDirectory(path) : ZKICNSImage::removeCustomIconFromFile(path);
    }
    if (r < 0)
        out[kKeyError] = QOFileOp::errorText(r, QOFileOp::fromNative(path));
    else
        out[kKeyRefreshURLs] = QOFileOp::urlList(folder ? QList<QByteArray>{QOFileOp::parentOf(path), path} : QList<QByteArray>{QOFileOp::parentOf(path)});
    return out;
}

QVariantMap QOTaskWork::utility(const QVariantMap &p)
{
    QVariantMap out = p;   // the output starts as the parameters
    const quint64 command = p.value(kKeyCommandID).toULongLong();
    if (command == 6)
        return customIcon(p);
    if (command == 2 || command == 3) {
        const QByteArray path = QOFileOp::pathOfUrl(p.value(kKeyFileURL).toUrl());
        QByteArray made;
        const bool exact = p.value(QOFileCreation::kKeyExactName).toBool();
        const int r = command == 2 ? QOFileCreation::makeFile(QOFileOp::parentOf(path), QOFileOp::nameOf(path), &made, exact)
                                   : QOFileCreation::makeFolder(QOFileOp::parentOf(path), QOFileOp::nameOf(path), &made, exact);
        if (r < 0) {
            out[kKeyError] = QOFileOp::errorText(r, QOFileOp::fromNative(path));
        } else {
            // The path reported is the one made, which replaces the requested one in the output.
            out[kKeyFileURL] = QOFileOp::urlOf(made);
            out[kKeyRefreshURLs] = QOFileOp::urlList({QOFileOp::parentOf(made)});
        }
        return out;
    }
    QVariantList errorArray;
    // Each failure overwrites the plain error text, while the array keeps all of them in order.
    auto fail = [&](const QByteArray &item, const QString &text) {
        out[kKeyError] = text;
        errorArray.append(QVariantMap{{kKeyFileURL, QOFileOp::urlOf(item)}, {kKeyError, text}});
    };
    qsizetype asked = 0;
    if (command == 4) {
        const QList<QByteArray> sources = targets(p);
        const QList<QByteArray> dests = paths(p.value(kKeyDestURLs));
        const QVariantList names = p.value(kKeyDestNames).toList();
        // Destinations and names may be left out altogether, but a list that is given must cover
        // every item: two destinations for three items are refused before any alias is made.
        if ((!dests.isEmpty() && dests.size() < sources.size()) || (!names.isEmpty() && names.size() < sources.size()))
            return {};   // refused: a list shorter than the items
        QList<QByteArray> made;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QByteArray m;
            // value(i) yields an empty value past the end, which is how an omitted list reaches
            // makeAlias().
            const int r = QOFileCreation::makeAlias(sources[i], dests.value(i), QOFileOp::nativePath(names.value(i).toString()), &m);
            if (r < 0)
                fail(sources[i], QOFileOp::errorText(r, QOFileOp::fromNative(sources[i])));
            else
                made << m;
        }
        if (!made.isEmpty()) {
            out[kKeyResultURLs] = QOFileOp::urlList(made);
            out[kKeyRefreshURLs] = QOFileOp::urlList(uniqueParents(made));
        }
        asked = sources.size();
    } else if (command == 5) {
        const QList<QByteArray> sources = targets(p);
        const QList<QByteArray> dests = paths(p.value(kKeyDestURLs));
        // Here the lists must match exactly, because each source is paired with the destination at
        // its index.
        if (sources.size() != dests.size())
            return {};
        QList<QByteArray> done;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QByteArray renamed;
            // Only the last component of the destination is used; its folder part is ignored.
            const int r = QOFileCreation::rename(sources[i], QOFileOp::nameOf(dests[i]), &renamed);
            if (r < 0) {
                fail(sources[i], QOFileCreation::renameErrorText(r, QOFileOp::fromNative(sources[i])));
            } else {
                done << sources[i];
                // Overwritten by each success, so after several renames it holds the last one.
                out[kKeyResultURL] = QOFileOp::urlOf(renamed);
            }
        }
        // The input list is replaced by the old paths of the items that were renamed; the failed
        // ones are in the error array.
        out[kKeyFileURLs] = QOFileOp::urlList(done);
        if (!done.isEmpty())
            out[kKeyRefreshURLs] = QOFileOp::urlList(uniqueParents(done));
        asked = sources.size();
    } else {
        return {};
    }
    if (!errorArray.isEmpty()) {
        if (asked >= 2)
            out.remove(kKeyError);   // the list names every failure
        out[kKeyErrorArray] = errorArray;
    }
    return out;
}

QVariantMap QOTaskWork::attributes(const QVariantMap &p)
{
    QVariantMap out = p;
    const int id = p.value(kKeyFileAttributeID).toInt();
    QList<QByteArray> items;
    for (const QVariant &u : p.value(kKeyFileURLs).toList())
        items << QOFileOp::pathOfUrl(u.toUrl());
    if (p.value(kKeyCommandID).toInt() == kQOApplyFolderAttributesCommand) {
        // Each folder's walk ends at its first failure; the other folders still get theirs.
        for (const QByteArray &folder : items) {
            // Preset to the folder, so the error text has a path to name even if the call does not
            // fill one in.
            QByteArray failed = folder;
            const int r = folder.isEmpty() ? -EINVAL : ZKFolderAttributes::applyToContents(folder, false, &failed);
            if (r < 0 && !out.contains(kKeyError))
                out[kKeyError] = QOFileOp::errorText(r, QOFileOp::fromNative(failed));
        }
        return out;
    }
    QVariant value = p.value(kKeyFileAttributeValue);
    // The first item's state decides for all: if it is hidden, the whole selection is shown,
    // whatever the others were.
    if (p.value(kQOToggleKey).toBool() && !items.isEmpty())
        value = !currentFlag(id, items.first());
    // Tags: a list of lists gives each item its own; items past its end are left as they are.
    QVariantList perItem;
    // [["a","b"],["c"]] on three items gives the first a and b, the second c, and leaves the third
    // alone. ["a","b"] is one value given to every item, which is why a string as first member is
    // ruled out.
    const bool listOfLists = id == kZKFileAttributeTags && value.typeId() == QMetaType::QVariantList
        && !value.toList().isEmpty() && value.toList().first().canConvert<QVariantList>()
        && value.toList().first().typeId() != QMetaType::QString;
    if (listOfLists)
        perItem = value.toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        int r = 0;
        // A touch takes precedence over the attribute and value in the parameters.
        if (p.value(kQOTouchKey).toBool())
            r = QOSetFileAttribute::touchModificationDate(items[i]);
        else if (listOfLists)
            r = i < perItem.size() ? setOne(id, perItem[i], items[i]) : 0;
        else
            r = setOne(id, value, items[i]);
        if (r == -EPERM && id == kZKFileAttributeLocked)
            out[kKeyAuthorizationFailed] = true;
        // The first failure supplies the text; the loop still goes on to the remaining items.
        if (r < 0 && !out.contains(kKeyError))
            out[kKeyError] = r == -EINVAL ? ZKLocalizedString(QStringLiteral("The value for the attribute is missing or not valid."))
                                          : QOFileOp::errorText(r, QOFileOp::fromNative(items[i]));
    }
    return out;
}
