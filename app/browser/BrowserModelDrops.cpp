// Where a drop lands, handing drops and spring-loading to the drop handler, drags that ended on
// the trash, and the selection offered to other programs (Services).

#include "BrowserModel.h"

#include "ZKBrowserViewController.h"
#include "ZKDragDropUtils.h"
#include "ZKFileDescArray.h"
#include "ZKOmbrixServiceProvider.h"

#include <QMimeData>

// ---- Drops ------------------------------------------------------------------------------------------

ZKFileDescPtr BrowserModel::dropDestinationForDesc(const ZKFileDescPtr &desc, const ZKDragInfoPtr &info) const
{
    // A drop on an item goes to that item. A null desc means the background, which stands for the
    // folder shown.
    if (desc)
        return desc;
    // The background is refused when the view asks for it and the source offers exactly
    // ZKDragOperationEvery. A source with a narrower mask still gets the containing directory, as
    // does a null info, which is tested before its mask is read.
    if (m_viewController && m_viewController->rejectDropsToContainingDirectory() && info
        && info->draggingSourceOperationMask() == ZKDragOperationEvery)
        return nullptr;
    return containingDirectory();
}

ZKDragOperation BrowserModel::validateDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &proposedDesc) const
{
    // The same lookup runs in acceptDrop, so the place approved during the drag is the place that
    // receives the drop.
    const ZKFileDescPtr destination = dropDestinationForDesc(proposedDesc, info);
    if (!destination || !info)
        return ZKDragOperationNone;
    // On the background the folder itself is the target, whatever kind it is.
    return m_dropHandler->validateDrop(info, destination, proposedDesc ? treatPackagesAsFolders() : true);
}

ZKDropResult BrowserModel::acceptDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &inDirectory)
{
    // The raw inDirectory is kept beside the resolved destination because its being null is what
    // marks a background drop further down.
    const ZKFileDescPtr destination = dropDestinationForDesc(inDirectory, info);
    if (!destination || !info)
        return {};
    return m_dropHandler->acceptDrop(info, destination, window(), inDirectory ? treatPackagesAsFolders() : true);
}

bool BrowserModel::validateSpringLoad(const ZKDragInfoPtr &info, const ZKFileDescPtr &proposedDesc) const
{
    // There is no fallback to the containing directory here: hovering over the background never
    // springs anything open.
    return info && proposedDesc && m_dropHandler->validateSpringLoad(info, proposedDesc, treatPackagesAsFolders());
}

ZKActionTokenPtr BrowserModel::draggedOperation(ZKDragOperation operation)
{
    // The drag has already ended on the trash, so the delete is carried out here. Every other
    // operation yields a null token.
    return operation == ZKDragOperationDelete ? m_dropHandler->dropInTrash() : nullptr;
}

// ---- Services ---------------------------------------------------------------------------------------

bool BrowserModel::isValidRequestorForSendType(const QString &sendType, const QString &returnType) const
{
    // A non-empty returnType asks for data to come back into the selection, which is refused;
    // items can be sent, not replaced.
    return returnType.isEmpty() && numItemsSelected() > 0
           && ZKOmbrixServiceProvider::pasteboardTypes().contains(sendType);
}

bool BrowserModel::writeSelectionToPasteboard(QMimeData *pasteboard, const QStringList &types) const
{
    const ZKFileDescList descs = selectedDescs(true);
    if (!pasteboard || descs.isEmpty())
        return false;
    // Clearing waits until there is a selection to offer, so an early false leaves the pasteboard
    // as it was.
    pasteboard->clear();
    bool wrote = false;
    // Asking for either file type writes both, so a receiver can read whichever it knows.
    if (types.contains(kZKUriListMimeType) || types.contains(kZKOmbrixFilenamesMimeType)) {
        const QList<QByteArray> paths = descsToNativePaths(descs);
        pasteboard->setData(kZKUriListMimeType, ZKDragDropUtils::uriListForNativePaths(paths));
        pasteboard->setData(kZKOmbrixFilenamesMimeType, ZKDragDropUtils::encodeFilenames(paths, false));
        wrote = true;
    }
    if (types.contains(kZKPlainTextMimeType)) {
        // Two selected items /a/x and /a/y give the text "/a/x", a newline, then "/a/y", with no
        // newline at the end.
        pasteboard->setText(descsToPaths(descs).join(QLatin1Char('\n')));
        wrote = true;
    }
    return wrote;
}
