#pragma once
// The state and behaviour of one browser that do not depend on how its folder is drawn.
//
// Every browser view controller makes one and keeps it for its life; the model's pointer back to
// the controller is not owning and is cleared by viewControllerHasBeenDeleted() before the
// controller goes. Views, commands, menus and the window reach the browser's selection through
// the model, and the model reports the browser's events to its window's hub.
//
// This class holds the selection, the containing folder and the events. Opening and revealing,
// in-place renaming, extension changes, archives, drops, spring-loaded folders, Services and the
// results of action tokens belong here too and are added alongside (same class, same files).
// Main thread only.

#include "BrowserViewProtocol.h"
#include "ZKFileServerItem.h"
#include "ZKListingArranger.h"

#include <QObject>
#include <memory>

class ZKBrowserViewController;
class ZKCommonViewOptionsModel;

class BrowserModel : public QObject {
    Q_OBJECT
public:
    BrowserModel(quint16 browserID, ZKBrowserViewController *viewController);
    ~BrowserModel() override;

    quint16 browserID() const { return m_browserID; }
    ZKBrowserViewController *viewController() const { return m_viewController; }
    void viewControllerHasBeenDeleted() { m_viewController = nullptr; }

    // ---- Forwarded to the view controller (nothing, 0 or null without one) --------------------
    ZKFileServerItemList addListRequest(const ZKFileServerRequestPtr &request);
    ZKFileServerRequestPtr serverRequest() const;
    ZKFileServerRequestPtr rootServerRequest() const;
    void removeAllRequests();
    ZKItemFilter itemFilter() const;
    void setItemFilter(ZKItemFilter filter);
    void setServerItemFilter(ZKItemFilter filter);
    void removeItemsFromDisplay(const ZKFileServerItemList &items);
    void setNewRequestAndViewOptions(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params);
    ZKFileServerItemList visibleItems() const;
    quint64 numberOfVisibleItemsForDisplay(quint64 *numSelected) const;
    std::shared_ptr<ZKCommonViewOptionsModel> viewOptionsModel() const;
    void setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model);
    void scrollToSelection();
    ZKFileServerItemPtr itemWithDesc(const ZKFileDescPtr &desc) const;
    void selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection);
    ZKFileDescPtr firstSelectedDesc(bool resolveAliases) const;
    ZKFileServerItemPtr firstSelectedItem() const;
    ZKFileServerItemPtr afterSelectionItem() const;
    qsizetype numItemsSelected() const;
    QWidget *window() const;
    // The window for sheets; null for a borderless window (the desktop has no sheets).
    QWidget *sheetWindow() const;
    bool isBusy() const;
    ZKFileDescList selectedDescs(bool resolveAliases) const;
    ZKFileServerItemList selectedItems() const;

    // ---- Containing folder ---------------------------------------------------------------------
    // A folder that replaces the listed one as the target of new items and drops (the desktop).
    const ZKFileDescPtr &customContainingDirectory() const { return m_customContainingDirectory; }
    void setCustomContainingDirectory(const ZKFileDescPtr &dir) { m_customContainingDirectory = dir; }
    bool hasCustomContainingDirectory() const { return m_customContainingDirectory != nullptr; }
    ZKFileDescPtr containingDirectory() const;
    ZKFileDescPtr containingDirectoryOfFile(const ZKFileDescPtr &desc) const;

    // ---- Selecting by descriptors ----------------------------------------------------------------
    // An empty list deselects (all, or all in the root when not extending). Descriptors that are
    // not listed yet are selected when their folder's next listing arrives, when selectOnReload.
    void selectDescs(const ZKFileDescList &descs, bool extendSelection, bool selectOnReload, bool compareNames = false);

    // A name of this browser's own under which attribute changes it asks for report their results.
    const QString &modifyAttributeNotificationName() const { return m_modifyAttributeNotificationName; }

    // ---- Opening ------------------------------------------------------------------------------------
    // Opens the selection as a double-click does (documents open, folders show in a browser).
    // Opening goes through the revealer, which comes with the browser commands; until then this
    // only logs that nothing was opened.
    void sendDoubleClick();

    // ---- Events to the window's hub --------------------------------------------------------------
    void serverRequestChanged(const ZKFileServerRequestPtr &request);   // content
    void selectionChanged();                                            // selection
    void totalDisplayedItemsChanged();                                  // displayed items
    void sortOrderChanged();                                            // sort order
    bool selectionNotificationDisabled() const { return m_selectionNotificationDisabled; }
    void setSelectionNotificationDisabled(bool disabled) { m_selectionNotificationDisabled = disabled; }

    // Whether the items of the running expansion are to be selected when it finishes, and whether
    // a selection change may not cancel that yet.
    bool selectOnDecompress() const { return m_selectOnDecompress; }
    void setSelectOnDecompress(bool v) { m_selectOnDecompress = v; }
    bool allowSelectOnDecompress() const { return m_allowSelectOnDecompress; }
    void setAllowSelectOnDecompress(bool v) { m_allowSelectOnDecompress = v; }

private:
    void postBrowserEvent(int event);

    quint16 m_browserID;
    ZKBrowserViewController *m_viewController;
    ZKFileDescPtr m_customContainingDirectory;
    QString m_modifyAttributeNotificationName;
    bool m_selectionNotificationDisabled = false;
    bool m_selectOnDecompress = false;
    bool m_allowSelectOnDecompress = false;
};
