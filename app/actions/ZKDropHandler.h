#pragma once
// Drops of files into folders: which operation a drop would perform, and carrying it out through
// the file-operation managers (copy, move, link, move to the trash).
//
// Deciding (validateDrop). The drag's operation (ZKDragDropUtils::decodeDragFlags of the source's
// mask) is made concrete for the destination:
// - the destination is the proposed item with its link followed; it must be a folder;
// - a trash folder takes the items to the trash (ZKDragOperationDelete) when they can be moved and
//   are not in a trash already;
// - otherwise the folder must be writable; no item may be the folder itself or enclose it;
// - Generic moves on the same file system and copies across file systems (or when an item
//   cannot be moved, its folder being read-only);
// - a move of items that are all in the folder already does nothing.
//
// Carrying out (acceptDrop). The drop starts the operation with a new action token and answers the
// operation and the token; the work runs on after the call and ends with the token's notification
// ("kActionTokenNotificationName" or "kActionTokenFailedNotificationName"). A drop refused here
// answers no operation: the view then reports Qt::IgnoreAction to the drag source, never a move
// that did not happen (see ZKDragDropUtils::dropActionForOperation). Name conflicts are decisions
// asked through the operation manager; nothing is ever replaced silently.
//
// Main thread. The checks read the items' attributes and resolve the folder's path once per item;
// a view asks at every pointer move, so the last answer is kept for the same drag (its sequence
// number and keys) over the same item. acceptDrop always checks afresh.

#include "ZKActionToken.h"
#include "ZKDragInfo.h"

#include <memory>
#include <optional>

class QWidget;

struct ZKDropResult {
    ZKDragOperation operation = ZKDragOperationNone;   // what was started: copy, move, link, delete (trash)
    ZKActionTokenPtr token;                            // the token of the operation started
    explicit operator bool() const { return operation != ZKDragOperationNone; }
};

class ZKDropHandler {
public:
    static std::shared_ptr<ZKDropHandler> dropHandler() { return std::make_shared<ZKDropHandler>(); }

    // The operation a drop of the drag on `proposedDesc` would perform (see above); none when it
    // would do nothing. Packages are never folders' kind here, so `treatPackagesAsFolders` changes
    // nothing today.
    ZKDragOperation validateDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &proposedDesc,
                                 bool treatPackagesAsFolders) const;
    // Carries the drop into `directory` out. `window` is the window of the drop (questions of the
    // operation go through the operation manager).
    ZKDropResult acceptDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &directory, QWidget *window,
                            bool treatPackagesAsFolders);
    // Whether hovering the drag over `proposedDesc` may open it: spring-loading is on
    // ("kSpringLoadedFolders"), the item is a folder (its link followed) that can be listed, and
    // it is not one of the dragged items. Folders that take no drop can still spring open.
    bool validateSpringLoad(const ZKDragInfoPtr &info, const ZKFileDescPtr &proposedDesc,
                            bool treatPackagesAsFolders) const;

    // A drag that started here ended on the trash: its items (the drag pasteboard,
    // ZKDragDropUtils::dragPasteboardDescs) go to the trash. Null when there was nothing to trash.
    ZKActionTokenPtr dropInTrash();
    ZKActionTokenPtr dropInTrash(const ZKFileDescList &descs);

    // The files folder of a freedesktop trash (the home trash or a volume's) or the trash folder
    // itself. By path only: no disk access.
    static bool isTrashDirectory(const ZKFileDescPtr &desc);
    static bool isInTrash(const ZKFileDescPtr &desc);

private:
    // The operation of a drop into `folder`, the destination with its link followed (null: none).
    ZKDragOperation operationForDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &folder) const;

    struct LastAnswer {
        quint64 sequence = 0;
        ZKDragOperationMask mask = 0;
        QByteArray target;
        ZKDragOperation operation = ZKDragOperationNone;
    };
    mutable std::optional<LastAnswer> m_last;
};
