/*
 * Turns file descriptors into drag data and back, and folds the source's actions and the modifier
 * keys into one operation. Writing reduces descriptors to raw native paths and encodes those;
 * reading decodes paths, drops unusable ones and builds new descriptors. On the operation side a
 * mask is made first, one operation is picked from it, and the operation performed is turned back
 * into a Qt action for the source. The only state kept is the process-wide list behind the drag
 * pasteboard.
 */
#include "ZKDragDropUtils.h"

#include "ZKPropertyList.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSysInfo>
#include <QtMath>

namespace {

const QString kPathsKey = QStringLiteral("paths");
const QString kCutKey = QStringLiteral("cut");

// Replaced when writeDragDescs succeeds and emptied by clearDragPasteboard; there is no locking
// around it.
ZKFileDescList s_dragPasteboard;

// Accepts absolute paths alone, so an empty array fails too. A NUL is refused because a system
// call would take the path as ending there and reach another file.
bool isUsablePath(const QByteArray &p)
{
    return p.startsWith('/') && !p.contains('\0');
}

QList<QByteArray> nativePathsOf(const ZKFileDescList &descs)
{
    QList<QByteArray> out;
    out.reserve(descs.size());
    for (const ZKFileDescPtr &d : descs)
        if (d && !d->isComputer())
            out << d->nativePath();
    return out;
}

// The result can be shorter than the input, since unusable paths and null descriptors are left
// out; readers must not pair the two by index.
ZKFileDescList descsOf(const QList<QByteArray> &paths)
{
    ZKFileDescList out;
    out.reserve(paths.size());
    for (const QByteArray &p : paths)
        if (isUsablePath(p))
            if (ZKFileDescPtr d = ZKFileDesc::descNoResolve(p))
                out << d;
    return out;
}

bool isLocalHost(const QByteArray &host)
{
    if (host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    return host.compare(QSysInfo::machineHostName().toUtf8(), Qt::CaseInsensitive) == 0;
}

}  // namespace

QStringList ZKDragDropUtils::commonDragTypes(bool includeFilenames, bool includeFilesPromise)
{
    QStringList types{kZKUriListMimeType};
    if (includeFilenames)
        types << kZKOmbrixFilenamesMimeType;
    return types;
}

bool ZKDragDropUtils::hasFileTypes(const QMimeData *data)
{
    return data && (data->hasFormat(kZKOmbrixFilenamesMimeType) || data->hasFormat(kZKUriListMimeType));
}

bool ZKDragDropUtils::writeDescs(const ZKFileDescList &descs, QMimeData *data, bool cut)
{
    const QList<QByteArray> paths = nativePathsOf(descs);
    // Checked before the first setData, so a failed call leaves the caller's data as it was.
    if (!data || paths.isEmpty())
        return false;
    data->setData(kZKUriListMimeType, uriListForNativePaths(paths));
    data->setData(kZKOmbrixFilenamesMimeType, encodeFilenames(paths, cut));
    QStringList lines;
    // Uses the same filter as nativePathsOf, which keeps the text lines in step with the URLs.
    for (const ZKFileDescPtr &d : descs)
        if (d && !d->isComputer())
            lines << d->path();
    data->setText(lines.join(QLatin1Char('\n')));
    return true;
}

bool ZKDragDropUtils::writeDragDescs(const ZKFileDescList &descs, QMimeData *data)
{
    // On failure the items of the previous drag stay on the pasteboard.
    if (!writeDescs(descs, data))
        return false;
    // Rebuilt from the paths rather than kept as passed, so these descriptors are made the same
    // way as those readDescs returns for this data.
    s_dragPasteboard = descsOf(nativePathsOf(descs));
    return true;
}

ZKFileDescList ZKDragDropUtils::dragPasteboardDescs()
{
    return s_dragPasteboard;
}

void ZKDragDropUtils::clearDragPasteboard()
{
    s_dragPasteboard.clear();
}

ZKFileDescList ZKDragDropUtils::readDescs(const QMimeData *data, bool *cut)
{
    if (cut)
        *cut = false;
    if (!data)
        return {};
    if (data->hasFormat(kZKOmbrixFilenamesMimeType)) {
        QList<QByteArray> paths;
        bool isCut = false;
        // A malformed list falls through to the URLs below. A valid list without usable paths does
        // not: it gives an empty result, with its cut flag still reported.
        if (decodeFilenames(data->data(kZKOmbrixFilenamesMimeType), &paths, &isCut)) {
            if (cut)
                *cut = isCut;
            return descsOf(paths);
        }
    }
    if (data->hasFormat(kZKUriListMimeType))
        return descsOf(nativePathsFromUriList(data->data(kZKUriListMimeType)));
    return {};
}

QByteArray ZKDragDropUtils::encodeFilenames(const QList<QByteArray> &nativePaths, bool cut)
{
    QVariantList paths;
    paths.reserve(nativePaths.size());
    for (const QByteArray &p : nativePaths)
        paths << p;
    return ZKPropertyList::toData(QVariantMap{{kPathsKey, paths}, {kCutKey, cut}});
}

bool ZKDragDropUtils::decodeFilenames(const QByteArray &encoded, QList<QByteArray> *nativePaths, bool *cut)
{
    // Another program may offer data under our type: check every type, keep nothing doubtful.
    const QVariant v = ZKPropertyList::fromData(encoded);
    if (v.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap m = v.toMap();
    const QVariant paths = m.value(kPathsKey);
    // A missing flag counts as not cut, while one of another type makes the whole list invalid.
    const QVariant isCut = m.value(kCutKey, false);
    if (paths.typeId() != QMetaType::QVariantList || isCut.typeId() != QMetaType::Bool)
        return false;
    QList<QByteArray> out;
    for (const QVariant &p : paths.toList()) {
        QByteArray bytes;
        if (p.typeId() == QMetaType::QByteArray)
            bytes = p.toByteArray();
        else if (p.typeId() == QMetaType::QString)
            bytes = p.toString().toUtf8();
        else
            return false;
        // An unusable path is merely skipped, whereas an element of a wrong type above rejects the
        // entire list.
        if (isUsablePath(bytes))
            out << bytes;
    }
    // The outputs are written after all checks have passed, so a false answer leaves them
    // untouched.
    if (nativePaths)
        *nativePaths = out;
    if (cut)
        *cut = isCut.toBool();
    return true;
}

QByteArray ZKDragDropUtils::fileURLBytes(const QByteArray &nativePath)
{
    return "file://" + nativePath.toPercentEncoding("/");
}

QByteArray ZKDragDropUtils::nativePathFromFileURL(const QByteArray &url)
{
    if (!url.startsWith("file:") && !url.startsWith("FILE:"))
        return {};
    QByteArray rest = url.mid(5);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0)
            return {};
        if (!isLocalHost(rest.mid(2, slash - 2)))
            return {};
        rest = rest.mid(slash);
    }
    // A query or fragment is not part of a file's path (a literal "#" or "?" in a name is escaped).
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') {
            rest.truncate(i);
            break;
        }
    }
    // Decoding must follow the cut above, or an escaped "%23" in a name would become "#" and
    // shorten the path. The path check comes last because "%00" turns into a NUL only here.
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    return isUsablePath(path) ? path : QByteArray();
}

QByteArray ZKDragDropUtils::uriListForNativePaths(const QList<QByteArray> &nativePaths)
{
    QByteArray out;
    for (const QByteArray &p : nativePaths)
        out += fileURLBytes(p) + "\r\n";
    return out;
}

QList<QByteArray> ZKDragDropUtils::nativePathsFromUriList(const QByteArray &uriList)
{
    QList<QByteArray> out;
    for (QByteArray line : uriList.split('\n')) {
        // Trimming removes the CR left by splitting at LF. Names lose nothing, as spaces within a
        // properly encoded URL are written "%20".
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QByteArray p = nativePathFromFileURL(line);
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

// With copy and move allowed the base is 1 + 4 + 16 + 8 + 32 = 61. Ctrl then gives 1, Shift gives
// 16, and Ctrl+Shift gives 0, because link was not offered: a key can only narrow the mask, never
// add an operation.
ZKDragOperationMask ZKDragDropUtils::sourceOperationMask(Qt::DropActions allowed, Qt::KeyboardModifiers modifiers)
{
    ZKDragOperationMask base = ZKDragOperationNone;
    if ((allowed & (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)) == (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)) {
        base = ZKDragOperationEvery;
    } else {
        if (allowed & Qt::CopyAction)
            base |= ZKDragOperationCopy;
        if (allowed & Qt::LinkAction)
            base |= ZKDragOperationLink;
        if (allowed & Qt::MoveAction)
            base |= ZKDragOperationGeneric | ZKDragOperationMove | ZKDragOperationPrivate | ZKDragOperationDelete;
    }
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // The pair is tested before the single keys, otherwise Ctrl+Shift would be taken for a plain
    // Ctrl.
    if (ctrl && shift)
        return base & ZKDragOperationLink;
    if (ctrl)
        return base & ZKDragOperationCopy;
    if (shift)
        return base & ZKDragOperationMove;
    return base;
}

ZKDragOperation ZKDragDropUtils::decodeDragFlags(ZKDragOperationMask mask)
{
    // The order decides: mask 3 (copy and link) gives copy. The private bit is not in the list, so
    // a mask of 8 alone gives none.
    for (ZKDragOperation op : {ZKDragOperationGeneric, ZKDragOperationMove, ZKDragOperationCopy, ZKDragOperationLink,
                               ZKDragOperationDelete})
        if (mask & op)
            return op;
    return ZKDragOperationNone;
}

Qt::DropAction ZKDragDropUtils::dropActionForOperation(ZKDragOperation op)
{
    switch (op) {
    case ZKDragOperationCopy:
        return Qt::CopyAction;
    case ZKDragOperationLink:
        return Qt::LinkAction;
    case ZKDragOperationMove:
    case ZKDragOperationDelete:
        return Qt::TargetMoveAction;
    // Generic ends here as well, so a finished drop has to be reported as the concrete operation
    // that was carried out.
    default:
        return Qt::IgnoreAction;
    }
}

Qt::DropAction ZKDragDropUtils::dropActionForEvent(const QDropEvent *event, ZKDragOperation op)
{
    // source() is the dragging object only for drags this process started.
    if (op == ZKDragOperationDelete && event && !event->source() && (event->possibleActions() & Qt::CopyAction))
        return Qt::CopyAction;
    return dropActionForOperation(op);
}

void ZKDragDropUtils::concludeDrop(QDropEvent *event, ZKDragOperation performed)
{
    if (!event)
        return;
    const Qt::DropAction action = dropActionForEvent(event, performed);
    // The later accept() keeps this action, where acceptProposedAction() would replace it with the
    // proposed one.
    event->setDropAction(action);
    if (action == Qt::IgnoreAction)
        event->ignore();
    else
        event->accept();
}

// Not an exact inverse of dropActionForOperation: a delete is sent as TargetMoveAction and comes
// back here as a move.
ZKDragOperation ZKDragDropUtils::operationForDropAction(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return ZKDragOperationCopy;
    case Qt::LinkAction:
        return ZKDragOperationLink;
    case Qt::MoveAction:
    case Qt::TargetMoveAction:
        return ZKDragOperationMove;
    default:
        return ZKDragOperationNone;
    }
}

bool ZKDragDropUtils::isDragDistance(const QPointF &from, const QPointF &to, qreal slop)
{
    // The comparison is strict and per axis: with a slop of 5, a move of (5, 5) is still a click
    // and (5.5, 0) is a drag.
    return qAbs(to.x() - from.x()) > slop || qAbs(to.y() - from.y()) > slop;
}
