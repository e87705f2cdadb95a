#pragma once
// The base of every browser view controller (list, icon, column, desktop).
//
// It is the view of a Browser; it owns the browser's model, commands, data manager, key handler
// and view options; it turns listing results into the browser's events (content, selection,
// displayed items, sort order) through its model; and it saves and restores what the user sees
// (scroll position and selection) across a reload of the same folder.
//
// Subclasses supply the view either by overriding the hooks below (list, icon, desktop) or by
// setting an implementation object that answers the selection and geometry questions (column).
// The view-option and sorting side lives in ZKBrowserViewControllerViewOptions.cpp.
// Main thread only.

#include "BrowserModel.h"
#include "BrowserViewProtocol.h"
#include "ZKBaseViewDataMgr.h"
#include "ZKBrowserKeyEventHandler.h"
#include "ZKBrowserViewControllerImplementationProtocol.h"
#include "ZKIconPositionMap.h"
#include "ZKSelectionHandOver.h"
#include "ZKVisibleItems.h"
#include "ZKSharedActionDelegate.h"
#include "ZKViewOptions.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <memory>

class BrowserActions;
class ZKBrowserMessageBanner;
class QKeyEvent;

// Keys of the saved view state.
inline const QString ZKViewStateScrollRect = QStringLiteral("ZKViewStateScrollRect");
inline const QString ZKViewStateSelection = QStringLiteral("ZKViewStateSelection");
inline const QString ZKViewStateAdditional = QStringLiteral("ZKViewStateAdditional");
inline const QString ZKWindowThemeSupportNotification = QStringLiteral("ZKWindowThemeSupportNotification");
inline const QString ZKLabelColorMgrNotification = QStringLiteral("ZKLabelColorMgrNotification");
// Posted with the controller's window when a folder gets options of its own, so that panels that
// follow the key window's browser read them again.
inline const QString NSWindowDidBecomeKeyNotification = QStringLiteral("NSWindowDidBecomeKeyNotification");

// Shared by the list, icon and column views. The action a view sends up the responder chain to
// open a folder in a new tab.
inline const QString kCreateNewTabAction = QStringLiteral("createNewTab:");
// User defaults, read NO until set; no factory default owns them: a click on an item's icon opens
// it (doubleClickWhenClickingIcon), and a drag out of the view that ends elsewhere leaves the
// view scrolled where it was (restoreLocationAfterDrag).
inline const QString kDoubleClickWhenClickingIcon = QStringLiteral("doubleClickWhenClickingIcon");
inline const QString kRestoreLocationAfterDrag = QStringLiteral("restoreLocationAfterDrag");

class ZKBrowserViewController : public QObject,
                                public BrowserViewProtocol,
                                public ZKSharedActionDelegate,
                                public ZKBrowserKeyEventHandlerDelegate,
                                public ZKBaseViewDataMgrDelegateProtocol,
                                public ZKViewOptionsClient {
    Q_OBJECT
public:
    explicit ZKBrowserViewController(quint16 browserID, QObject *parent = nullptr);
    ~ZKBrowserViewController() override;

    quint16 browserID() const { return m_browserID; }
    BrowserModel *browserModel() const { return m_browserModel.get(); }
    BrowserActions *browserActions() const { return m_browserActions.get(); }
    ZKIconPositionMapStore *mapStore() const { return m_mapStore.get(); }
    ZKBaseViewDataMgr *dataMgr() const { return m_dataMgr.get(); }
    ZKBrowserViewControllerImplementationProtocol *implemenation() const { return m_implemenation; }
    void setImplemenation(ZKBrowserViewControllerImplementationProtocol *imp) { m_implemenation = imp; }
    ZKBrowserKeyEventHandler *keyEventHandler() const { return m_keyEventHandler.get(); }
    bool navigationKeysEnabled() const { return m_navigationKeysEnabled; }
    void setNavigationKeysEnabled(bool v) { m_navigationKeysEnabled = v; }
    bool rejectDropsToContainingDirectory() const { return m_rejectDropsToContainingDirectory; }
    void setRejectDropsToContainingDirectory(bool v) { m_rejectDropsToContainingDirectory = v; }

    // ---- BrowserViewProtocol ----
    BrowserModel *model() const override { return browserModel(); }
    void setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params) override;
    void stop() override;
    QWidget *containingView() const override;
    QWidget *responderView() const override;
    QWidget *window() const override;

    // ---- Answered by the implementation object, else by the base ----
    virtual QRect rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const;
    virtual ZKFileDescList selectedDescs(bool resolveAliases) const;
    // The selection (not resolving aliases) for another thread, without a pass over the rows when
    // the view can; the base hands over selectedDescs(false).
    virtual ZKSelectionHandOver selectionHandOver() const;
    virtual ZKFileDescPtr firstSelectedDesc(bool resolveAliases) const;
    virtual ZKFileServerItemList selectedItems() const;
    virtual ZKFileServerItemPtr firstSelectedItem() const;
    virtual ZKFileServerItemPtr afterSelectionItem() const;
    virtual void deselectAll();
    virtual void deselectAllInRoot();
    virtual qsizetype numItemsSelected() const;
    virtual void selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection);
    virtual void scrollToSelection();
    virtual QPixmap imageForSelection(QRect *imageRect) const;
    virtual bool renameSelection();
    virtual bool treatPackagesAsFolderOnDoubleClick() const;
    virtual ZKFileDescPtr actionTargetDirectory() const;
    virtual ZKFileDescPtr actionTargetInSelectedDirectory() const;
    virtual ZKFileServerRequestPtr rootServerRequest() const;
    virtual ZKFileServerItemPtr itemWithDesc(const ZKFileDescPtr &desc) const;
    virtual QRect screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const;

    // ---- Hooks of the views (the base does nothing or answers a constant) ----
    virtual ZKFileServerItemList visibleItems() const { return {}; }
    // The same items for a pass over all of them, without making a list where the view can share
    // what it holds (see ZKVisibleItems); the base hands over visibleItems().
    virtual ZKVisibleItems sharedVisibleItems() const { return visibleItems(); }
    virtual qsizetype numVisibleItemsIgnoringGroups(bool ignoreGroups) const { return 0; }
    virtual void scrollTo(ZKScrollTarget target, bool select, bool extendSelection) {}
    virtual bool contractSelection(bool extend) { return false; }
    virtual bool expandSelection(bool extend) { return false; }
    // The view became or stopped being the focused widget of its window.
    virtual void viewBecomesFirstResponder() {}
    virtual void viewResignsFirstResponder() {}
    virtual void selectionSetOnKeyMatch(bool matched) {}
    virtual ZKIconPositionMapPtr iconPositionMapForSelection(bool forDrag) const { return nullptr; }
    virtual QVariant saveAdditionalState() const { return {}; }
    virtual bool restoreAdditionalState(const QVariant &state) { return true; }
    virtual void restoreViewVisibleRectWithRect(const QRect &rect) {}
    // The part of the contents shown now, in the contents' own coordinates (y grows downward from
    // the top of the first row): what restoreViewVisibleRectWithRect() takes back after a reload.
    virtual QRect viewVisibleRect() const;
    virtual void syncUISortSettings(const ZKSortDescriptors &descriptors) {}
    virtual bool controllerSupportsThemes() const { return true; }

    // ---- Requests and listing ----
    void setNewRequestAndViewOptions(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params);
    ZKFileServerRequestPtr serverRequest() const;
    ZKFileServerItemList addListRequest(const ZKFileServerRequestPtr &request);
    void removeAllRequests();
    void removeItemsFromDisplay(const ZKFileServerItemList &items);
    ZKItemFilter itemFilter() const;
    void setItemFilter(ZKItemFilter filter);
    void setServerItemFilter(ZKItemFilter filter);
    // The folder commands act on and the items counted in the status bar: the listed folder's, or
    // the active column's in the column style.
    virtual ZKFileDescPtr currentContainingDirectory() const;
    virtual quint64 numberOfVisibleItemsForDisplay(quint64 *numSelected) const;
    void renameDidEnd();
    // Why the shown folder's list is empty (it is gone, may not be read…), as the banner over the
    // view says it; empty when the folder was listed.
    QString listingMessage() const;

    // ---- Other operations ----
    bool keyDownEvent(QKeyEvent *event);
    QWidget *sheetWindow() const;
    // Shows the folder above the listed one in this browser, with the listed folder selected
    // (nothing for the top of the file system or a request that lists no folder).
    void showParentDirectory();
    void appendIconPositionMap(const ZKIconPositionMapPtr &map) { m_mapStore->addMap(map); }

    // ---- Browser events ----
    void sendDelayedServerRequestChangedNotification(const ZKFileServerRequestPtr &request);
    void sendDelayedNumItemsChangedNotification();
    void sendDelayedSortOrderChangedNotification();
    quint64 lastNumberOfVisibleItemsForDisplay() const { return m_numberOfVisibleItemsForDisplay; }

    // ---- View state across a reload ----
    QVariantMap saveViewState() const;
    // Whether the selection came back unchanged (false: the caller reports a selection change).
    bool restoreViewState(const QVariantMap *state);
    virtual QVariant saveSelectionState() const;
    virtual bool restoreSelectionState(const QVariant &state);

    // ---- ZKBaseViewDataMgrDelegateProtocol: the road shared by the list, icon and desktop styles ----
    bool dataMgr_shouldUpdate() override { return true; }
    ZKSavedState dataMgr_willUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest,
                                           bool rootIsNewLocation) override;
    void dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest, bool rootIsNewLocation,
                                  const ZKSavedState &savedState) override;
    void dataMgr_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request) override {}
    void dataMgr_displayedRequestChanged(const ZKFileServerRequestPtr &request) override;

    // ---- ZKBrowserKeyEventHandlerDelegate ----
    void key_selectVisibleIndex(qsizetype index, bool extendSelection) override;
    void key_scrollToSelection() override { scrollToSelection(); }
    bool key_renameSelection() override;
    qsizetype key_numVisibleItems() override { return numVisibleItemsIgnoringGroups(false); }
    void key_scrollTo(ZKScrollTarget target, bool select, bool extendSelection) override { scrollTo(target, select, extendSelection); }
    int key_arrangeOrder() override;
    bool key_arrangeAscending() override;
    int key_sortOrder() override;
    bool key_sortAscending() override;
    bool key_smartSort() override;
    void key_deselectAll() override { deselectAll(); }
    ZKFileServerItemList key_visibleItems() override { return visibleItems(); }
    qsizetype key_numItemsSelected() override { return numItemsSelected(); }
    void key_sendDoubleClick() override;
    ZKFileServerRequestPtr key_serverRequest() override { return serverRequest(); }
    ZKFileDescPtr key_firstSelectedDesc(bool resolveAliases) override { return firstSelectedDesc(resolveAliases); }
    ZKFileDescList key_selection(bool resolveAliases) override { return selectedDescs(resolveAliases); }

    // ---- ZKSharedActionDelegate ----
    ZKFileServerRequestPtr serverRequest_SAD() const override { return serverRequest(); }
    ZKFileDescList selectedDescs_SAD(bool resolveAliases) const override { return selectedDescs(resolveAliases); }
    ZKFileDescPtr firstSelectedDesc_SAD(bool resolveAliases) const override { return firstSelectedDesc(resolveAliases); }
    qsizetype numItemsSelected_SAD() const override { return numItemsSelected(); }
    QWidget *window_SAD() const override { return window(); }
    ZKFileDescPtr actionTargetDirectory_SAD() const override { return actionTargetDirectory(); }
    ZKFileDescPtr actionTargetInSelectedDirectory_SAD() const override { return actionTargetInSelectedDirectory(); }
    bool treatPackagesAsFolders_SAD() const override;
    ZKFileDescPtr containingDirectory_SAD() const override { return m_browserModel->containingDirectory(); }
    void clearFileFilter_SAD() override;
    QString modifyAttributeNotificationName_SAD() const override { return m_browserModel->modifyAttributeNotificationName(); }
    QRect screenRectForItemWithDesc_SAD(const ZKFileDescPtr &desc, QRect *iconRect) const override
    {
        return screenRectForItemWithDesc(desc, iconRect);
    }
    QWidget *view_SAD() const override { return responderView(); }

    // ---- View options and sorting (ZKBrowserViewControllerViewOptions.cpp) ----
    int browserStyle() const;
    int viewOptionsStyle() const override { return ZKBrowserViewStyleNone; }
    std::shared_ptr<ZKCommonViewOptionsModel> viewOptionsModel() const;
    void setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model);
    const std::shared_ptr<ZKCommonViewOptionsModel> &pendingViewOptionsModel() const { return m_pendingViewOptionsModel; }
    bool hasCustomSortSettings() const { return m_hasCustomSortSettings; }
    bool syncingSortSettings() const { return m_syncingSortSettings; }
    void setSyncingSortSettings(bool v) { m_syncingSortSettings = v; }
    // Called by each subclass once its views exist.
    void initWithPreferences();
    void flushPendingViewOptionsModel();
    // Applies the options (all of them for nullptr, else the keys the notification names).
    virtual void handleViewOptionsNotification(const ZKNotification *notification);
    virtual void handleDefaultColorOptionsChanged();
    QVariantMap fileServerSettingsFromViewOptions(const ZKCommonViewOptionsModel &model) const;
    // The same with the text colour given (any view that lists through a file server).
    static QVariantMap fileServerSettingsFromViewOptions(const ZKCommonViewOptionsModel &model, const QColor &textColor);
    // Copies the options the notification names (all of them for nullptr) into the listing's
    // settings, the text colour given for the text and default-colours options. Answers whether the
    // sort is to be taken from the options too: when the notification names a sort key, except
    // that a sort made by hand stands against a change of the style's default options.
    static bool applyListingOptions(ZKFileServerSettings &settings, const ZKCommonViewOptionsModel &model,
                                    const QColor &textColor, const ZKNotification *n, bool hasCustomSortSettings);
    void updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool syncUI);
    void switchToDirectoryViewOptions();
    static ZKSortDescriptors sortDescriptorsForArrangeOrder(int arrangeOrder, bool arrangeAscending, int sortOrder,
                                                            bool sortAscending);
    static ZKSortDescriptors createSortDescriptors(const ZKCommonViewOptionsModel &model);

protected:
    // Set by the subclass when it is made.
    void setDataMgr(std::unique_ptr<ZKBaseViewDataMgr> dataMgr) { m_dataMgr = std::move(dataMgr); }
    // The list and icon styles rebuild their rows for the delivered list here (the first step of
    // an update after the options have been flushed).
    virtual void reloadViewForRequest(const ZKFileServerRequestPtr &request, bool isRootRequest, bool rootIsNewLocation) {}
    // Shows the top of the listing (a new folder).
    virtual void scrollToTop() { restoreViewVisibleRectWithRect(QRect(0, 0, 1, 1)); }

private:
    void doSendNumItemsChangedNotification();
    void observeViewOptionsModel();
    QColor textColorForOptions(const ZKCommonViewOptionsModel &model) const;
    void showListingError(const ZKFileServerRequestPtr &request, int error);

    quint16 m_browserID;
    std::unique_ptr<ZKIconPositionMapStore> m_mapStore;
    std::unique_ptr<BrowserModel> m_browserModel;
    std::unique_ptr<BrowserActions> m_browserActions;
    std::unique_ptr<ZKBaseViewDataMgr> m_dataMgr;
    ZKBrowserViewControllerImplementationProtocol *m_implemenation = nullptr;
    mutable std::shared_ptr<ZKCommonViewOptionsModel> m_viewOptionsModel;
    std::shared_ptr<ZKCommonViewOptionsModel> m_pendingViewOptionsModel;
    std::unique_ptr<ZKBrowserKeyEventHandler> m_keyEventHandler;
    bool m_navigationKeysEnabled = false;
    bool m_rejectDropsToContainingDirectory = false;
    bool m_hasCustomSortSettings = false;
    bool m_syncingSortSettings = false;
    bool m_delayedNumItemsChangedNotificationInProgress = false;
    quint64 m_numberOfVisibleItemsForDisplay = 0;
    QPointer<ZKBrowserMessageBanner> m_messageBanner;
    int m_previousArrangeOrder = 0;
    int m_previousSortOrder = 0;
    bool m_previousArrangeDirection = false;
    bool m_previousSortDirection = false;
    bool m_previousSmartSort = false;
};
