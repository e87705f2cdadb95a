/*
 * Keeps two lists of recent items: documents and folders in the desktop's shared bookmark file,
 * and applications in a plain text file of one path per line. The add methods collect URIs or
 * paths on the caller's thread, then a queued job reads the file, merges, writes it back and
 * announces the change. Reads run on the caller's thread, with the parsed bookmarks cached by
 * modification time. Once startWatching() has run, changes made by other programs are noticed by
 * comparing those times, and they too end in postChanged().
 */
#include "QOFileHistoryMgr.h"

#include "ZKNotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include "ZKAtomicFile.h"
#include "ZKLog.h"
#include "ZKPathUtilities.h"
#include "ZKPerform.h"
#include "ZKSerialQueue.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <mutex>
#include <sys/stat.h>

namespace {

const QString kBookmarkNS = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNS = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kAppName = QStringLiteral("Ombrix");

// Only an absolute path in the variable counts: unset, empty or relative, such as "data", gives
// the fallback under the home folder. The fallback therefore has to begin with a slash.
QString xdgDir(const char *var, const QString &fallback)
{
    const QString v = qEnvironmentVariable(var);
    return v.startsWith(u'/') ? v : QDir::homePath() + fallback;
}

struct Bookmark {
    QByteArray href;
    QDateTime modified;
    bool isFolder = false;
};

// Our view of the file: every bookmark's URI, time and kind, newest first.
bool parseBookmarks(const QByteArray &data, QList<Bookmark> *out)
{
    QXmlStreamReader r(data);
    QList<Bookmark> list;
    Bookmark *current = nullptr;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"bookmark" && r.namespaceUri().isEmpty()) {
                Bookmark b;
                b.href = r.attributes().value(QStringLiteral("href")).toUtf8();
                b.modified = QDateTime::fromString(r.attributes().value(QStringLiteral("modified")).toString(), Qt::ISODateWithMs);
                list << b;
                // Points into list, so it holds only until the next append, which sets it again at
                // once. It is null between bookmarks, so a mime-type outside one is ignored.
                current = &list.last();
            } else if (current && r.name() == u"mime-type" && r.namespaceUri() == kMimeNS) {
                current->isFolder = r.attributes().value(QStringLiteral("type")) == u"inode/directory";
            }
        } else if (r.isEndElement() && r.name() == u"bookmark") {
            current = nullptr;
        }
    }
    // atEnd() is also true after an error, so a file cut short leaves the loop normally and is
    // told apart only here; the caller's list is then left as it was.
    if (r.hasError())
        return false;
    std::stable_sort(list.begin(), list.end(), [](const Bookmark &a, const Bookmark &b) { return a.modified > b.modified; });
    *out = std::move(list);
    return true;
}

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Writes one bookmark of ours; `count` is the use count to record.
void writeBookmark(QXmlStreamWriter &w, const QByteArray &href, bool folder, const QString &added, int count)
{
    const QString now = isoNow();
    w.writeStartElement(QStringLiteral("bookmark"));
    w.writeAttribute(QStringLiteral("href"), QString::fromUtf8(href));
    w.writeAttribute(QStringLiteral("added"), added.isEmpty() ? now : added);
    w.writeAttribute(QStringLiteral("modified"), now);
    w.writeAttribute(QStringLiteral("visited"), now);
    w.writeStartElement(QStringLiteral("info"));
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    // An empty element stays open for attributes until the next element is written, so its
    // writeAttribute() calls have to follow it directly.
    w.writeEmptyElement(kMimeNS, QStringLiteral("mime-type"));
    w.writeAttribute(QStringLiteral("type"), folder ? QStringLiteral("inode/directory") : QStringLiteral("application/octet-stream"));
    w.writeStartElement(kBookmarkNS, QStringLiteral("applications"));
    w.writeEmptyElement(kBookmarkNS, QStringLiteral("application"));
    w.writeAttribute(QStringLiteral("name"), kAppName);
    w.writeAttribute(QStringLiteral("exec"), QStringLiteral("'ombrix %u'"));
    w.writeAttribute(QStringLiteral("modified"), now);
    w.writeAttribute(QStringLiteral("count"), QString::number(count));
    w.writeEndElement();   // applications
    w.writeEndElement();   // metadata
    w.writeEndElement();   // info
    w.writeEndElement();   // bookmark
}

// The file with `hrefs` added or brought up to date: every other element is copied as it was read.
QByteArray mergeBookmarks(const QByteArray &data, const QList<std::pair<QByteArray, bool>> &items)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeNamespace(kBookmarkNS, QStringLiteral("bookmark"));
    w.writeNamespace(kMimeNS, QStringLiteral("mime"));
    // The URIs still to be written. Each leaves the set when its bookmark is written, so a URI
    // given twice yields one new bookmark, and what is left at the root's end is added there.
    QSet<QByteArray> pending;
    for (const auto &[href, folder] : items)
        pending.insert(href);
    auto writeNew = [&] {
        for (const auto &[href, folder] : items)
            if (pending.remove(href))
                writeBookmark(w, href, folder, {}, 1);
    };
    if (data.trimmed().isEmpty()) {
        w.writeStartElement(QStringLiteral("xbel"));
        w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        writeNew();
        w.writeEndElement();
        w.writeEndDocument();
        return out;
    }
    QXmlStreamReader r(data);
    int depth = 0;
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::Invalid)
            return {};
        if (r.isStartDocument() || r.isEndDocument())
            continue;
        if (r.isStartElement()) {
            ++depth;
            // The root is at depth 1, so only its direct children match; a bookmark inside a
            // folder element is at depth 3 or more and is copied unchanged.
            if (depth == 2 && r.name() == u"bookmark") {
                const QByteArray href = r.attributes().value(QStringLiteral("href")).toUtf8();
                if (pending.contains(href)) {
                    // Ours now: rewritten with a new time, the count carried on.
                    const QString added = r.attributes().value(QStringLiteral("added")).toString();
                    bool folder = false;
                    for (const auto &it : items)
                        if (it.first == href)
                            folder = it.second;
                    // Stays 0 for a bookmark without an entry of ours, which is then written with
                    // count 1; an entry of ours with count 4 is written with 5.
                    int count = 0;
                    while (!(r.isEndElement() && r.name() == u"bookmark") && !r.atEnd()) {
                        if (r.readNext() == QXmlStreamReader::Invalid)
                            return {};
                        if (r.isStartElement() && r.name() == u"application" && r.attributes().value(QStringLiteral("name")) == kAppName)
                            count = r.attributes().value(QStringLiteral("count")).toInt();
                    }
                    // The inner loop has consumed the end tag that would have lowered depth.
                    // Without this the root's end would be seen at depth 2 and writeNew() would
                    // not run.
                    --depth;
                    pending.remove(href);
                    writeBookmark(w, href, folder, added, count + 1);
                    continue;
                }
            }
            w.writeCurrentToken(r);
        } else if (r.isEndElement()) {
            if (depth == 1)
                writeNew();
            --depth;
            w.writeCurrentToken(r);
        } else {
            w.writeCurrentToken(r);
        }
    }
    w.writeEndDocument();
    return r.hasError() ? QByteArray() : out;
}

// In nanoseconds, so that two writes within one second can be told apart: 5 s and 20 ns give
// 5000000020. A failed stat, as for a file that does not exist, gives -1.
qint64 mtimeNs(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

struct QOFileHistoryMgr::Private {
    ZKSerialQueue queue{QStringLiteral("recent items")};
    QFileSystemWatcher *watcher = nullptr;
    // The modification times last seen by the watch (worker only).
    qint64 seenBookmarks = -2;
    qint64 seenApplications = -2;
    // Guards cachedTime and cached, which the reading methods use on their callers' threads.
    mutable std::mutex mutex;
    mutable qint64 cachedTime = -2;
    mutable QList<Bookmark> cached;
};

QOFileHistoryMgr &QOFileHistoryMgr::sharedInstance()
{
    // Never deleted, so the pointer captured by queued jobs and main-thread calls stays valid
    // while the process runs.
    static QOFileHistoryMgr *m = new QOFileHistoryMgr;
    return *m;
}

QOFileHistoryMgr::QOFileHistoryMgr() : d(new Private) {}

QString QOFileHistoryMgr::bookmarkFilePath()
{
    return xdgDir("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/recently-used.xbel");
}

QString QOFileHistoryMgr::applicationsFilePath()
{
    return xdgDir("XDG_STATE_HOME", QStringLiteral("/.local/state")) + QStringLiteral("/Ombrix/recent-applications");
}

void QOFileHistoryMgr::addRecentDocument(const ZKFileDescPtr &desc) { addRecentDocuments({desc}); }
void QOFileHistoryMgr::addRecentDocuments(const ZKFileDescList &descs) { addBookmarks(descs, false); }
void QOFileHistoryMgr::addRecentFolders(const ZKFileDescList &descs) { addBookmarks(descs, true); }
void QOFileHistoryMgr::addRecentApplication(const ZKFileDescPtr &desc) { addRecentApplications({desc}); }

void QOFileHistoryMgr::addBookmarks(const ZKFileDescList &descs, bool folders)
{
    QList<std::pair<QByteArray, bool>> items;
    for (const ZKFileDescPtr &desc : descs)
        if (desc && !desc->isComputer())
            items.append({ZKPathUtilities::fileURIForPath(desc->nativePath()), folders});
    if (items.isEmpty())
        return;
    d->queue.async([this, items, folders] {
        const QString path = bookmarkFilePath();
        QByteArray data;
        // A file that is there but cannot be read ends the job: going on with empty data would
        // replace the whole list by the new items.
        if (QFile::exists(path) && !ZKAtomicFile::read(path, &data))
            return;
        QByteArray merged = mergeBookmarks(data, items);
        if (merged.isEmpty()) {
            const QString aside = ZKAtomicFile::moveAside(path);
            ZKLog("QOFileHistoryMgr", "addRecentItems:", QStringLiteral("%1 does not parse; kept as %2").arg(path, aside));
            merged = mergeBookmarks({}, items);
        }
        QString error;
        if (!ZKAtomicFile::write(path, merged, &error, 0600))
            ZKLog("QOFileHistoryMgr", "addRecentItems:", error);
        postChanged(!folders, folders, false);
    });
}

void QOFileHistoryMgr::addRecentApplications(const ZKFileDescList &descs)
{
    QStringList paths;
    for (const ZKFileDescPtr &desc : descs)
        if (desc && !desc->isComputer())
            paths << desc->path();
    if (paths.isEmpty())
        return;
    d->queue.async([this, paths] {
        const QString path = applicationsFilePath();
        QByteArray data;
        ZKAtomicFile::read(path, &data);
        QStringList list = QString::fromUtf8(data).split(u'\n', Qt::SkipEmptyParts);
        // The last path given ends up first: adding a and b to the list x, b gives b, a, x.
        // Removing before prepending keeps a path from appearing twice.
        for (const QString &p : paths) {
            list.removeAll(p);
            list.prepend(p);
        }
        while (list.size() > kMaxRecentItems)
            list.removeLast();
        QString error;
        if (!ZKAtomicFile::write(path, list.join(u'\n').toUtf8() + '\n', &error, 0600))
            ZKLog("QOFileHistoryMgr", "addRecentApplications:", error);
        postChanged(false, false, true);
    });
}

// The items of the shared list, newest first, read again when the file changed.
static ZKFileDescList bookmarkedItems(std::mutex &mutex, qint64 &cachedTime, QList<Bookmark> &cached, bool folders)
{
    const QString path = QOFileHistoryMgr::bookmarkFilePath();
    QList<Bookmark> list;
    {
        std::lock_guard lock(mutex);
        // The time is taken before the read. If the file changes in between, the older time is
        // kept with the newer data, and the next call reads again.
        const qint64 t = mtimeNs(path);
        if (t != cachedTime) {
            QByteArray data;
            // Cleared first, so a file that is gone or does not parse gives an empty list; as its
            // time is recorded all the same, it is not read again until that time changes.
            cached.clear();
            if (ZKAtomicFile::read(path, &data))
                parseBookmarks(data, &cached);
            cachedTime = t;
        }
        // Copied out so that the descs are made without holding the lock.
        list = cached;
    }
    ZKFileDescList out;
    for (const Bookmark &b : list) {
        if (!b.href.startsWith("file://"))
            continue;
        const ZKFileDescPtr desc = ZKFileDesc::descWithURL(QUrl::fromEncoded(b.href));
        if (desc && desc->isValid() && desc->isDirectory() == folders)
            out << desc;
    }
    return out;
}

ZKFileDescList QOFileHistoryMgr::recentDocuments() const
{
    return bookmarkedItems(d->mutex, d->cachedTime, d->cached, false);
}

ZKFileDescList QOFileHistoryMgr::recentFolders() const
{
    return bookmarkedItems(d->mutex, d->cachedTime, d->cached, true);
}

ZKFileDescList QOFileHistoryMgr::recentApplications() const
{
    QByteArray data;
    ZKAtomicFile::read(applicationsFilePath(), &data);
    ZKFileDescList out;
    for (const QString &p : QString::fromUtf8(data).split(u'\n', Qt::SkipEmptyParts))
        if (auto desc = ZKFileDesc::descNoResolve(p); desc && desc->isValid())
            out << desc;
    return out;
}

void QOFileHistoryMgr::postChanged(bool documents, bool folders, bool applications)
{
    // The callers are jobs on the queue, while observers are told on the main thread. The signal
    // goes out once per call, whichever flags are set.
    ZKPerform::onMainThread([this, documents, folders, applications] {
        ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
        if (documents)
            center.post(QORecentDocumentsChangedNotification, this);
        if (folders)
            center.post(QORecentFoldersChangedNotification, this);
        if (applications)
            center.post(QORecentApplicationsChangedNotification, this);
        Q_EMIT recentItemsChanged();
    });
}

void QOFileHistoryMgr::startWatching()
{
    if (d->watcher)
        return;
    d->watcher = new QFileSystemWatcher(this);
    for (const QString &file : {bookmarkFilePath(), applicationsFilePath()}) {
        // The folder is watched, not the file: an atomic write puts a new file in place of the old
        // one, and QFileSystemWatcher stops watching a file that is removed. The folder is made
        // first because addPath() needs an existing one.
        const QString folder = QFileInfo(file).absolutePath();
        QDir().mkpath(folder);
        d->watcher->addPath(folder);
    }
    connect(d->watcher, &QFileSystemWatcher::directoryChanged, this, [this] { checkFilesChanged(); });
    // Records the present times as the starting point and posts nothing, so that the first real
    // change has something to be compared with.
    checkFilesChanged();
}

void QOFileHistoryMgr::checkFilesChanged()
{
    d->queue.async([this] {
        const qint64 bookmarks = mtimeNs(bookmarkFilePath());
        const qint64 applications = mtimeNs(applicationsFilePath());
        const bool first = d->seenBookmarks == -2;
        const bool bookmarksChanged = bookmarks != d->seenBookmarks, applicationsChanged = applications != d->seenApplications;
        d->seenBookmarks = bookmarks;
        d->seenApplications = applications;
        // Other files in these folders trigger the watch as well; equal times mean that ours did
        // not change. Documents and folders share one file, and its time does not tell which of
        // them changed, so both are announced.
        if (!first && (bookmarksChanged || applicationsChanged))
            postChanged(bookmarksChanged, bookmarksChanged, applicationsChanged);
    });
}

void QOFileHistoryMgr::waitForWrites()
{
    // The add methods and checkFilesChanged() feed this same queue, so the wait concerns the jobs
    // of both.
    d->queue.drain();
}
