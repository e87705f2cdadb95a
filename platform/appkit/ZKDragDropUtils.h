#pragma once
// What file drags carry and which operation a drop performs.
//
// Drag data. A drag of files offers, all describing the same items in the same order:
// - "text/uri-list": one "file://" URL per item, built from the raw bytes of the path with
//   percent-encoding, so names that are not UTF-8 travel exactly (QUrl::fromLocalFile would turn
//   such bytes into U+FFFD and name another file);
// - "application/x-ombrix-filenames": our own list, a binary property list
//   {"paths": [raw path bytes…], "cut": bool}; the copy and paste commands read the cut flag from it;
// - "text/plain": the paths, one a line, for text fields.
// Reading prefers our own list and falls back to "text/uri-list"; URLs of other schemes or of other
// hosts are skipped, never guessed at.
//
// Operations. The browsers reason in drag operations with the bit values below (a mask of all bits
// means "every operation": the source allows anything and no modifier key narrows it). Qt gives
// the source's allowed actions and the modifier keys separately; sourceOperationMask() folds them
// into one mask, as the user's keys narrow it:
//   no key: what the source allows;  Ctrl: copy;  Shift: move;  Ctrl+Shift: link.
// decodeDragFlags() then picks the one operation a destination answers. Generic means "the usual
// thing": the drop handler moves on the same file system and copies across file systems.

#include "ZKFileDesc.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <Qt>

class QDropEvent;
class QMimeData;

enum ZKDragOperation : quint32 {
    ZKDragOperationNone = 0,
    ZKDragOperationCopy = 1,
    ZKDragOperationLink = 2,
    ZKDragOperationGeneric = 4,
    ZKDragOperationPrivate = 8,
    ZKDragOperationMove = 16,
    ZKDragOperationDelete = 32,     // dropped on the trash
    ZKDragOperationEvery = 0xFFFFFFFFu,
};
using ZKDragOperationMask = quint32;

inline const QString kZKUriListMimeType = QStringLiteral("text/uri-list");
inline const QString kZKOmbrixFilenamesMimeType = QStringLiteral("application/x-ombrix-filenames");
inline const QString kZKPlainTextMimeType = QStringLiteral("text/plain");

class ZKDragDropUtils {
public:
    // ---- Drag data --------------------------------------------------------------------------------
    // The types a file view accepts. File promises (the XDS protocol) are not taken, so
    // `includeFilesPromise` adds nothing today.
    static QStringList commonDragTypes(bool includeFilenames = true, bool includeFilesPromise = false);
    // Whether the data offers one of the common types.
    static bool hasFileTypes(const QMimeData *data);

    // Writes the items in all three forms (see above); `cut` marks a cut for paste. Null entries
    // and the computer root are skipped. Answers false, writing nothing, when no item is left.
    static bool writeDescs(const ZKFileDescList &descs, QMimeData *data, bool cut = false);
    // The items of the data: our own list first, else "text/uri-list". `cut` receives the cut flag
    // (false without our own list).
    static ZKFileDescList readDescs(const QMimeData *data, bool *cut = nullptr);

    // Our own list alone. decodeFilenames answers false when the data has no valid list of that type.
    static QByteArray encodeFilenames(const QList<QByteArray> &nativePaths, bool cut);
    static bool decodeFilenames(const QByteArray &encoded, QList<QByteArray> *nativePaths, bool *cut);

    // "file://" URLs from raw path bytes and back. fileURLBytes keeps "/" and the unreserved
    // characters and escapes every other byte. nativePathFromFileURL answers an empty array for
    // anything but an absolute local file URL ("file:///p" or "file://localhost/p" or our host's
    // name) and for a path holding a NUL byte.
    static QByteArray fileURLBytes(const QByteArray &nativePath);
    static QByteArray nativePathFromFileURL(const QByteArray &url);
    // A "text/uri-list" body (CRLF after each line, as the format asks) and its reading (comment
    // lines and blank lines skipped, LF or CRLF accepted).
    static QByteArray uriListForNativePaths(const QList<QByteArray> &nativePaths);
    static QList<QByteArray> nativePathsFromUriList(const QByteArray &uriList);

    // ---- Operations -------------------------------------------------------------------------------
    // The source's mask as the modifier keys narrow it (see above).
    static ZKDragOperationMask sourceOperationMask(Qt::DropActions allowed, Qt::KeyboardModifiers modifiers);
    // The one operation for a mask: every operation and anything with the generic bit give
    // Generic; else move, copy, link, delete in that order; none for an empty mask.
    static ZKDragOperation decodeDragFlags(ZKDragOperationMask mask);

    // The Qt action that tells the drag source what the drop really did. A move or a move to the
    // trash carried out by us is Qt::TargetMoveAction: the items have already been taken over, so
    // a source must not delete its originals (a move runs on after the drop and may still fail);
    // nothing done is Qt::IgnoreAction.
    static Qt::DropAction dropActionForOperation(ZKDragOperation op);
    // Ends a drop event with what the drop really did: accepted with that action, or ignored (and
    // Qt::IgnoreAction) when nothing was done. Views call this instead of acceptProposedAction().
    // A drop on a trash from another program is answered as a copy when the source allows one: told
    // "move", a source may delete its originals itself before our move to the trash has run, and
    // the files would be gone instead of in the trash. We trash them ourselves all the same.
    static void concludeDrop(QDropEvent *event, ZKDragOperation performed);
    // The action to answer a drag (enter, move) or drop event with for `op`, with the rule above.
    static Qt::DropAction dropActionForEvent(const QDropEvent *event, ZKDragOperation op);
    // The operation a drag ended with, as a source learns it from QDrag::exec.
    static ZKDragOperation operationForDropAction(Qt::DropAction action);
    // The actions a view offers as a drag source: every one (the destination decides).
    static Qt::DropActions sourceDropActions() { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }

    // ---- Mouse ------------------------------------------------------------------------------------
    // A mouse-down becomes a drag once the pointer moved farther than the slop on either axis.
    static constexpr qreal kDragSlop = 5.0;
    static bool isDragDistance(const QPointF &from, const QPointF &to, qreal slop = kDragSlop);

    // The drag pasteboard: what the last drag this process started carries. writeDragDescs writes
    // the data of a drag (as writeDescs) and remembers its items here; the drop handler's
    // dropInTrash reads them when that drag ends on the trash.
    static bool writeDragDescs(const ZKFileDescList &descs, QMimeData *data);
    static ZKFileDescList dragPasteboardDescs();
    static void clearDragPasteboard();
};
