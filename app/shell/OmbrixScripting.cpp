/*
 * Serves the application's scripting interface on D-Bus: it turns path arguments into descriptors,
 * checks the sender and passes the work to the revealer, the launcher, the toolbar and the trash,
 * copy and volume code. Calls that may wait for a disk mark their reply as delayed and are
 * answered from a worker, so the value the slot itself returns is then not sent. install() gives
 * the service its bus; after that syncWindows() keeps one bus object for each open browser window,
 * keyed by window identifier. Errors go out as D-Bus error replies, after which a slot must not
 * answer again.
 */
#include "OmbrixScripting.h"

#include "Browser.h"
#include "OmbrixBusAccess.h"
#include "OmbrixBusProperties.h"
#include "QOCopyManager.h"
#include "QOTrashManager.h"
#include "ZKActionToken.h"
#include "ZKDefaultDirectory.h"
#include "ZKBrowserToolbarController.h"
#include "ZKFileBrowserDocument.h"
#include "ZKFileLauncher.h"
#include "ZKFileServerRequest.h"
#include "ZKPathUtilities.h"
#include "ZKPerform.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKVolume.h"
#include "ZKVolumeUnmounter.h"
#include "ZKWindow.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <QSet>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <cerrno>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Compared with the size of the native path in bytes, not characters, since a non-ASCII letter
// takes two or more bytes in UTF-8. The test uses >=, so the longest accepted path has 4095 bytes.
constexpr qsizetype kMaximumPathBytes = 4096;

// A variant's value as it came over the bus (a variant inside a variant is opened).
QVariant unwrap(const QVariant &value)
{
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return unwrap(value.value<QDBusVariant>().variant());
    // A container inside a variant arrives still packed as a QDBusArgument. Only string lists
    // ("as") and variant lists ("av") are unpacked; another signature is handed back packed and
    // then fails the callers' type tests.
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentSignature() == QLatin1String("as"))
            return qdbus_cast<QStringList>(arg);
        if (arg.currentSignature() == QLatin1String("av")) {
            QVariantList list = qdbus_cast<QVariantList>(arg);
            // Members can be wrapped in turn, so each goes through unwrap() again; otherwise
            // stringOrList() would not see a wrapped string as a string and would skip it.
            for (QVariant &v : list)
                v = unwrap(v);
            return list;
        }
    }
    return value;
}

// A string, or a list whose string members are taken in order (others skipped); nullopt for
// anything else.
std::optional<QStringList> stringOrList(const QVariant &value, bool *wasList = nullptr)
{
    // A list holding "/a", 5 and "/b" gives "/a" and "/b". An empty list gives an empty result and
    // not nullopt, so callers must deal with both. `wasList` tells a bare string from a list of
    // one string, which look the same in the result; moveOrCopy() needs the difference.
    const QVariant v = unwrap(value);
    if (wasList)
        *wasList = false;
    if (v.userType() == QMetaType::QString)
        return QStringList{v.toString()};
    if (v.userType() == QMetaType::QStringList) {
        if (wasList)
            *wasList = true;
        return v.toStringList();
    }
    if (v.userType() == QMetaType::QVariantList) {
        if (wasList)
            *wasList = true;
        QStringList out;
        for (const QVariant &m : v.toList())
            if (m.userType() == QMetaType::QString)
                out << m.toString();
        return out;
    }
    return std::nullopt;
}

// Runs `work` on a worker and sends what it answers (a reply or an error) to the caller.
void answerLater(QDBusConnection bus, const QDBusMessage &message, std::function<QDBusMessage(const QDBusMessage &)> work)
{
    // The mark makes Qt drop the slot's own return value, so the caller receives one reply, the
    // one `work` builds. It has to be set before the slot returns.
    message.setDelayedReply(true);
    // Bus, message and work are captured by value because the slot may have returned long before
    // the worker runs. `work` runs off the main thread and so must not touch widgets.
    QThreadPool::globalInstance()->start([bus, message, work = std::move(work)]() mutable { bus.send(work(message)); });
}

// Containers and Folders are one and the same here: both take whatever is not a file.
bool isContainerMember(const ZKFileDescPtr &d, OmbrixScriptPaths::Elements kind)
{
    using E = OmbrixScriptPaths::Elements;
    if (kind == E::Items)
        return true;
    const bool file = d->isFile();
    return kind == E::Files ? file : !file;
}

// The member descriptor of a folder entry.
ZKFileDescPtr memberDesc(const QByteArray &folder, const char *name)
{
    // The root folder already ends in a slash: "/" and "etc" give "/etc", while "/usr" and "lib"
    // need the slash added to give "/usr/lib".
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return ZKFileDesc::descNoResolve(path + name);
}

// Entry kinds from readdir where the file system tells them; otherwise one stat.
bool entryMatches(const QByteArray &folder, const struct dirent *entry, OmbrixScriptPaths::Elements kind)
{
    using E = OmbrixScriptPaths::Elements;
    if (kind == E::Items)
        return true;
    bool folderEntry;
    // d_type describes the entry itself, so a symbolic link is DT_LNK and counts as a file here
    // even when it points to a folder. Only file systems that answer DT_UNKNOWN cost a descriptor
    // for each entry.
    if (entry->d_type != DT_UNKNOWN) {
        folderEntry = entry->d_type == DT_DIR;
    } else {
        const ZKFileDescPtr d = memberDesc(folder, entry->d_name);
        folderEntry = d && d->isDirectory();
    }
    return kind == E::Files ? !folderEntry : folderEntry;
}

// Matches exactly "." and "..". Names such as ".config" or "..a" are ordinary entries. Each
// character is looked at only when the one before it did not end the string.
bool isDotEntry(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Reads a folder's entries in its own order until `visit` answers false. Answers 0 or errno.
int forEachEntry(const QByteArray &folder, const std::function<bool(const struct dirent *)> &visit)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return errno;
    // readdir() answers null both at the end of the folder and on failure, and only errno tells
    // the two apart. It is therefore cleared before the first read and again after a visit, whose
    // own calls may have set it.
    errno = 0;
    while (const struct dirent *entry = ::readdir(dir)) {
        if (isDotEntry(entry->d_name))
            continue;
        if (!visit(entry))
            break;
        errno = 0;
    }
    // Taken before closedir(), which may overwrite errno.
    const int error = errno;
    ::closedir(dir);
    return error;
}

// ENOENT and ENOTDIR both become "not found", since for the caller either means there is no such
// folder. Any other error, such as EACCES, becomes "not available" with the system's own text.
QDBusMessage errorFor(const QDBusMessage &message, int error, const QString &what)
{
    if (error == ENOENT || error == ENOTDIR)
        return message.createErrorReply(kScriptingErrorNotFound, QStringLiteral("%1: not a folder").arg(what));
    return message.createErrorReply(kScriptingErrorNotAvailable, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(strerror(error))));
}

// Null covers a null window, a window without a document and a document that is no file browser.
// The window adaptor relies on this as its test for a window that is still in use.
ZKFileBrowserDocument *documentOf(QWidget *window)
{
    return window ? dynamic_cast<ZKFileBrowserDocument *>(ZKRevealer::documentWithWindow(window)) : nullptr;
}

// Null browsers and browsers showing something other than a valid folder are left out, so the
// result can be shorter than the input and a position in it does not identify a browser.
QStringList targetsOf(const QList<Browser *> &browsers)
{
    QStringList out;
    for (Browser *b : browsers) {
        const ZKFileServerRequestPtr request = b ? b->serverRequest() : nullptr;
        if (request && request->type() == ZKFileServerRequest::Directory && request->directory() && request->directory()->isValid())
            out << OmbrixScriptPaths::answerForDesc(request->directory());
    }
    return out;
}
} // namespace

// ---- Paths ------------------------------------------------------------------------------------------

QString OmbrixScriptPaths::posixPathForColonPath(const QString &path)
{
    // With a volume labelled "Data" mounted at /mnt/data, both "Data:Music:AC/DC" and
    // ":Data:Music:AC/DC" become "/mnt/data/Music/AC:DC". A path starting with a slash passes
    // unchanged. An empty answer means no location was found; "computer" gives one too, so
    // descForPath() deals with that word before it calls here.
    if (path.startsWith(QLatin1Char('/')))
        return path;
    if (path == QLatin1String("computer"))
        return {};
    const QString colon = path.startsWith(QLatin1Char(':')) ? path.mid(1) : path;
    if (colon.isEmpty())
        return {};
    // split() yields at least one part even without a colon, so takeFirst() has something to take,
    // and "Data" alone names the root of that volume.
    QStringList parts = colon.split(QLatin1Char(':'));
    const QString label = parts.takeFirst();
    // The first component is a volume's label; the root volume's name means "/".
    QByteArray mountPoint;
    // The root volume is asked first and wins over another volume with the same label. Among the
    // others the first one in the manager's list wins.
    const ZKVolumePtr root = ZKVolumeMgr::volumeForPath("/");
    if (root && root->name == label)
        mountPoint = "/";
    if (mountPoint.isEmpty())
        for (const ZKVolumePtr &v : ZKVolumeMgr::volumes())
            if (v->name == label) {
                mountPoint = v->mountPoint;
                break;
            }
    if (mountPoint.isEmpty())
        return {};
    QString out = QFile::decodeName(mountPoint);
    for (QString part : std::as_const(parts)) {
        // Empty parts come from a closing or doubled colon, so "Data:Music:" and "Data:Music" lead
        // to the same folder.
        if (part.isEmpty())
            continue;
        part.replace(QLatin1Char('/'), QLatin1Char(':'));   // a "/" of the colon form is a ":" of the name
        // A mount point of "/" brings its own slash; adding another would give "//usr".
        if (!out.endsWith(QLatin1Char('/')))
            out += QLatin1Char('/');
        out += part;
    }
    return out;
}

// Tries the word "computer", then a file URL, then a POSIX or colon path. `why` may be null and is
// written only on refusal. A descriptor from here says nothing about whether the item exists, so
// callers test isValid() or stillExists() themselves. The computer level comes back as a
// descriptor too, and callers that need a real item must rule it out.
ZKFileDescPtr OmbrixScriptPaths::descForPath(const QString &path, QString *why)
{
    auto refuse = [why](const QString &reason) -> ZKFileDescPtr {
        if (why)
            *why = reason;
        return nullptr;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("an empty path"));
    // A C call would stop reading at the NUL and act on the shorter path, which is a different
    // item.
    if (path.contains(QChar(u'\0')))
        return refuse(QStringLiteral("a path with a NUL byte"));
    if (path == QLatin1String("computer"))
        return ZKFileDesc::computer();
    ZKFileDescPtr desc;
    if (path.startsWith(QLatin1String("file://"))) {
        const QUrl url(path, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
            return refuse(QStringLiteral("not a local file URL"));
        desc = ZKFileDesc::descWithURL(url);
    } else {
        const QString posix = posixPathForColonPath(path);
        if (posix.isEmpty())
            return refuse(QStringLiteral("no mounted volume has the label it begins with"));
        desc = ZKFileDesc::descNoResolve(posix);
    }
    if (!desc || !desc->nativePath().startsWith('/'))
        return refuse(QStringLiteral("not an absolute path"));
    // Repeated on the native path because a percent-encoded NUL in a URL does not show up in the
    // text tested above. The length can also be judged only here, once the bytes are known.
    if (desc->nativePath().size() >= kMaximumPathBytes || desc->nativePath().contains('\0'))
        return refuse(QStringLiteral("a path of 4096 bytes or more"));
    return desc;
}

// The reverse of posixPathForColonPath(): with "Data" mounted at /mnt/data, the folder
// /mnt/data/Music/AC:DC becomes "Data:Music:AC/DC:". The closing colon marks a folder; a file gets
// none. A path that belongs to no known volume is answered in its POSIX form.
QString OmbrixScriptPaths::colonPathForDesc(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer())
        return QStringLiteral("computer");
    const ZKVolumePtr volume = ZKVolumeMgr::volumeForPath(desc->nativePath());
    if (!volume)
        return desc->path();
    // Cutting "/mnt/data" from "/mnt/data/Music" leaves "/Music", while cutting "/" from
    // "/usr/lib" leaves "usr/lib". The test on the next line brings both to the same form.
    QByteArray below = desc->nativePath().mid(volume->mountPoint.size());
    if (below.startsWith('/'))
        below = below.mid(1);
    QString out = volume->name;
    // A colon inside a name is swapped for a slash, since in this form the colon separates the
    // parts. A slash cannot occur in a file name, so the swap can be undone without doubt.
    for (const QByteArray &part : below.split('/'))
        if (!part.isEmpty())
            out += QLatin1Char(':') + QFile::decodeName(part).replace(QLatin1Char(':'), QLatin1Char('/'));
    if (desc->isDirectory() && !out.endsWith(QLatin1Char(':')))
        out += QLatin1Char(':');
    return out;
}

// Whatever this answers can be sent back as an argument, since descForPath() reads all three
// forms. D-Bus strings must be valid UTF-8, so a path with other bytes goes out as a
// percent-encoded URL, which keeps each byte.
QString OmbrixScriptPaths::answerForDesc(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer())
        return QStringLiteral("computer");
    if (desc->pathIsUtf8())
        return desc->path();
    return desc->URL().toString(QUrl::FullyEncoded);
}

// The match is exact, including case. For an unknown name `*out` is not written, so a caller must
// look at the answer before it uses the kind.
bool OmbrixScriptPaths::elementsForName(const QString &name, Elements *out)
{
    static const QHash<QString, Elements> names = {
        {QStringLiteral("items"), Elements::Items}, {QStringLiteral("containers"), Elements::Containers},
        {QStringLiteral("folders"), Elements::Folders}, {QStringLiteral("files"), Elements::Files}};
    const auto it = names.constFind(name);
    if (it == names.cend())
        return false;
    *out = *it;
    return true;
}

// An empty `folder` selects the computer level. Otherwise the entries come in the order the file
// system gives them, unsorted. When reading fails midway, the entries found so far are still
// returned beside `*error`, so callers must check the error first.
QStringList OmbrixScriptPaths::listElements(const QByteArray &folder, Elements kind, int *error)
{
    QStringList out;
    *error = 0;
    if (folder.isEmpty()) {
        // The computer level: the mounted volumes, all of them containers.
        if (kind != Elements::Files)
            for (const ZKFileDescPtr &v : ZKDefaultDirectory::computerContents())
                out << answerForDesc(v);
        return out;
    }
    *error = forEachEntry(folder, [&](const struct dirent *entry) {
        if (entryMatches(folder, entry, kind))
            out << answerForDesc(memberDesc(folder, entry->d_name));
        return true;
    });
    return out;
}

// The index counts from 0 and only over entries of the wanted kind. It matches a position in
// listElements() only while the folder stays unchanged between the calls. A negative index or one
// past the end gives an empty string.
QString OmbrixScriptPaths::elementAt(const QByteArray &folder, Elements kind, qint64 index, int *error)
{
    *error = 0;
    if (index < 0)
        return {};
    if (folder.isEmpty()) {
        const QStringList all = listElements(folder, kind, error);
        return index < all.size() ? all[index] : QString();
    }
    QString found;
    qint64 seen = 0;
    *error = forEachEntry(folder, [&](const struct dirent *entry) {
        if (!entryMatches(folder, entry, kind))
            return true;
        // The comparison uses the count before it is raised: with index 2 the first two matches
        // compare as 0 and 1 and are passed over, and the third compares as 2 and is taken.
        if (seen++ < index)
            return true;
        found = answerForDesc(memberDesc(folder, entry->d_name));
        return false;
    });
    return found;
}

// Builds the member's path directly instead of reading the folder. The name must therefore be a
// single component: with a slash in it, or as "..", it would lead to an item that is not in this
// folder.
QString OmbrixScriptPaths::elementNamed(const QByteArray &folder, Elements kind, const QString &name, int *error)
{
    *error = 0;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QChar(u'\0')))
        return {};
    if (folder.isEmpty()) {
        // At this level nothing is looked up on disk: the name is compared with the listed
        // volumes, the root volume by its display name and the others by their name. Asking for
        // files finds nothing, as volumes are containers.
        for (const ZKFileDescPtr &v : ZKDefaultDirectory::computerContents())
            if (kind != Elements::Files && (v->nativePath() == "/" ? v->displayName() : v->name()) == name)
                return answerForDesc(v);
        return {};
    }
    const ZKFileDescPtr member = memberDesc(folder, QFile::encodeName(name).constData());
    if (!member || !member->isValid()) {
        // A member that does not exist is no error by itself, so the folder is checked to find out
        // which of the two is missing. stat() follows links, so a link to a folder passes. ENOTDIR
        // then reaches the caller as "not a folder".
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            *error = ENOTDIR;
        return {};
    }
    // A member of the wrong kind is treated like a missing one: asking for a folder's name among
    // the files gives an empty string.
    return isContainerMember(member, kind) ? answerForDesc(member) : QString();
}

// `shift` picks the class: 6 for the owner, 3 for the group, 0 for others. Mode 0640 reads as
// "read write", "read only" and "none". The execute bit is not shown, so a class with execute
// alone also reads as "none".
QString OmbrixScriptPaths::permissionText(quint32 mode, int shift)
{
    const bool r = mode & (04u << shift);
    const bool w = mode & (02u << shift);
    return r && w ? QStringLiteral("read write") : w ? QStringLiteral("write only") : r ? QStringLiteral("read only") : QStringLiteral("none");
}

// Replaces just the read and write bits of one class. Mode 0755 with shift 3 and "read write" is
// first cut to 0715 and then becomes 0775; the group's execute bit and the other classes stay.
// Unknown text answers false and leaves `*mode` as it was.
bool OmbrixScriptPaths::applyPermissionText(quint32 *mode, int shift, const QString &text)
{
    static const QHash<QString, quint32> bits = {{QStringLiteral("read write"), 06}, {QStringLiteral("read only"), 04},
                                                 {QStringLiteral("write only"), 02}, {QStringLiteral("none"), 0}};
    const auto it = bits.constFind(text);
    if (it == bits.cend())
        return false;
    *mode = (*mode & ~(06u << shift)) | (*it << shift);
    return true;
}

// Needs a descriptor of a real item: it is dereferenced at once, and ItemProperties() turns the
// computer level away beforehand. Which keys the map holds depends on the item, so readers must
// allow for absent ones.
QVariantMap OmbrixScriptPaths::itemProperties(const ZKFileDescPtr &desc)
{
    QVariantMap p;
    const bool boot = desc->nativePath() == "/";
    const ZKVolumePtr volume = ZKVolumeMgr::volumeForPath(desc->nativePath());
    // The root folder's own name would be just "/", so the volume's label is used for it, and the
    // display name when there is no label.
    const QString label = boot && volume ? volume->name : QString();
    p.insert(QStringLiteral("name"), boot ? (label.isEmpty() ? desc->displayName() : label) : desc->name());
    p.insert(QStringLiteral("displayedName"), boot && !label.isEmpty() ? label : desc->displayName());
    const ZKFileDescPtr parent = desc->parentDesc();
    // An item without a valid parent keeps the key, with an empty string as its value.
    p.insert(QStringLiteral("container"), parent && parent->isValid() ? answerForDesc(parent) : QString());
    p.insert(QStringLiteral("extension"), desc->extension());
    p.insert(QStringLiteral("kind"), desc->mimeType().comment());
    p.insert(QStringLiteral("group"), desc->groupName());
    p.insert(QStringLiteral("owner"), desc->ownerName());
    p.insert(QStringLiteral("URL"), desc->URL().toString(QUrl::FullyEncoded));
    // "path" carries the colon form and "POSIXPath" the form answerForDesc() gives. Both can be
    // passed back to descForPath().
    p.insert(QStringLiteral("path"), colonPathForDesc(desc));
    p.insert(QStringLiteral("POSIXPath"), answerForDesc(desc));
    // The casts fix the type sent over the bus to an unsigned 64-bit number, whatever type the
    // descriptor uses for sizes.
    p.insert(QStringLiteral("logicalSize"), qulonglong(desc->size()));
    p.insert(QStringLiteral("physicalSize"), qulonglong(desc->allocatedSize()));
    p.insert(QStringLiteral("locked"), desc->isReadOnly());
    // A date that is not known leaves its key out; sent as 0 it would read as the start of 1970.
    if (desc->modificationDate().isValid())
        p.insert(QStringLiteral("modificationDate"), desc->modificationDate().toSecsSinceEpoch());
    if (desc->creationDate().isValid())
        p.insert(QStringLiteral("creationDate"), desc->creationDate().toSecsSinceEpoch());
    p.insert(QStringLiteral("disk"), volume ? answerForDesc(ZKFileDesc::descNoResolve(volume->mountPoint)) : QString());
    const QList<int> labels = desc->displayLabels();
    // One number is sent even when the item has several labels: the first one, or 0 for none.
    p.insert(QStringLiteral("labelIndex"), uint(labels.isEmpty() ? 0 : labels.first()));
    p.insert(QStringLiteral("extensionHidden"), false);
    p.insert(QStringLiteral("ownerPermissions"), permissionText(desc->mode(), 6));
    p.insert(QStringLiteral("groupPermissions"), permissionText(desc->mode(), 3));
    p.insert(QStringLiteral("otherPermissions"), permissionText(desc->mode(), 0));
    if (desc->isFile()) {
        // Files have no type or creator codes here.
        p.insert(QStringLiteral("type"), QString());
        p.insert(QStringLiteral("creator"), QString());
    } else if (desc->isVolume() && volume) {
        // Only for the descriptor of a volume itself; a folder inside a volume gets neither these
        // keys nor the two for files.
        p.insert(QStringLiteral("capacity"), qulonglong(volume->capacity()));
        p.insert(QStringLiteral("freeSpace"), qulonglong(volume->freeSpace()));
        p.insert(QStringLiteral("ejectable"), volume->ejectable);
        p.insert(QStringLiteral("localVolume"), !volume->network);
        p.insert(QStringLiteral("bootDisk"), boot);
    }
    return p;
}

// ---- The service ------------------------------------------------------------------------------------

OmbrixScripting::OmbrixScripting(QObject *parent) : QObject(parent), m_bus(QString()) {}

// Takes the window paths off the bus. The window objects have this object as their parent and are
// deleted with it.
OmbrixScripting::~OmbrixScripting()
{
    if (m_bus.isConnected())
        for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it)
            m_bus.unregisterObject(kScriptingWindowPathPrefix + QString::number(it.key()));
}

// Without a connected bus or an application object it answers false and changes nothing. The
// adaptor becomes a child of `applicationObject` but calls back into this object, so both have to
// stay alive while calls can arrive.
bool OmbrixScripting::install(QDBusConnection bus, QObject *applicationObject)
{
    if (!bus.isConnected() || !applicationObject)
        return false;
    m_bus = bus;
    // QtDBus can marshal these list types only once they are registered, so this comes before the
    // adaptors that answer with them.
    qDBusRegisterMetaType<QList<int>>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    new OmbrixScriptingAdaptor(this, applicationObject);
    new OmbrixBusProperties(m_bus, applicationObject);
    // A window's object is there as soon as the window has been used.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { syncWindows(); });
    // Windows that are already open get their objects now and need not wait for the next change of
    // focus.
    syncWindows();
    return true;
}

// Brings m_windows in line with the browser windows that are open and answers their paths in the
// order ZKRevealer lists them, on which index() depends. An object is kept from call to call, so a
// path a script holds stays good while its window is open.
QList<QDBusObjectPath> OmbrixScripting::syncWindows()
{
    QList<QDBusObjectPath> paths;
    QSet<qint64> seen;
    for (QWidget *w : ZKRevealer::browserWindows(true)) {
        auto *window = qobject_cast<ZKWindow *>(w);
        if (!window || !documentOf(window))
            continue;
        const qint64 id = window->windowIdentifier();
        const QString path = kScriptingWindowPathPrefix + QString::number(id);
        if (!m_windows.contains(id)) {
            auto *object = new OmbrixScriptingWindow(this, window);
            // When the path cannot be registered, nothing is stored in m_windows, so the next call
            // tries again for this window.
            if (!m_bus.registerObject(path, object, QDBusConnection::ExportAdaptors)) {
                delete object;
                continue;
            }
            m_windows.insert(id, object);
        }
        seen.insert(id);
        paths << QDBusObjectPath(path);
    }
    // Drops the objects whose windows were not seen above. erase() answers the next position,
    // hence no increment in the loop head. deleteLater() is needed because index() calls this
    // function from a window object's own adaptor: deleting that object at once would pull it away
    // under the running call.
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        m_bus.unregisterObject(kScriptingWindowPathPrefix + QString::number(it.key()));
        it.value()->deleteLater();
        it = m_windows.erase(it);
    }
    return paths;
}

// ---- The application's interface ----------------------------------------------------------------------

OmbrixScriptingAdaptor::OmbrixScriptingAdaptor(OmbrixScripting *scripting, QObject *applicationObject)
    : QDBusAbstractAdaptor(applicationObject), m_scripting(scripting)
{
    // Signals of the application object are not passed on to the bus by this adaptor.
    setAutoRelaySignals(false);
}

bool OmbrixScriptingAdaptor::allowed(const QDBusMessage &message)
{
    // After a false answer the slots return at once and send nothing themselves.
    return OmbrixBusAccess::allowSender(m_scripting->bus(), message);
}

void OmbrixScriptingAdaptor::fail(const QDBusMessage &message, const QString &name, const QString &text)
{
    // Without this mark Qt would also send the slot's normal reply when it returns, in addition to
    // the error. The caller of fail() must return afterwards and send no other answer.
    message.setDelayedReply(true);
    m_scripting->bus().send(message.createErrorReply(name, text));
}

// Null means that the error has already been sent and the slot just has to return. The computer
// level is let through without the isValid() test; slots that cannot work with it refuse it
// themselves.
ZKFileDescPtr OmbrixScriptingAdaptor::itemOrError(const QVariant &value, const QDBusMessage &message)
{
    const QVariant v = unwrap(value);
    if (v.userType() != QMetaType::QString) {
        fail(message, kScriptingErrorInvalidArgument, QStringLiteral("The item must be given as a path string."));
        return nullptr;
    }
    QString why;
    const ZKFileDescPtr desc = OmbrixScriptPaths::descForPath(v.toString(), &why);
    if (!desc) {
        // Only the first 200 characters of the argument are repeated, which keeps the error short
        // for a very long one.
        fail(message, kScriptingErrorInvalidArgument, QStringLiteral("%1: %2").arg(v.toString().left(200), why));
        return nullptr;
    }
    if (!desc->isComputer() && !desc->isValid()) {
        fail(message, kScriptingErrorNotFound, QStringLiteral("%1: No such file or directory").arg(v.toString().left(200)));
        return nullptr;
    }
    return desc;
}

// Without an active browser the answer is an empty list, the same as when nothing is selected.
QStringList OmbrixScriptingAdaptor::selection()
{
    QStringList out;
    if (Browser *b = ZKRevealer::activeBrowser(false))
        for (const ZKFileDescPtr &d : b->selectedDescs(false))
            out << OmbrixScriptPaths::answerForDesc(d);
    return out;
}

QString OmbrixScriptingAdaptor::startupDisk() { return QStringLiteral("/"); }
QString OmbrixScriptingAdaptor::trash() { return OmbrixScriptPaths::answerForDesc(ZKDefaultDirectory::trash()); }
QString OmbrixScriptingAdaptor::desktop() { return OmbrixScriptPaths::answerForDesc(ZKDefaultDirectory::desktop()); }
QString OmbrixScriptingAdaptor::home() { return OmbrixScriptPaths::answerForDesc(ZKDefaultDirectory::home()); }
// Reading this also registers windows opened since the last sync, so each path answered has an
// object behind it.
QList<QDBusObjectPath> OmbrixScriptingAdaptor::browserWindows() { return m_scripting->syncWindows(); }
QList<QDBusObjectPath> OmbrixScriptingAdaptor::infoWindows() { return {}; }   // no Get Info windows yet

QStringList OmbrixScriptingAdaptor::disks()
{
    QStringList out;
    for (const ZKFileDescPtr &v : ZKDefaultDirectory::computerContents())
        out << OmbrixScriptPaths::answerForDesc(v);
    return out;
}

// Paths that cannot be read or no longer exist are dropped without a word as long as one item is
// left. An empty list ends in the "none exists" error, so this call cannot be used to clear the
// selection.
void OmbrixScriptingAdaptor::SetSelection(const QStringList &paths, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    Browser *browser = ZKRevealer::activeBrowser(false);
    if (!browser)
        return fail(message, kScriptingErrorNotAvailable, QStringLiteral("No browser is open."));
    ZKFileDescList descs;
    for (const QString &path : paths)
        if (const ZKFileDescPtr d = OmbrixScriptPaths::descForPath(path); d && !d->isComputer() && d->isValid() && d->stillExists())
            descs << d;
    if (descs.isEmpty())
        return fail(message, kScriptingErrorNotFound, QStringLiteral("None of the items exists."));
    browser->selectDescs(descs, false, true);
}

void OmbrixScriptingAdaptor::Reveal(const QDBusVariant &path, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    // There is no else branch, because itemOrError() has already answered when it gives null.
    if (const ZKFileDescPtr desc = itemOrError(path.variant(), message))
        ZKRevealer::revealItem(desc, ZKRevealParameters::params(false), ZKRevealer::behaviorFromUserDefaults());
}

void OmbrixScriptingAdaptor::Select(const QDBusVariant &paths, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    const std::optional<QStringList> list = stringOrList(paths.variant());
    if (!list)
        return fail(message, kScriptingErrorInvalidArgument, QStringLiteral("Select takes a path or a list of paths."));
    // Grouped by parent folder; the groups come in the order of the list.
    QList<ZKFileDescList> groups;
    // Holds the position of each parent's group in `groups`. The list keeps the order of first
    // appearance, which a hash alone would lose: /a/1, /b/2, /a/3 gives the group /a/1, /a/3 and
    // then the group /b/2.
    QHash<QString, qsizetype> groupOfParent;
    for (const QString &path : *list) {
        const ZKFileDescPtr d = OmbrixScriptPaths::descForPath(path);
        // An item is selected inside its parent folder, so one without a valid parent, the
        // computer level included, is skipped.
        const ZKFileDescPtr parent = d && !d->isComputer() && d->isValid() ? d->parentDesc() : nullptr;
        if (!parent || !parent->isValid())
            continue;
        const QString key = parent->dictionaryKey();
        if (!groupOfParent.contains(key)) {
            groupOfParent.insert(key, groups.size());
            groups.append(ZKFileDescList());
        }
        groups[groupOfParent.value(key)] << d;
    }
    if (groups.isEmpty())
        return fail(message, kScriptingErrorNotFound, QStringLiteral("None of the items exists."));
    // The first group goes into the current browser. If the later ones did so too, each would
    // replace the folder shown before it, so that setting is turned into tabs for them: with three
    // groups, the first appears in this browser and the other two in tabs.
    ZKRevealBehavior later = ZKRevealer::behaviorFromUserDefaults();
    if (later == ZKRevealBehaviorThisBrowser)
        later = ZKRevealBehaviorTabOrNewTab;
    for (qsizetype i = 0; i < groups.size(); ++i)
        ZKRevealer::revealParentAndSelectItems(groups[i], nullptr, nullptr, i == 0 ? ZKRevealBehaviorThisBrowser : later);
}

// Answers false, not an error, for a value that is no string, a path that cannot be read and the
// computer level.
bool OmbrixScriptingAdaptor::Exists(const QDBusVariant &path, const QDBusMessage &message)
{
    if (!allowed(message))
        return false;
    const QVariant v = unwrap(path.variant());
    // The path is examined on the worker because a slow or dead network mount could otherwise hold
    // up the user interface. The `false` returned below is not sent.
    answerLater(m_scripting->bus(), message, [v](const QDBusMessage &m) {
        bool exists = false;
        if (v.userType() == QMetaType::QString)
            if (const ZKFileDescPtr d = OmbrixScriptPaths::descForPath(v.toString()); d && !d->isComputer())
                exists = d->isValid() && ZKPathUtilities::pathOK(d->nativePath());
        return m.createReply(QVariant(exists));
    });
    return false;
}

void OmbrixScriptingAdaptor::Delete(const QDBusVariant &path, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    const ZKFileDescPtr desc = itemOrError(path.variant(), message);
    if (!desc)
        return;
    // itemOrError() lets the computer level pass, so it is refused here, together with volumes.
    // Files and folders below a volume go to the trash manager, not straight to deletion.
    if (desc->isComputer() || desc->isVolume())
        return fail(message, kScriptingErrorInvalidArgument, QStringLiteral("The computer level and volumes cannot be deleted."));
    QOTrashManager::sharedManager().trashURL(desc->URL(), ZKActionToken::moveToTrash());
}

void OmbrixScriptingAdaptor::Eject(const QDBusVariant &path, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    const ZKFileDescPtr desc = itemOrError(path.variant(), message);
    if (!desc)
        return;
    // "/" is a mounted volume too and needs its own test, since the running system depends on it.
    if (desc->isComputer() || !desc->isVolume() || desc->nativePath() == "/")
        return fail(message, kScriptingErrorInvalidArgument, QStringLiteral("Only a mounted volume can be ejected."));
    ZKVolumeUnmounter::ejectVolumeWithModifiers(desc, 0);
}

// Without an application, files and packages go to the launcher and plain folders are shown in a
// window. With one, folders go to the launcher as well, to be opened by that application.
void OmbrixScriptingAdaptor::Open(const QDBusVariant &paths, const QString &using_, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    QString application;
    if (!using_.isEmpty()) {
        // The application is settled before the first item is handled, so a wrong one ends the
        // call with nothing opened. An empty string means that none was named.
        ZKFileDescPtr app = OmbrixScriptPaths::descForPath(using_);
        app = app && !app->isComputer() ? ZKFileDesc::descResolve(app->nativePath()) : nullptr;
        if (!app || !app->isValid())
            return fail(message, kScriptingErrorNotFound, QStringLiteral("%1: no such application").arg(using_.left(200)));
        application = app->path();
    }
    const std::optional<QStringList> list = stringOrList(paths.variant());
    if (!list)
        return fail(message, kScriptingErrorInvalidArgument, QStringLiteral("Open takes a path or a list of paths."));
    // A missing item does not stop the others. Those that exist are opened first, and one error
    // then lists the missing ones line by line, so an error reply here does not mean that nothing
    // was opened.
    QStringList missing;
    for (const QString &path : *list) {
        const ZKFileDescPtr d = OmbrixScriptPaths::descForPath(path);
        if (!d || d->isComputer() || !d->isValid()) {
            missing << path.left(200);
            continue;
        }
        // Documents and programs go to the launcher, which asks before it runs a program.
        if (d->isFile() || d->isPackage() || !application.isEmpty())
            ZKFileLauncher::sharedInstance().launch(d, application, nullptr);
        else
            ZKRevealer::revealItem(d, ZKRevealParameters::params(false), ZKRevealBehaviorAnyWindow);
    }
    if (!missing.isEmpty())
        fail(message, kScriptingErrorNotFound, missing.join(QLatin1Char('\n')) + QStringLiteral(": No such file or directory"));
}

void OmbrixScriptingAdaptor::Info(const QDBusVariant &path, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    // The path is checked first, so a bad path gets its own error before the general refusal.
    if (itemOrError(path.variant(), message))
        fail(message, kScriptingErrorNotAvailable, QStringLiteral("Ombrix has no Get Info window yet."));
}

void OmbrixScriptingAdaptor::moveOrCopy(const QDBusVariant &paths, const QString &to, bool copy, const QDBusMessage &message)
{
    bool wasList = false;
    const std::optional<QStringList> list = stringOrList(paths.variant(), &wasList);
    // stringOrList() accepts a bare string as well, so the second test is what insists on a list.
    if (!list || !wasList)
        return fail(message, kScriptingErrorInvalidArgument, QStringLiteral("The items must be given as a list of paths."));
    QList<QUrl> sources;
    for (const QString &path : *list)
        if (const ZKFileDescPtr d = OmbrixScriptPaths::descForPath(path); d && !d->isComputer() && d->isValid())
            sources << d->URL();
    // Checked before the sources are counted: when both are wrong, the caller hears about the
    // destination. Sources that do not exist were dropped above, and the operation runs with those
    // left, if any.
    const ZKFileDescPtr destination = OmbrixScriptPaths::descForPath(to);
    if (!destination || destination->isComputer() || !destination->isValid() || !destination->isDirectory())
        return fail(message, kScriptingErrorNotFound, QStringLiteral("%1: not a folder").arg(to.left(200)));
    if (sources.isEmpty())
        return fail(message, kScriptingErrorNotFound, QStringLiteral("None of the items exists."));
    // Name conflicts go to the copy manager, which never replaces silently.
    QOCopyManager::sharedManager().kopyWithActionToken(copy ? ZKActionToken::kopy() : ZKActionToken::move(), copy, sources,
                                                       destination->URL(), false);
}

void OmbrixScriptingAdaptor::Move(const QDBusVariant &paths, const QString &to, bool, const QDBusMessage &message)
{
    if (allowed(message))
        moveOrCopy(paths, to, false, message);
}

void OmbrixScriptingAdaptor::Copy(const QDBusVariant &paths, const QString &to, bool, const QDBusMessage &message)
{
    if (allowed(message))
        moveOrCopy(paths, to, true, message);
}

void OmbrixScriptingAdaptor::EmptyTrash(const QDBusMessage &message)
{
    if (allowed(message))
        QOTrashManager::sharedManager().emptyTrash(ZKActionToken::emptyTrash());
}

namespace {
// The toolbar of the front browser window.
ZKToolbar *frontBrowserToolbar()
{
    // dynamic_cast passes null through, so a missing document, one of another kind and one without
    // a toolbar controller all end in null.
    auto *document = dynamic_cast<ZKFileBrowserDocument *>(ZKRevealer::activeBrowserDocument());
    return document && document->toolbarController() ? document->toolbarController()->toolbar() : nullptr;
}

// Whether the item exists, asked on a worker; `then` runs on the main thread with the answer.
void existsThen(const ZKFileDescPtr &desc, std::function<void(bool)> then)
{
    // stillExists() can wait for a disk, so it is asked off the main thread. A null descriptor
    // counts as not existing, and `then` runs in that case too, so the caller's reply is sent
    // either way.
    QThreadPool::globalInstance()->start([desc, then = std::move(then)]() mutable {
        const bool exists = desc && desc->stillExists();
        ZKPerform::onMainThread([exists, then = std::move(then)] { then(exists); });
    });
}
} // namespace

// A path item for an existing file at `position` (lowered to the item count); an item for the
// same path moves there. Answers the index, or -1.
int OmbrixScriptingAdaptor::AddCustomToolbarItem(const QDBusVariant &path, int position, const QDBusMessage &message)
{
    if (!allowed(message))
        return -1;
    const QVariant v = unwrap(path.variant());
    // Refusals down to the delayed mark are sent as the slot's ordinary return value. After the
    // mark the value at the end is ignored and only the closure answers.
    if (v.userType() != QMetaType::QString || v.toString().isEmpty() || position < 0 || !frontBrowserToolbar())
        return -1;
    const ZKFileDescPtr desc = OmbrixScriptPaths::descForPath(v.toString());
    if (!desc || desc->isComputer() || !ZKToolbar::isPathIdentifier(desc->path()))
        return -1;
    message.setDelayedReply(true);
    QDBusConnection bus = m_scripting->bus();
    existsThen(desc, [bus, message, desc, position](bool exists) mutable {
        int answer = -1;
        // Fetched anew, because the front window may have changed or closed while the worker was
        // asking.
        ZKToolbar *toolbar = frontBrowserToolbar();
        if (exists && toolbar) {
            const QString identifier = desc->path();
            int old = -1;
            toolbar->itemWithIdentifier(identifier, &old);
            if (old >= 0)
                toolbar->removeItemAtIndex(old);
            // Counted after the old entry is gone. With five items, the path already among them
            // and position 9, four remain and the item goes in at index 4, the end. The position
            // thus refers to the toolbar without the old entry.
            answer = qMin(position, int(toolbar->itemIdentifiers().size()));
            toolbar->insertItemWithItemIdentifier(identifier, answer);
        }
        bus.send(message.createReply(answer));
    });
    return -1;
}

// The first item labelled `label` goes when it stands for an existing file. Answers the index it
// had, or -1 (a standard item keeps its place).
int OmbrixScriptingAdaptor::RemoveCustomToolbarItem(const QString &label, const QDBusMessage &message)
{
    if (!allowed(message))
        return -1;
    ZKToolbar *toolbar = frontBrowserToolbar();
    if (!toolbar || label.isEmpty())
        return -1;
    const QStringList identifiers = toolbar->itemIdentifiers();
    qsizetype found = -1;
    for (qsizetype i = 0; i < identifiers.size() && found < 0; ++i)
        if (toolbar->labelOfItemAtIndex(int(i)) == label)
            found = i;
    // Only the first item with the label is considered. If that is a standard item, the call
    // answers -1 even when a path item further on has the same label.
    if (found < 0 || !ZKToolbar::isPathIdentifier(identifiers.at(found)))
        return -1;
    const QString identifier = identifiers.at(found);
    message.setDelayedReply(true);
    QDBusConnection bus = m_scripting->bus();
    // The identifier is carried over and not the index found above, since items may move while the
    // worker runs. The index is looked up again in the toolbar that is in front by then.
    existsThen(ZKFileDesc::descNoResolve(identifier), [bus, message, identifier](bool exists) mutable {
        int answer = -1;
        ZKToolbar *toolbar = frontBrowserToolbar();
        if (exists && toolbar) {
            toolbar->itemWithIdentifier(identifier, &answer);
            if (answer >= 0)
                toolbar->removeItemAtIndex(answer);
        }
        bus.send(message.createReply(answer));
    });
    return -1;
}

QVariantMap OmbrixScriptingAdaptor::ItemProperties(const QString &path, const QDBusMessage &message)
{
    if (!allowed(message))
        return {};
    const ZKFileDescPtr desc = itemOrError(path, message);
    if (!desc)
        return {};
    // Has to come before the worker starts, because itemProperties() expects a real item.
    if (desc->isComputer()) {
        fail(message, kScriptingErrorInvalidArgument, QStringLiteral("The computer level has no item properties."));
        return {};
    }
    // freshDesc() is called inside the worker, so file access it needs does not hold up the main
    // thread.
    answerLater(m_scripting->bus(), message, [desc](const QDBusMessage &m) {
        return m.createReply(QVariant::fromValue(OmbrixScriptPaths::itemProperties(desc->freshDesc())));
    });
    return {};
}

void OmbrixScriptingAdaptor::SetItemProperty(const QString &path, const QString &key, const QDBusVariant &value,
                                             const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    const ZKFileDescPtr desc = itemOrError(path, message);
    if (!desc)
        return;
    // Separate from the test for unknown keys below: these two names are known, and the caller
    // learns that they are not supported and not merely misspelt.
    if (key == QLatin1String("type") || key == QLatin1String("creator"))
        return fail(message, kScriptingErrorNotSupported, QStringLiteral("Files have no type or creator codes here."));
    // The only keys that can be set, each with the shift of its class in the mode bits.
    static const QHash<QString, int> shifts = {{QStringLiteral("ownerPermissions"), 6}, {QStringLiteral("groupPermissions"), 3},
                                               {QStringLiteral("otherPermissions"), 0}};
    if (!shifts.contains(key))
        return fail(message, kScriptingErrorInvalidArgument, QStringLiteral("%1 cannot be set.").arg(key.left(100)));
    const QVariant v = unwrap(value.variant());
    // One class is changed at a time, so the present mode is read first and the rest of its bits
    // are written back. The computer level has no mode; its 0 is never used, since the next test
    // refuses it.
    quint32 mode = desc->isComputer() ? 0 : desc->freshDesc()->permissions();
    if (desc->isComputer() || v.userType() != QMetaType::QString || !OmbrixScriptPaths::applyPermissionText(&mode, shifts.value(key), v.toString()))
        return fail(message, kScriptingErrorInvalidArgument,
                    QStringLiteral("Permissions are \"read write\", \"read only\", \"write only\" or \"none\"."));
    // With flags 0 the call follows a symbolic link, so it is the mode of the link's target that
    // changes.
    if (::fchmodat(AT_FDCWD, desc->nativePath().constData(), mode, 0) != 0)
        return fail(message, errno == EPERM || errno == EACCES ? QStringLiteral("org.freedesktop.DBus.Error.AccessDenied") : kScriptingErrorNotAvailable,
                    QStringLiteral("%1: %2").arg(desc->displayName(), QString::fromLocal8Bit(strerror(errno))));
}

namespace {
// The folder and element kind of an element request, or an error sent.
bool elementRequest(const QString &path, const QString &element, ZKFileDescPtr *desc, OmbrixScriptPaths::Elements *kind, QString *why)
{
    // The element name is checked first and decides the message when both arguments are wrong.
    // Whether the folder exists is not tested here; the worker finds out when it reads it.
    if (!OmbrixScriptPaths::elementsForName(element, kind)) {
        *why = QStringLiteral("Elements are \"items\", \"containers\", \"folders\" or \"files\".");
        return false;
    }
    *desc = OmbrixScriptPaths::descForPath(path, why);
    return *desc != nullptr;
}
} // namespace

// True means that both `*desc` and `*kind` are set. After false the slot returns at once, without
// touching `kind`, which may be unset.
bool OmbrixScriptingAdaptor::elementArguments(const QString &path, const QString &element, const QDBusMessage &message,
                                              ZKFileDescPtr *desc, OmbrixScriptPaths::Elements *kind)
{
    if (!allowed(message))
        return false;
    QString why;
    if (!elementRequest(path, element, desc, kind, &why)) {
        fail(message, kScriptingErrorInvalidArgument, why);
        return false;
    }
    return true;
}

QStringList OmbrixScriptingAdaptor::Elements(const QString &path, const QString &element, const QDBusMessage &message)
{
    ZKFileDescPtr desc;
    OmbrixScriptPaths::Elements kind;
    if (!elementArguments(path, element, message, &desc, &kind))
        return {};
    // The descriptor, kind and path are copied into the closure, as the slot's variables are gone
    // when it runs. `path` serves only for the error text, which names the folder as the caller
    // wrote it.
    answerLater(m_scripting->bus(), message, [desc, kind, path](const QDBusMessage &m) {
        int error = 0;
        const QStringList list = OmbrixScriptPaths::listElements(desc->nativePath(), kind, &error);
        return error ? errorFor(m, error, path.left(200)) : m.createReply(list);
    });
    return {};
}

QString OmbrixScriptingAdaptor::ElementAt(const QString &path, const QString &element, qlonglong index, const QDBusMessage &message)
{
    ZKFileDescPtr desc;
    OmbrixScriptPaths::Elements kind;
    if (!elementArguments(path, element, message, &desc, &kind))
        return {};
    answerLater(m_scripting->bus(), message, [desc, kind, index, path](const QDBusMessage &m) {
        int error = 0;
        const QString found = OmbrixScriptPaths::elementAt(desc->nativePath(), kind, index, &error);
        // A folder that cannot be read and an index outside its elements give different errors:
        // the first names the folder, the second the index.
        if (error)
            return errorFor(m, error, path.left(200));
        return found.isEmpty() ? m.createErrorReply(kScriptingErrorNotFound, QStringLiteral("No element at %1.").arg(index))
                               : m.createReply(found);
    });
    return {};
}

QString OmbrixScriptingAdaptor::ElementNamed(const QString &path, const QString &element, const QString &name, const QDBusMessage &message)
{
    ZKFileDescPtr desc;
    OmbrixScriptPaths::Elements kind;
    if (!elementArguments(path, element, message, &desc, &kind))
        return {};
    answerLater(m_scripting->bus(), message, [desc, kind, name, path](const QDBusMessage &m) {
        int error = 0;
        const QString found = OmbrixScriptPaths::elementNamed(desc->nativePath(), kind, name, &error);
        if (error)
            return errorFor(m, error, path.left(200));
        // An empty result stands for a missing member, one of another kind, or a name that is not
        // a single path component.
        return found.isEmpty() ? m.createErrorReply(kScriptingErrorNotFound, QStringLiteral("%1: no such element").arg(name.left(200)))
                               : m.createReply(found);
    });
    return {};
}

QString OmbrixScriptingAdaptor::DiskNamed(const QString &name, const QDBusMessage &message)
{
    if (!allowed(message))
        return {};
    answerLater(m_scripting->bus(), message, [name](const QDBusMessage &m) {
        // The name takes the same route as a path, so the label "Data" and the mount point
        // "/mnt/data" both find the volume. isVolume() then refuses a folder inside a volume, such
        // as "Data:Music".
        const ZKFileDescPtr d = OmbrixScriptPaths::descForPath(name);
        if (!d || d->isComputer() || !d->isValid() || !d->isVolume())
            return m.createErrorReply(kScriptingErrorNotFound, QStringLiteral("%1: no such disk").arg(name.left(200)));
        return m.createReply(OmbrixScriptPaths::answerForDesc(d));
    });
    return {};
}

void OmbrixScriptingAdaptor::ShowInfoWindow(const QString &path, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    if (itemOrError(path, message))
        fail(message, kScriptingErrorNotAvailable, QStringLiteral("Ombrix has no Get Info window yet."));
}

// ---- Window objects ---------------------------------------------------------------------------------

OmbrixScriptingWindow::OmbrixScriptingWindow(OmbrixScripting *scripting, ZKWindow *window)
    : QObject(scripting), m_scripting(scripting), m_window(window)
{
    // Attached in the constructor so that they exist when syncWindows() registers the object,
    // which exports its adaptors.
    new OmbrixScriptingWindowAdaptor(this);
    new OmbrixBusProperties(scripting->bus(), this);
}

OmbrixScriptingWindowAdaptor::OmbrixScriptingWindowAdaptor(OmbrixScriptingWindow *window)
    : QDBusAbstractAdaptor(window), m_window(window)
{
    setAutoRelaySignals(false);
}

// After a true answer documentOf() is not null for the rest of the slot. Close(), SetCurrentView()
// and SetTarget() use the document without another test, so this check must stay ahead of them.
bool OmbrixScriptingWindowAdaptor::allowed(const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_window->scripting()->bus(), message))
        return false;
    if (documentOf(m_window->window()))
        return true;
    message.setDelayedReply(true);
    m_window->scripting()->bus().send(message.createErrorReply(kScriptingErrorNotFound, QStringLiteral("The window is closed.")));
    return false;
}

// A property getter has no message to answer with an error, so a closed window gives an empty
// value here and in the getters below.
QString OmbrixScriptingWindowAdaptor::name()
{
    return m_window->window() ? m_window->window()->windowTitle() : QString();
}

// Counts from 0 in the list syncWindows() has just rebuilt. A closed window is looked up under the
// identifier -1, and a path that is not in the list gives -1.
int OmbrixScriptingWindowAdaptor::index()
{
    const QList<QDBusObjectPath> windows = m_window->scripting()->syncWindows();
    const qint64 id = m_window->window() ? m_window->window()->windowIdentifier() : -1;
    return int(windows.indexOf(QDBusObjectPath(kScriptingWindowPathPrefix + QString::number(id))));
}

// Position and size, not two corners, and including the window frame: a window at 100, 50 that is
// 800 wide and 600 high gives 100, 50, 800, 600.
QList<int> OmbrixScriptingWindowAdaptor::bounds()
{
    if (!m_window->window())
        return {};
    const QRect r = m_window->window()->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

QString OmbrixScriptingWindowAdaptor::currentView()
{
    ZKFileBrowserDocument *document = documentOf(m_window->window());
    // These numbers are also in the table of SetCurrentView(), and the two must be changed
    // together. A closed window counts as 0 and falls to the empty default.
    switch (document ? document->browserStyle() : 0) {
    case 1: return QStringLiteral("list view");
    case 2: return QStringLiteral("icon view");
    case 4: return QStringLiteral("column view");
    default: return QString();
    }
}

QString OmbrixScriptingWindowAdaptor::target()
{
    ZKFileBrowserDocument *document = documentOf(m_window->window());
    // targetsOf() leaves out a missing browser or one that shows no folder, and value(0) of an
    // empty list is an empty string, so no further test is needed.
    return document ? targetsOf({document->browserWithID(0)}).value(0) : QString();
}

QStringList OmbrixScriptingWindowAdaptor::activeTargets()
{
    ZKFileBrowserDocument *document = documentOf(m_window->window());
    return document ? targetsOf(document->activeBrowsers()) : QStringList();
}

QStringList OmbrixScriptingWindowAdaptor::leftTargets()
{
    ZKFileBrowserDocument *document = documentOf(m_window->window());
    return document ? targetsOf(document->leftBrowsers()) : QStringList();
}

QStringList OmbrixScriptingWindowAdaptor::rightTargets()
{
    ZKFileBrowserDocument *document = documentOf(m_window->window());
    return document ? targetsOf(document->rightBrowsers()) : QStringList();
}

void OmbrixScriptingWindowAdaptor::Open(const QDBusMessage &message)
{
    if (allowed(message))
        ZKRevealer::bringToFront(m_window->window());
}

void OmbrixScriptingWindowAdaptor::Close(const QDBusMessage &message)
{
    if (allowed(message))
        documentOf(m_window->window())->close();
}

void OmbrixScriptingWindowAdaptor::SetCurrentView(const QString &view, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    static const QHash<QString, int> styles = {
        {QStringLiteral("list view"), 1}, {QStringLiteral("icon view"), 2}, {QStringLiteral("column view"), 4}};
    // Needed because value() would answer 0 for an unknown name, which is none of the styles
    // above.
    if (!styles.contains(view)) {
        message.setDelayedReply(true);
        m_window->scripting()->bus().send(message.createErrorReply(
            kScriptingErrorInvalidArgument, QStringLiteral("Views are \"list view\", \"icon view\" or \"column view\".")));
        return;
    }
    documentOf(m_window->window())->setBrowserStyle(styles.value(view));
}

void OmbrixScriptingWindowAdaptor::SetTarget(const QString &path, const QDBusMessage &message)
{
    if (!allowed(message))
        return;
    QString why;
    const ZKFileDescPtr desc = OmbrixScriptPaths::descForPath(path, &why);
    const auto refuse = [&](const QString &name, const QString &text) {
        message.setDelayedReply(true);
        m_window->scripting()->bus().send(message.createErrorReply(name, text));
    };
    if (!desc)
        return refuse(kScriptingErrorInvalidArgument, why);
    // The computer level is a permitted target although it is no folder on disk, so it skips both
    // tests.
    if (!desc->isComputer() && (!desc->isValid() || !desc->isDirectory()))
        return refuse(kScriptingErrorNotFound, QStringLiteral("%1: not a folder").arg(path.left(200)));
    // The same browser that target() reads.
    if (Browser *b = documentOf(m_window->window())->browserWithID(0))
        b->setServerRequest(ZKFileServerRequest::requestWithDirectory(desc));
}
