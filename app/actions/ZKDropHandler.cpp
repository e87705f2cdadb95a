/*
 * Decides what dropping files on a folder does, and starts it. While the drag hovers, validateDrop
 * follows the target's link and asks operationForDrop; acceptDrop asks the same function again at
 * the drop, so both keep to one set of rules. The result picks the trash manager, the copy manager
 * or the link maker, each given a fresh action token. The only state is the last hover answer,
 * which acceptDrop discards. dropInTrash skips the decision and filters its items itself.
 */
#include "ZKDropHandler.h"

#include "QOCopyManager.h"
#include "QOTrash.h"
#include "QOTrashManager.h"
#include "ZKFileActions.h"
#include "ZKFileDescArray.h"
#include "ZKSpringLoadedHelper.h"
#include "ZKUserDefaults.h"

#include <unistd.h>

namespace {

// Every item can leave its folder: it exists, is no mount point and its folder is writable.
bool allMovable(const ZKFileDescList &descs)
{
    // Each item is asked about in a list of its own, so a single one that cannot move decides for
    // the whole drag. An empty list passes; a null item does not.
    for (const ZKFileDescPtr &d : descs)
        if (!d || !containsMovableItem({d}))
            return false;
    return true;
}

bool isInFolder(const ZKFileDescPtr &item, const ZKFileDescPtr &folder)
{
    const ZKFileDescPtr parent = item->parentDesc();
    return parent && parent->isEqualToDesc(folder);
}

bool sameFileSystem(const ZKFileDescList &descs, const ZKFileDescPtr &folder)
{
    // Equal device numbers mean one file system, where a move can be a plain rename. An item that
    // has vanished makes the answer false.
    const ZKNodeID f = folder->nodeID();
    for (const ZKFileDescPtr &d : descs) {
        if (!d->isValid() || d->nodeID().dev != f.dev)
            return false;
    }
    return f.isValid();
}

// The destination of a drop on `desc`: the item itself, or the folder its link leads to.
ZKFileDescPtr destinationFolder(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer())
        return nullptr;
    ZKFileDescPtr folder = desc->isAlias() ? desc->resolvedDesc() : desc;
    // A broken link, or one that leads to a file, gives null, which operationForDrop answers with
    // no operation.
    return folder && folder->isDirectory() ? folder : nullptr;
}

}  // namespace

bool ZKDropHandler::isTrashDirectory(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer())
        return false;
    const QByteArray p = desc->nativePath();
    const QByteArray home = QOTrash::homeTrash();
    if (p == home || p == home + "/files")
        return true;
    // A volume's trash: "$topdir/.Trash-$uid" or "$topdir/.Trash/$uid", and their files folders.
    const QByteArray uid = QByteArray::number(::getuid());
    // With uid 1000, "/media/disk/.Trash-1000/files" loses its last 6 bytes and then ends with
    // "/.Trash-1000". The folder without "/files" matches as it is.
    QByteArray folder = p.endsWith("/files") ? p.left(p.size() - 6) : p;
    return folder.endsWith("/.Trash-" + uid) || folder.endsWith("/.Trash/" + uid);
}

bool ZKDropHandler::isInTrash(const ZKFileDescPtr &desc)
{
    if (!desc)
        return false;
    // The walk starts at the parent: something deep inside a trashed folder counts, the trash
    // folder itself does not.
    for (ZKFileDescPtr p = desc->parentDesc(); p; p = p->parentDesc())
        if (isTrashDirectory(p))
            return true;
    return false;
}

ZKDragOperation ZKDropHandler::validateDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &proposedDesc,
                                            bool treatPackagesAsFolders) const
{
    if (!info || !proposedDesc)
        return ZKDragOperationNone;
    // The key is the path of the proposed item before its link is followed, so a hit saves
    // resolving the link as well. Pressing a modifier key changes the mask and so forces a new
    // decision.
    if (m_last && m_last->sequence == info->sequenceNumber() && m_last->mask == info->draggingSourceOperationMask()
        && m_last->target == proposedDesc->nativePath())
        return m_last->operation;
    const ZKDragOperation op = operationForDrop(info, destinationFolder(proposedDesc));
    m_last = LastAnswer{info->sequenceNumber(), info->draggingSourceOperationMask(), proposedDesc->nativePath(), op};
    return op;
}

ZKDragOperation ZKDropHandler::operationForDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &folder) const
{
    if (!info || !info->hasFileData() || !folder)
        return ZKDragOperationNone;
    const ZKFileDescList &items = info->descs();
    const ZKDragOperation asked = ZKDragDropUtils::decodeDragFlags(info->draggingSourceOperationMask());

    // Nothing drops into itself or into a folder inside itself.
    for (const ZKFileDescPtr &d : items)
        if (d->isEqualToDesc(folder) || d->isParentOfDesc(folder))
            return ZKDragOperationNone;

    // Decided before the general folder rules, and each path returns: a copy or link asked for
    // over the trash is refused and never falls through to an ordinary copy into it.
    if (isTrashDirectory(folder)) {
        const bool mayMove = asked == ZKDragOperationGeneric || asked == ZKDragOperationMove || asked == ZKDragOperationDelete;
        if (!mayMove || !allMovable(items))
            return ZKDragOperationNone;
        // One item that is already in a trash refuses the whole drop.
        for (const ZKFileDescPtr &d : items)
            if (isInTrash(d))
                return ZKDragOperationNone;
        return ZKDragOperationDelete;
    }

    if (folder->isReadOnly() || !folder->isWritable())
        return ZKDragOperationNone;

    // Each item's folder is asked once whether it may change.
    ZKDragOperation op = asked;
    // Three movable items on the folder's device give a move; if one of them lies on another
    // device, all three are copied. Only Generic falls back to copying: a move asked for
    // explicitly is refused when an item cannot leave its folder.
    if (op == ZKDragOperationGeneric)
        op = sameFileSystem(items, folder) && allMovable(items) ? ZKDragOperationMove : ZKDragOperationCopy;
    else if (op == ZKDragOperationMove && !allMovable(items))
        return ZKDragOperationNone;
    switch (op) {
    case ZKDragOperationMove: {
        // One item from elsewhere is enough for a move; acceptDrop then leaves out those already
        // in place.
        bool anyElsewhere = false;
        for (const ZKFileDescPtr &d : items)
            anyElsewhere = anyElsewhere || !isInFolder(d, folder);
        return anyElsewhere ? ZKDragOperationMove : ZKDragOperationNone;
    }
    case ZKDragOperationCopy:
    case ZKDragOperationLink:
        // The sources must still exist; for a move, allMovable has seen to that.
        for (const ZKFileDescPtr &d : items)
            if (!d->isValid())
                return ZKDragOperationNone;
        return op;
    // A delete asked for over an ordinary folder ends here, as does a drag that allows no
    // operation.
    default:
        return ZKDragOperationNone;
    }
}

ZKDropResult ZKDropHandler::acceptDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &directory, QWidget *window,
                                       bool treatPackagesAsFolders)
{
    // The operation started below changes the folders the cached answer was based on.
    m_last.reset();
    const ZKFileDescPtr folder = destinationFolder(directory);
    const ZKDragOperation op = operationForDrop(info, folder);
    if (op == ZKDragOperationNone)
        return {};
    // A copy of the list, because the move case removes items from it.
    ZKFileDescList items = info->descs();
    ZKDropResult result;
    result.operation = op;
    switch (op) {
    case ZKDragOperationDelete:
        result.token = ZKActionToken::moveToTrash();
        QOTrashManager::sharedManager().trashURLs(descsToURLs(items), result.token);
        break;
    case ZKDragOperationMove:
        // Items already in the folder stay where they are.
        items.erase(std::remove_if(items.begin(), items.end(), [&](const ZKFileDescPtr &d) { return isInFolder(d, folder); }),
                    items.end());
        // The list cannot be empty here: operationForDrop answers a move only when some item lies
        // outside the folder.
        result.token = ZKActionToken::move();
        QOCopyManager::sharedManager().kopyWithActionToken(result.token, false, descsToURLs(items), folder->URL(), false);
        break;
    case ZKDragOperationCopy:
        result.token = ZKActionToken::kopy();
        QOCopyManager::sharedManager().kopyWithActionToken(result.token, true, descsToURLs(items), folder->URL(), false);
        break;
    case ZKDragOperationLink: {
        // A link in another folder keeps the item's name (made unique when taken); a name that is
        // not UTF-8 is left to the link maker, which works on the raw bytes.
        ZKFileDescList folders;
        QStringList names;
        for (const ZKFileDescPtr &d : items) {
            folders << folder;
            // An item linked within its own folder gets an empty name, since its own name is taken
            // there by the item itself.
            names << (d->pathIsUtf8() && !isInFolder(d, folder) ? d->name() : QString());
        }
        result.token = ZKActionToken::makeSymbolicLink();
        ZKFileActions::createAliases(items, folders, names, 1, result.token);
        break;
    }
    default:
        return {};
    }
    return result;
}

bool ZKDropHandler::validateSpringLoad(const ZKDragInfoPtr &info, const ZKFileDescPtr &proposedDesc,
                                       bool treatPackagesAsFolders) const
{
    // Registered before the read, so that the preference has its factory value when the person
    // never set it.
    ZKSpringLoadedHelper::registerFactoryDefaults();
    if (!info || !ZKUserDefaults::standardUserDefaults().boolForKey(kSpringLoadedFolders))
        return false;
    const ZKFileDescPtr folder = destinationFolder(proposedDesc);
    if (!folder || !folder->canListDirContents())
        return false;
    // Both are checked, so a link that leads to a dragged folder does not spring open either.
    return !info->containsDesc(proposedDesc) && !info->containsDesc(folder);
}

ZKActionTokenPtr ZKDropHandler::dropInTrash()
{
    return dropInTrash(ZKDragDropUtils::dragPasteboardDescs());
}

ZKActionTokenPtr ZKDropHandler::dropInTrash(const ZKFileDescList &descs)
{
    // Unlike a drop on a trash folder, which is refused as a whole, unsuitable items are skipped
    // here and the rest still go.
    ZKFileDescList items;
    for (const ZKFileDescPtr &d : descs)
        if (d && !d->isComputer() && !isInTrash(d))
            items << d;
    // Returns before a token exists, so no caller waits for a notification that would not come.
    if (items.isEmpty())
        return nullptr;
    ZKActionTokenPtr token = ZKActionToken::moveToTrash();
    QOTrashManager::sharedManager().trashURLs(descsToURLs(items), token);
    return token;
}
