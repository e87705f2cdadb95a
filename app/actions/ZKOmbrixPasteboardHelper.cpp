#include "ZKOmbrixPasteboardHelper.h"

#include "ZKDragDropUtils.h"
#include "ZKNotificationCenter.h"
#include "ZKPathUtilities.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cut on the clipboard now, if ours: its marker and the name to post when it is gone.
class CutWatcher : public QObject {
public:
    static CutWatcher &instance()
    {
        static CutWatcher *w = new CutWatcher;
        return *w;
    }

    QByteArray newMarker()
    {
        return QByteArray::number(qint64(::getpid())) + ':' + QByteArray::number(++m_serial) + ':'
            + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    }

    // Remembers the cut just written; ends an earlier cut of ours first.
    void setCut(const QByteArray &marker, const QString &notificationName)
    {
        connectOnce();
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

private:
    void connectOnce()
    {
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
        if (m_notificationName.isEmpty())
            return;
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (data && data->data(kZKOmbrixClipboardIDMimeType) == m_marker)
            return;
        const QString name = m_notificationName;
        m_notificationName.clear();
        m_marker.clear();
        ZKNotificationCenter::defaultCenter().post(name);
    }

    bool m_connected = false;
    quint64 m_serial = 0;
    QByteArray m_marker;
    QString m_notificationName;
};

QList<QByteArray> pathsFromUriLines(const QList<QByteArray> &lines)
{
    QList<QByteArray> out;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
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
    out->cut = header == "cut";
    out->paths = pathsFromUriLines(lines);
    return true;
}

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
    auto *data = new QMimeData;
    QList<QByteArray> uris;
    uris.reserve(nativePaths.size());
    qsizetype uriBytes = 0, pathBytes = 0;
    for (const QByteArray &p : nativePaths) {
        uris << ZKPathUtilities::fileURIForPath(p);
        uriBytes += uris.last().size() + 2;
        pathBytes += p.size() + 1;
    }
    QByteArray uriList;
    uriList.reserve(uriBytes);
    for (const QByteArray &u : uris) {
        uriList += u;
        uriList += "\r\n";
    }
    QByteArray text;
    text.reserve(pathBytes);
    for (qsizetype i = 0; i < nativePaths.size(); ++i) {
        if (i)
            text += '\n';
        text += nativePaths[i];
    }
    const QByteArray gnome = gnomeCopiedFiles(uris, cut);
    data->setData(kZKUriListMimeType, uriList);
    data->setData(kZKOmbrixFilenamesMimeType, ZKDragDropUtils::encodeFilenames(nativePaths, cut));
    data->setData(kZKGnomeCopiedFilesMimeType, gnome);
    data->setData(kZKMateCopiedFilesMimeType, gnome);
    data->setData(kZKKdeCutSelectionMimeType, cut ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    if (!text.isEmpty())
        data->setData(kZKPlainTextMimeType, text);
    if (!marker.isEmpty())
        data->setData(kZKOmbrixClipboardIDMimeType, marker);
    return data;
}

bool ZKOmbrixPasteboardHelper::writePaths(const QList<QByteArray> &nativePaths, bool cut, const QString &notificationName)
{
    if (nativePaths.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    CutWatcher &watcher = CutWatcher::instance();
    const QByteArray marker = watcher.newMarker();
    // Remember the cut before the clipboard announces its change, so the change is seen as ours.
    if (cut && !notificationName.isEmpty())
        watcher.setCut(marker, notificationName);
    else
        watcher.copied();
    QGuiApplication::clipboard()->setMimeData(mimeDataForPaths(nativePaths, cut, marker), QClipboard::Clipboard);
    return true;
}

bool ZKOmbrixPasteboardHelper::helper(const ZKFileDescList &descs, bool cut, const QString &notificationName)
{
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
    if (data->hasFormat(kZKOmbrixFilenamesMimeType)) {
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
    if (data->hasFormat(kZKKdeCutSelectionMimeType) && hasUriList) {
        out.cut = data->data(kZKKdeCutSelectionMimeType).trimmed() == "1";
        out.paths = pathsFromUriLines(data->data(kZKUriListMimeType).split('\n'));
        return out;
    }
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
    if (data->hasFormat(kZKOmbrixFilenamesMimeType) || data->hasFormat(kZKUriListMimeType)
        || data->hasFormat(kZKGnomeCopiedFilesMimeType) || data->hasFormat(kZKMateCopiedFilesMimeType))
        return true;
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
    for (const QByteArray &p : nativePaths)
        if (::lstat(p.constData(), &st) == 0)
            out << p;
    return out;
}

void ZKOmbrixPasteboardHelper::clearClipboard()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}
