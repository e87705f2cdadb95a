#pragma once
// How a results view of the find window reaches the window's controller: through this narrow
// access object, whose delegate (not owned) is the controller. The views never hold the
// controller itself.
//
// The controller makes the access object with itself as delegate and calls clearDelegate()
// before it lets go of it; an access object released with its delegate still set is a
// programming error, logged (never thrown from the destructor).
// Main thread only.

#include "ZKFileServer.h"

#include <memory>

class QObject;

// What the controller answers and does for the results views.
class ZKFindUIAccessDelegate {
public:
    virtual ~ZKFindUIAccessDelegate() = default;
    // The window's file server: its live settings decide the order and the look of the results.
    virtual ZKFileServer &findUIAccess_fileServer() = 0;
    // The results in display order; group headers stand before the members of their group.
    virtual ZKFileServerItemList findUIAccess_findList() = 0;
    // Takes the results of these files off the list.
    virtual void findUIAccess_removeItems(const ZKFileDescList &descs) = 0;
    virtual ZKFileServerItemList findUIAccess_selectedItems() = 0;
    // Opens the selection.
    virtual void findUIAccess_doubleClick() = 0;
    // Reveals the selected result (the rows' action button).
    virtual void findUIAccess_actionButtonClick() = 0;
    virtual void findUIAccess_handleSelectionChanged() = 0;
    virtual void findUIAccess_copy(QObject *sender) = 0;
    // Plays the opening animation for the selection, before it opens.
    virtual void findUIAccess_zoomEffectsForSelection() = 0;
};

class ZKFindUIAccess {
public:
    static std::shared_ptr<ZKFindUIAccess> findUIAccessWithDelegate(ZKFindUIAccessDelegate *delegate);
    explicit ZKFindUIAccess(ZKFindUIAccessDelegate *delegate) : m_delegate(delegate) {}
    ~ZKFindUIAccess();
    ZKFindUIAccess(const ZKFindUIAccess &) = delete;
    ZKFindUIAccess &operator=(const ZKFindUIAccess &) = delete;

    ZKFindUIAccessDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZKFindUIAccessDelegate *delegate) { m_delegate = delegate; }
    void clearDelegate() { m_delegate = nullptr; }

    // Each answers nothing (empty, 0) and does nothing once the delegate is cleared.
    ZKFileServerItemList findList() const;
    void removeItems(const ZKFileDescList &descs) const;
    ZKFileServerItemList selectedItems() const;
    void doubleClick() const;
    void actionButtonClick() const;
    void handleSelectionChanged() const;
    void copy(QObject *sender) const;
    // The files of the selected results in selection order; with `resolveAliases` each link is
    // replaced by what it points to.
    ZKFileDescList selectedDescs(bool resolveAliases) const;
    ZKFileDescPtr firstSelectedDesc(bool resolveAliases) const;
    qsizetype numItemsSelected() const;
    bool isMovableItemSelected() const;

private:
    ZKFindUIAccessDelegate *m_delegate;
};
using ZKFindUIAccessPtr = std::shared_ptr<ZKFindUIAccess>;
