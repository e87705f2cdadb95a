/*
 * Forwards the views' requests to the delegate and answers empty once it is cleared. The selection
 * helpers further down all build on selectedItems(), so they need no delegate check of their own.
 * The pointer is not owned, so the delegate must call clearDelegate() before it goes away.
 */
#include "ZKFindUIAccess.h"

#include "ZKException.h"
#include "ZKFileDescArray.h"

ZKFindUIAccessPtr ZKFindUIAccess::findUIAccessWithDelegate(ZKFindUIAccessDelegate *delegate)
{
    return std::make_shared<ZKFindUIAccess>(delegate);
}

ZKFindUIAccess::~ZKFindUIAccess()
{
    // Views may share ownership, so this runs when the last holder lets go, perhaps later than the
    // controller's own release.
    ZKRequireDelegateCleared(m_delegate, "ZKFindUIAccess", "must clearDelegate");
}

ZKFileServerItemList ZKFindUIAccess::findList() const
{
    return m_delegate ? m_delegate->findUIAccess_findList() : ZKFileServerItemList();
}

void ZKFindUIAccess::removeItems(const ZKFileDescList &descs) const
{
    if (m_delegate)
        m_delegate->findUIAccess_removeItems(descs);
}

ZKFileServerItemList ZKFindUIAccess::selectedItems() const
{
    return m_delegate ? m_delegate->findUIAccess_selectedItems() : ZKFileServerItemList();
}

void ZKFindUIAccess::doubleClick() const
{
    if (m_delegate)
        m_delegate->findUIAccess_doubleClick();
}

void ZKFindUIAccess::actionButtonClick() const
{
    if (m_delegate)
        m_delegate->findUIAccess_actionButtonClick();
}

void ZKFindUIAccess::handleSelectionChanged() const
{
    if (m_delegate)
        m_delegate->findUIAccess_handleSelectionChanged();
}

void ZKFindUIAccess::copy(QObject *sender) const
{
    if (m_delegate)
        m_delegate->findUIAccess_copy(sender);
}

ZKFileDescList ZKFindUIAccess::selectedDescs(bool resolveAliases) const
{
    ZKFileDescList descs;
    for (const ZKFileServerItemPtr &item : selectedItems()) {
        // Items without a file are skipped, so the list can be shorter than numItemsSelected(): 3
        // items, one without a file, give 2 here.
        if (!item || !item->desc())
            continue;
        if (!resolveAliases) {
            descs.append(item->desc());
            continue;
        }
        ZKFileDescPtr resolved = item->desc()->descResolveIfAlias();
        // A link that can't be resolved stays in the list as itself.
        descs.append(resolved ? resolved : item->desc());
    }
    return descs;
}

ZKFileDescPtr ZKFindUIAccess::firstSelectedDesc(bool resolveAliases) const
{
    // Resolves the whole selection, not just its first file.
    const ZKFileDescList descs = selectedDescs(resolveAliases);
    return descs.isEmpty() ? nullptr : descs.first();
}

qsizetype ZKFindUIAccess::numItemsSelected() const { return selectedItems().size(); }

// Judges the links themselves, not their targets.
bool ZKFindUIAccess::isMovableItemSelected() const { return containsMovableItem(selectedDescs(false)); }
