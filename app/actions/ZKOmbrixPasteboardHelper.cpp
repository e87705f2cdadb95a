/*
 * Puts file lists on the clipboard in several formats, reads them back, and follows a cut until it
 * ends. writePaths() makes a fresh marker, gives it to CutWatcher, then hands a FileListMimeData
 * to the clipboard; on each clipboard change the watcher compares markers and posts the cut's name
 * once they differ. A paste reads clipboardContents() and passes it to pastingCut() with a token,
 * whose success or failure notification decides whether the clipboard is emptied. Without a
 * QGuiApplication the clipboard is left alone and the calls return empty or false.
 */
#include "ZKOmbrixPasteboardHelper.h"

#include "ZKActionToken.h"
#include "ZKDragDropUtils.h"
#include "ZKNotificationCenter.h"
#include "ZKPathUtilities.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cut on the clipboard now, if ours: its marker and the name to post when it is gone.
class CutWatcher : public QObject {
public:
    static CutWatcher &instance()
    {
        // Allocated once and never deleted, so no destructor runs during static teardown, when the
        // application object may be gone.
        static CutWatcher *w = new CutWatcher;
        return *w;
    }

    QByteArray newMarker()
    {
        // Process 4711's first marker starts with 4711:1: and ends with the time in milliseconds.
        // The serial separates copies made within one millisecond, the process id separates
        // running instances.
        return QByteArray::number(qint64(::getpid())) + ':' + QByteArray::number(++m_serial) + ':'
            + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    }

    // Remembers the cut just written; ends an earlier cut of ours first.
    void setCut(const QByteArray &marker, const QString &notificationName)
    {
        connectOnce();
        // The new cut is stored before the old name is posted, so an observer that calls back in
        // finds current state. With cut A followed by cut B, A's name goes out here; the clipboard
        // change that follows finds B's marker and posts nothing.
        const QString previous = m_notificationName;
        m_marker = marker;
        m_notificationName = notificationName;
        if (!previous.isEmpty())
            ZKNotificationCenter::defaultCenter().post(previous);
    }

    void copied()
    {
        // A copy of ours replaces our cut: clipboardChanged() sees the new marker and ends it.
        connectOnce();
    }

    // A cut whose move runs under `token`: the clipboard is emptied when the move succeeded and
    // the clipboard still holds that cut; after a failure the cut stays to be pasted again.
    void pasting(const QList<QByteArray> &paths, const ZKActionTokenPtr &token)
    {
        // One pair of observers serves all tokens, and pasteEnded() picks out the matching entry.
        if (!m_tokenObserved) {
            m_tokenObserved = true;
            ZKNotificationCenter &nc = ZKNotificationCenter::defaultCenter();
            nc.addObserver(this, kActionTokenNotificationName, nullptr,
                           [this](const ZKNotification &n) { pasteEnded(ZKActionTokenFromUserInfo(n.userInfo), true); });
            nc.addObserver(this, kActionTokenFailedNotificationName, nullptr,
                           [this](const ZKNotification &n) { pasteEnded(ZKActionTokenFromUserInfo(n.userInfo), false); });
        }
        // The entry must exist before the token's end is announced. A notification that finds no
        // entry is dropped, and an entry added after it would keep this cut marked as being
        // pasted.
        m_pasting.append({token, paths});
    }

    bool isPastingAny() const { return !m_pasting.isEmpty(); }
    bool isPasting(const QList<QByteArray> &paths) const
    {
        // Whole lists are compared in order, so the same files in another order count as a
        // different cut.
        return std::any_of(m_pasting.cbegin(), m_pasting.cend(), [&](const Pasting &p) { return p.paths == paths; });
    }

private:
    void connectOnce()
    {
        // Without a GUI application m_connected stays false, so a later call tries again.
        if (m_connected || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        m_connected = true;
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                clipboardChanged();
        });
    }

    void clipboardChanged()
    {
        // No name means no cut of ours is being followed, so plain copies and other programs'
        // changes stop here.
        if (m_notificationName.isEmpty())
            return;
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        // A missing format yields empty bytes, which cannot equal the stored marker, so foreign
        // data counts as the end of the cut, as does having no data at all.
        if (data && data->data(kZKOmbrixClipboardIDMimeType) == m_marker)
            return;
        // Taken and cleared before posting, so the name goes out once even if an observer changes
        // the clipboard during the post.
        const QString name = m_notificationName;
        m_notificationName.clear();
        m_marker.clear();
        ZKNotificationCenter::defaultCenter().post(name);
    }

    struct Pasting {
        ZKActionTokenPtr token;
        QList<QByteArray> paths;
    };

    void pasteEnded(const ZKActionTokenPtr &token, bool succeeded)
    {
        // Tokens of actions that are not pastes of a cut match nothing here, and neither does a
        // null token.
        const auto it = std::find_if(m_pasting.begin(), m_pasting.end(), [&](const Pasting &p) { return token && p.token == token; });
        if (it == m_pasting.end())
            return;
        // Copied first because erase() invalidates the iterator. The entry is gone before the
        // clipboard is emptied, so observers of that change no longer see the cut as being pasted.
        const QList<QByteArray> paths = it->paths;
        m_pasting.erase(it);
        if (!succeeded)
            return;
        // Compared by cut flag and paths, not by marker, so a cut made by another program is
        // emptied after its move too. A copy or a different cut placed there meanwhile is left
        // alone.
        const ZKOmbrixPasteboardHelper::Contents now = ZKOmbrixPasteboardHelper::clipboardContents();
        if (now.cut && now.paths == paths)
            ZKOmbrixPasteboardHelper::clearClipboard();
    }

    bool m_connected = false;
    bool m_tokenObserved = false;
    QList<Pasting> m_pasting;
    quint64 m_serial = 0;
    // Meaningful only while m_notificationName is not empty. A cut written without a name goes
    // through copied() and is not followed.
    QByteArray m_marker;
    QString m_notificationName;
};

QList<QByteArray> pathsFromUriLines(const QList<QByteArray> &lines)
{
    QList<QByteArray> out;
    for (QByteArray line : lines) {
        // Callers split at LF, so a CRLF list leaves a CR on each line.
        if (line.endsWith('\r'))
            line.chop(1);
        // Lines starting with # are comments in a URI list, and a trailing newline leaves an empty
        // last line.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // An entry that converts to no path is dropped, so the result can be shorter than the
        // input.
        const QByteArray p = ZKDragDropUtils::nativePathFromFileURL(line.trimmed());
        if (!p.isEmpty())
            out << ZKPathUtilities::normalize(p);
    }
    return out;
}

// "copy"/"cut" and the URIs after it; false when the header is neither.
bool readGnomeBody(const QByteArray &body, ZKOmbrixPasteboardHelper::Contents *out)
{
    QList<QByteArray> lines = body.split('\n');
    if (lines.isEmpty())
        return false;
    const QByteArray header = lines.takeFirst().trimmed();
    if (header != "copy" && header != "cut")
        return false;
    // Nothing is written to out before the header is accepted, so after a false return the caller
    // can try another format with the same object.
    out->cut = header == "cut";
    out->paths = pathsFromUriLines(lines);
    return true;
}

// The data of one copy or cut. Every form is announced at once; each is made from the items as
// they were copied the first time a reader asks for it, and kept, so every reader (ourselves, a
// peer, a clipboard manager taking a copy) gets the same complete bytes. The URI list the URI
// forms share is made once.
class FileListMimeData : public QMimeData {
public:
    FileListMimeData(const QList<QByteArray> &paths, bool cut, const QByteArray &marker)
        : m_paths(paths), m_cut(cut), m_marker(marker)
    {
        // The KDE flag is announced for copies too, with the value "0".
        m_formats = {kZKUriListMimeType, kZKOmbrixFilenamesMimeType, kZKGnomeCopiedFilesMimeType,
                     kZKMateCopiedFilesMimeType, kZKKdeCutSelectionMimeType};
        if (!paths.isEmpty())
            m_formats << kZKPlainTextMimeType;
        if (!marker.isEmpty())
            m_formats << kZKOmbrixClipboardIDMimeType;
    }

    const QList<QByteArray> &paths() const { return m_paths; }
    bool isCut() const { return m_cut; }

    QStringList formats() const override
    {
        QStringList all = m_formats;
        // Adds whatever was stored in the base class with setData(), without naming a format
        // twice.
        for (const QString &other : QMimeData::formats())
            if (!all.contains(other))
                all << other;
        return all;
    }
    bool hasFormat(const QString &type) const override { return m_formats.contains(type) || QMimeData::hasFormat(type); }

protected:
    QVariant retrieveData(const QString &type, QMetaType metaType) const override
    {
        if (!m_formats.contains(type))
            return QMimeData::retrieveData(type, metaType);
        // make() runs at most once per format, and the cache is mutable because reads are const.
        // Our formats come back as bytes whatever metaType asks for.
        auto it = m_made.constFind(type);
        if (it == m_made.constEnd())
            it = m_made.insert(type, make(type));
        return *it;
    }

private:
    QByteArray make(const QString &type) const
    {
        if (type == kZKUriListMimeType) {
            qsizetype size = 0;
            for (const QByteArray &u : uris())
                size += u.size() + 2;
            QByteArray out;
            out.reserve(size);
            for (const QByteArray &u : uris()) {
                out += u;
                out += "\r\n";
            }
            return out;
        }
        if (type == kZKGnomeCopiedFilesMimeType || type == kZKMateCopiedFilesMimeType) {
            // The two forms are the same bytes.
            const QString twin = type == kZKGnomeCopiedFilesMimeType ? kZKMateCopiedFilesMimeType : kZKGnomeCopiedFilesMimeType;
            // Returning the twin's array shares its buffer, so a large list is not held twice.
            if (const auto it = m_made.constFind(twin); it != m_made.constEnd())
                return *it;
            return ZKOmbrixPasteboardHelper::gnomeCopiedFiles(uris(), m_cut);
        }
        if (type == kZKOmbrixFilenamesMimeType)
            return ZKDragDropUtils::encodeFilenames(m_paths, m_cut);
        if (type == kZKKdeCutSelectionMimeType)
            return m_cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
        if (type == kZKPlainTextMimeType) {
            // Counts one separator per path, one more than is used: /a and /b reserve 6 bytes and
            // fill 5.
            qsizetype size = 0;
            for (const QByteArray &p : m_paths)
                size += p.size() + 1;
            QByteArray out;
            out.reserve(size);
            for (qsizetype i = 0; i < m_paths.size(); ++i) {
                if (i)
                    out += '\n';
                out += m_paths[i];
            }
            return out;
        }
        // Only the marker format gets this far. A format added to m_formats needs a branch above,
        // or it would answer with the marker.
        return m_marker;
    }

    const QList<QByteArray> &uris() const
    {
        // There is one URI per path, so equal sizes mean the list is built; an empty path list
        // matches at once.
        if (m_uris.size() != m_paths.size()) {
            m_uris.clear();
            m_uris.reserve(m_paths.size());
            for (const QByteArray &p : m_paths)
                m_uris << ZKPathUtilities::fileURIForPath(p);
        }
        return m_uris;
    }

    // The paths, cut flag and marker are const, so a form cached in m_made cannot go stale.
    const QList<QByteArray> m_paths;
    const bool m_cut;
    const QByteArray m_marker;
    QStringList m_formats;
    mutable QList<QByteArray> m_uris;
    mutable QHash<QString, QByteArray> m_made;
};

} // namespace

QByteArray ZKOmbrixPasteboardHelper::gnomeCopiedFiles(const QList<QByteArray> &uris, bool cut)
{
    qsizetype size = 4;
    for (const QByteArray &u : uris)
        size += u.size() + 1;
    QByteArray out;
    out.reserve(size);
    out += cut ? "cut" : "copy";
    for (const QByteArray &u : uris) {
        out += '\n';
        out += u;
    }
    return out;
}

QMimeData *ZKOmbrixPasteboardHelper::mimeDataForPaths(const QList<QByteArray> &nativePaths, bool cut,
                                                      const QByteArray &marker)
{
    return new FileListMimeData(nativePaths, cut, marker);
}

bool ZKOmbrixPasteboardHelper::writePaths(const QList<QByteArray> &nativePaths, bool cut, const QString &notificationName)
{
    // Refused before the watcher is touched, so a failed write leaves an earlier cut in force.
    if (nativePaths.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    CutWatcher &watcher = CutWatcher::instance();
    const QByteArray marker = watcher.newMarker();
    // Remember the cut before the clipboard announces its change, so the change is seen as ours.
    if (cut && !notificationName.isEmpty())
        watcher.setCut(marker, notificationName);
    else
        watcher.copied();
    // The clipboard takes ownership of the data object.
    QGuiApplication::clipboard()->setMimeData(mimeDataForPaths(nativePaths, cut, marker), QClipboard::Clipboard);
    return true;
}

bool ZKOmbrixPasteboardHelper::helper(const ZKFileDescList &descs, bool cut, const QString &notificationName)
{
    // Null entries, the computer item and items without a native path are left out; if none
    // remain, writePaths() returns false.
    QList<QByteArray> paths;
    paths.reserve(descs.size());
    for (const ZKFileDescPtr &d : descs)
        if (d && !d->isComputer() && !d->nativePath().isEmpty())
            paths << d->nativePath();
    return writePaths(paths, cut, notificationName);
}

ZKOmbrixPasteboardHelper::Contents ZKOmbrixPasteboardHelper::readContents(const QMimeData *data)
{
    Contents out;
    if (!data)
        return out;
    // Our own data, read in this process: the items as copied, without a round trip through bytes.
    if (const auto *ours = dynamic_cast<const FileListMimeData *>(data)) {
        // Filtered and normalised just as when our list is read from bytes, so both routes give
        // equal lists, which pasteEnded() and isPasting() rely on. A NUL byte would cut the path
        // short in system calls.
        for (const QByteArray &p : ours->paths())
            if (p.startsWith('/') && !p.contains('\0'))
                out.paths << ZKPathUtilities::normalize(p);
        out.cut = ours->isCut();
        out.ours = true;
        return out;
    }
    if (data->hasFormat(kZKOmbrixFilenamesMimeType)) {
        // Decoded into locals, so a list that fails to decode leaves out untouched for the formats
        // below. One that decodes is final, even if the filter removes all its paths.
        QList<QByteArray> paths;
        bool cut = false;
        if (ZKDragDropUtils::decodeFilenames(data->data(kZKOmbrixFilenamesMimeType), &paths, &cut)) {
            for (const QByteArray &p : paths)
                if (p.startsWith('/') && !p.contains('\0'))
                    out.paths << ZKPathUtilities::normalize(p);
            out.cut = cut;
            out.ours = true;
            return out;
        }
    }
    const bool hasUriList = data->hasFormat(kZKUriListMimeType);
    // The flag names no files itself, so it counts only beside a URI list. Values other than "1"
    // mean a copy.
    if (data->hasFormat(kZKKdeCutSelectionMimeType) && hasUriList) {
        out.cut = data->data(kZKKdeCutSelectionMimeType).trimmed() == "1";
        out.paths = pathsFromUriLines(data->data(kZKUriListMimeType).split('\n'));
        return out;
    }
    // A body with an unknown header is passed over and the next format is tried.
    for (const QString &type : {kZKGnomeCopiedFilesMimeType, kZKMateCopiedFilesMimeType})
        if (data->hasFormat(type) && readGnomeBody(data->data(type), &out))
            return out;
    if (hasUriList) {
        out.paths = pathsFromUriLines(data->data(kZKUriListMimeType).split('\n'));
        return out;
    }
    if (data->hasFormat(kZKPlainTextMimeType)) {
        static const QByteArray kNautilus = "x-special/nautilus-clipboard\n";
        const QByteArray text = data->data(kZKPlainTextMimeType);
        if (text.startsWith(kNautilus) && readGnomeBody(text.mid(kNautilus.size()), &out))
            return out;
        out = Contents();
    }
    return out;
}

ZKOmbrixPasteboardHelper::Contents ZKOmbrixPasteboardHelper::clipboardContents()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    return readContents(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

bool ZKOmbrixPasteboardHelper::hasFiles(const QMimeData *data)
{
    if (!data)
        return false;
    // Looks at format names only, so true does not promise that readContents() finds a path. The
    // KDE flag alone is not enough.
    if (data->hasFormat(kZKOmbrixFilenamesMimeType) || data->hasFormat(kZKUriListMimeType)
        || data->hasFormat(kZKGnomeCopiedFilesMimeType) || data->hasFormat(kZKMateCopiedFilesMimeType))
        return true;
    // Ordinary text has this format too, so its content has to be fetched and its first line
    // checked.
    return data->hasFormat(kZKPlainTextMimeType) && data->data(kZKPlainTextMimeType).startsWith("x-special/nautilus-clipboard\n");
}

bool ZKOmbrixPasteboardHelper::clipboardHasFiles()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return hasFiles(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

QList<QByteArray> ZKOmbrixPasteboardHelper::existingPaths(const QList<QByteArray> &nativePaths)
{
    QList<QByteArray> out;
    out.reserve(nativePaths.size());
    struct stat st;
    // A dangling link is kept because the link itself exists. A path is also dropped when lstat
    // fails for another reason, such as a parent directory that may not be searched.
    for (const QByteArray &p : nativePaths)
        if (::lstat(p.constData(), &st) == 0)
            out << p;
    return out;
}

void ZKOmbrixPasteboardHelper::pastingCut(const Contents &contents, const ZKActionTokenPtr &token)
{
    // Pass the contents as readContents() returned them: the list is later compared with a fresh
    // read, and paths normalised differently would not match.
    if (contents.cut && token)
        CutWatcher::instance().pasting(contents.paths, token);
}

bool ZKOmbrixPasteboardHelper::isClipboardCutBeingPasted()
{
    CutWatcher &watcher = CutWatcher::instance();
    // Avoids fetching clipboard data, perhaps from another program, while no cut is being moved.
    if (!watcher.isPastingAny())
        return false;
    const Contents contents = clipboardContents();
    return contents.cut && watcher.isPasting(contents.paths);
}

void ZKOmbrixPasteboardHelper::clearClipboard()
{
    // Clearing announces a clipboard change; CutWatcher then finds its marker gone and posts the
    // name of a cut it follows, so callers need not end the cut themselves.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}
