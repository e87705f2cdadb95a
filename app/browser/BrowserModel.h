#pragma once
// The state and behaviour of one browser that do not depend on how its folder is drawn.
//
// Every browser view controller makes one and keeps it for its life; the model's pointer back to
// the controller is not owning and is cleared by viewControllerHasBeenDeleted() before the
// controller goes. Views, commands, menus and the window reach the browser's selection through
// the model, and the model reports the browser's events to its window's hub.
//
// Files by responsibility: BrowserModel.cpp (forwarding, containing folder, selection, queries,
// events), BrowserModelOpening.cpp (opening, spring-loaded folders, archives),
// BrowserModelRename.cpp (renames, extension changes, results of action tokens) and
// BrowserModelDrops.cpp (drops and the Services pasteboard).
//
// Names. A name given for a rename is one path component: "/" or NUL, "." and "..", and names of
// more than 255 bytes are refused with an alert, and a rename never replaces an existing item
// (the item keeps its name and the person is told). An extension change never gives two items
// the same name: names already given within the change count as taken.
//
// Opening goes through the revealer (ZKRevealer), whose contract keeps programs from running
// without the person's consent. Main thread only.

#include "BrowserViewProtocol.h"
#include "ZKActionToken.h"
#include "ZKDropHandler.h"
#include "ZKFileServerItem.h"
#include "ZKListingArranger.h"
#include "ZKPerform.h"
#include "ZKRevealer.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

class QMimeData;
class ZKBrowserViewController;
class ZKCommonViewOptionsModel;
class ZKRenamer;
struct ZKNotification;

// User defaults the model reads (factory defaults YES, registered by registerFactoryDefaults).
inline const QString kDecompressInSameDirectory = QStringLiteral("kDecompressInSameDirectory");
inline const QString ZKRevealExpandedItems = QStringLiteral("ZKRevealExpandedItems");

class BrowserModel : public QObject {
    Q_OBJECT
public:
    // After an expansion starts, a selection change within this time does not cancel the
    // selection of what it made.
    static constexpr double kSelectOnDecompressWindow = 0.7;   // seconds

    BrowserModel(quint16 browserID, ZKBrowserViewController *viewController);
    ~BrowserModel() override;

    // Registers "kDecompressInSameDirectory" and "ZKRevealExpandedItems" (both YES); done by the
    // first model.
    static void registerFactoryDefaults();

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
    // The rename editor of the responder view (a ZKRenamerView), or null.
    ZKRenamer *renamer() const;
    // Whether the controller's window is shown.
    bool isActiveView() const;
    const std::shared_ptr<ZKDropHandler> &dropHandler() const { return m_dropHandler; }
    // The token of the rename or extension change in progress, and of the last expansion.
    const ZKActionTokenPtr &renameActionToken() const { return m_renameActionToken; }
    const ZKActionTokenPtr &expandActionToken() const { return m_expandActionToken; }

    // ---- Questions about the selection (aliases resolved unless noted) ---------------------------
    bool isPackageSelected(bool treatPackagesAsFolders) const;
    bool isFileSelected(bool treatPackagesAsFolders) const;
    bool isDirectorySelected(bool treatPackagesAsFolders) const;
    bool isImageSelected() const;
    bool isImageOrMediaSelected() const;
    bool isWritableItemSelected() const;    // aliases not resolved
    bool isMovableItemSelected() const;     // aliases not resolved
    // Of the custom containing folder, else of the first selected item's folder (false when
    // nothing is selected).
    bool isParentDirectoryOfSelectedItemSupportSymlinks() const;
    bool isParentDirectoryOfSelectedItemModifiable() const;
    bool isParentDirectoryOfSelectedItemWritable() const;

    // ---- What menus ask while they are built ----------------------------------------------------
    qsizetype menuCommandMgr_numItemsSelected() const { return numItemsSelected(); }
    bool menuCommandMgr_onlyAliasSelected() const;
    bool menuCommandMgr_onlyNoAliasSelected() const;
    bool menuCommandMgr_isPackageSelected(bool f) const { return isPackageSelected(f); }
    bool menuCommandMgr_isDirectorySelected(bool f) const { return isDirectorySelected(f); }
    bool menuCommandMgr_showInvisibles() const;
    bool menuCommandMgr_treatPackagesAsFolders() const;
    ZKFileDescPtr menuCommandMgr_firstSelectedDesc(bool r) const { return firstSelectedDesc(r); }
    ZKFileDescList menuCommandMgr_selectedDescs(bool r) const { return selectedDescs(r); }
    bool menuCommandMgr_isVolumeSelected() const;
    bool menuCommandMgr_onlyEjectableSelected() const;
    ZKFileDescPtr menuCommandMgr_containingDirectory() const { return containingDirectory(); }
    bool menuCommandMgr_isImageSelected() const { return isImageSelected(); }
    bool menuCommandMgr_isImageOrMediaSelected() const { return isImageOrMediaSelected(); }
    bool menuCommandMgr_isDesktop() const;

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
    // Opens the selection as a double-click does: this browser, or a new window or tab when the
    // click asks for one (ZKRevealer::behaviorForEvent).
    void sendDoubleClick();
    // Hands the selection (aliases resolved) to the revealer with {"ignoreGatekeeper": flag};
    // false when nothing is selected. On the desktop (a borderless window) there is no sheet
    // window and the desktop's behaviour applies.
    bool doOpenDocument(ZKRevealBehavior behavior, bool treatPackagesAsFolders, bool ignoreGatekeeper);
    // Plays the opening animation from the icon of the first selected file (or package, unless
    // packages are folders) that is listed (see zoomEffectsForVisibleIndex); answers that item
    // and, through `iconRect`, the place of its icon. Null when there is none.
    ZKFileDescPtr zoomEffectsForSelection(bool treatPackagesAsFolders, QRect *iconRect = nullptr) const;
    // The opening animation of the listed item at `index`: a frame growing from its icon's
    // rectangle on the screen (nothing when the view answers no rectangle).
    void zoomEffectsForVisibleIndex(qsizetype index, const ZKFileDescPtr &desc, QRect *iconRect = nullptr) const;
    // The item's rectangle in screen coordinates (its icon's through `iconRect`); empty when it is
    // not listed.
    QRect screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const;
    // A drag rested on a folder: it opens in this browser (on the desktop, in a browser of any
    // window). Other items are not opened.
    void springLoadFolder(const ZKFileDescPtr &desc);

    // ---- Renaming -----------------------------------------------------------------------------------
    // From the rename editor: renames the listed item and shows the new name at once. An empty
    // or unchanged name starts nothing and goes on with a pending rename of the next item; a name
    // that is not one path component is refused with an alert. True when a rename started.
    bool renameItem(const ZKFileServerItemPtr &item, const QString &name);
    void renameNextIfPending();
    // Told by the controller after each listing update.
    void listingDidUpdate();
    // Gives every selected item that can be changed the extension (a leading "." is dropped;
    // empty: nothing). A name that is taken, on disk or by another item of the same change,
    // becomes the next free numbered name. True when a change started.
    bool setItemsExtension(const QString &extension);

    // ---- Archives -------------------------------------------------------------------------------------
    // Compresses through the compress helper (its place by "kCompressInSameDirectory", the
    // archive shown selected when done), asking on this browser's window; answers the token.
    ZKActionTokenPtr compressDescs(const ZKFileDescList &descs, int format);
    // Expands the archives beside themselves ("kDecompressInSameDirectory"), else into a folder
    // the person chooses. What they held is selected when done ("ZKRevealExpandedItems"), unless
    // the selection changed later than kSelectOnDecompressWindow after the start: then it is
    // revealed in a new tab (a new window by the person's reveal setting).
    void expandDescs(const ZKFileDescList &descs);
    void disallowSelectOnDecompress() { m_allowSelectOnDecompress = false; }
    // How the folder for an expansion is asked for: `done` gets the folder, or null on cancel.
    // The standard chooser is a folder dialog (a sheet on `sheetWindow` when there is one).
    using FolderChooser = std::function<void(QWidget *sheetWindow, std::function<void(const ZKFileDescPtr &)> done)>;
    static void setFolderChooser(FolderChooser chooser);

    // ---- Drops ----------------------------------------------------------------------------------------
    // The item under the pointer; else the containing folder, unless the controller rejects
    // background drops of drags that allow every operation.
    ZKFileDescPtr dropDestinationForDesc(const ZKFileDescPtr &desc, const ZKDragInfoPtr &info) const;
    ZKDragOperation validateDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &proposedDesc) const;
    // Carries the drop out; the answer is what really started (none when nothing did), to be
    // passed to the drag source (ZKDragDropUtils::concludeDrop).
    ZKDropResult acceptDrop(const ZKDragInfoPtr &info, const ZKFileDescPtr &inDirectory);
    bool validateSpringLoad(const ZKDragInfoPtr &info, const ZKFileDescPtr &proposedDesc) const;
    // A drag that started here ended: dropped on the trash (delete), its items go to the trash.
    ZKActionTokenPtr draggedOperation(ZKDragOperation operation);

    // ---- Services -------------------------------------------------------------------------------------
    bool isValidRequestorForSendType(const QString &sendType, const QString &returnType) const;
    // Writes the selection as the types ask (URLs and our list of names; paths as text).
    bool writeSelectionToPasteboard(QMimeData *pasteboard, const QStringList &types) const;
    bool readSelectionFromPasteboard(const QMimeData *) { return false; }

    // ---- Events to the window's hub --------------------------------------------------------------
    void serverRequestChanged(const ZKFileServerRequestPtr &request);   // content
    void selectionChanged();                                            // selection
    void totalDisplayedItemsChanged();                                  // displayed items
    void sortOrderChanged();                                            // sort order
    // Moves on whenever the selection or the listing under it may have changed; never repeats in a
    // process (facts about a selection are cached under it).
    quint64 selectionGeneration() const { return m_selectionGeneration; }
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
    bool treatPackagesAsFolders() const;
    void actionTokenNotification(const ZKNotification &notification);
    void actionTokenFailedNotification(const ZKNotification &notification);
    void setAttributePluginNotification(const ZKNotification &notification);
    void renameTokenSucceeded(const ZKActionTokenPtr &token);
    void expandTokenSucceeded(const ZKActionTokenPtr &token);
    void startExpansion(const ZKActionTokenPtr &token, const ZKFileDescList &descs, const ZKFileDescPtr &destination);
    void showRenameError(const QString &name, const QString &error);

    quint16 m_browserID;
    ZKBrowserViewController *m_viewController;
    ZKFileDescPtr m_customContainingDirectory;
    QString m_modifyAttributeNotificationName;
    bool m_selectionNotificationDisabled = false;
    quint64 m_selectionGeneration = nextSelectionGeneration();
    static quint64 nextSelectionGeneration();
    bool m_selectOnDecompress = false;
    bool m_allowSelectOnDecompress = false;
    std::shared_ptr<ZKDropHandler> m_dropHandler;
    ZKActionTokenPtr m_renameActionToken;
    ZKActionTokenPtr m_expandActionToken;
    // The names asked for by the rename in progress, by the item's path (for its error alert).
    QHash<QByteArray, QString> m_renameTargets;
    ZKFileDescPtr m_renameNextAfter;   // renamed; the next rename waits until it is listed
    ZKPerformHandle m_disallowSelectOnDecompress;
};
