#pragma once
// The controller of the icon style: a browser view controller over a ZKIconView and a
// ZKIconViewDataMgr. It answers the base class's selection and geometry questions from the view,
// rebuilds the view for each delivered listing, refreshes the cells of items whose attributes
// arrived, and applies the icon options (icon size, label position, item info, grid spacing,
// font, colours) to the view's imager. Main thread only.

#include "ZKBrowserViewController.h"
#include "ZKBrowserViewMenus.h"
#include "ZKIconView.h"

#include <QHash>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <QTimer>


class ZKIconViewDataMgr;
class ZKIconViewOptionsModel;

class ZKIconViewController : public ZKBrowserViewController,
                             public ZKBrowserContextualMenuProtocol,
                             public ZKIconViewSource {
    Q_OBJECT
public:
    explicit ZKIconViewController(quint16 browserID, QObject *parent = nullptr);
    ~ZKIconViewController() override;

    ZKIconView *iconView() const { return m_view; }
    ZKIconViewDataMgr *iconDataMgr() const;
    std::shared_ptr<ZKIconViewOptionsModel> iconViewOptionsModel() const;
    // The right-click menu of the icons (filled each time it opens).
    ZKBrowserContextualMenu *contextualMenu() const { return m_menus->contextualMenu(); }
    // ZKBrowserContextualMenuProtocol: the browser's model as query delegate, the icons as target.
    ZKMenuCommandMgrDelegate *contextualMenuHelper(ZKBrowserContextualMenu *menu, QWidget **outTarget) override;

    // ---- ZKIconViewSource: the data manager's items and groups, the browser's model ----
    ZKFileServerItemList iconSource_items() const override;
    QList<ZKIconViewGroup> iconSource_groups() const override;
    ZKFileServerSettingsPtr iconSource_serverSettings() const override;
    bool iconSource_showsInlinePreviews() const override;
    quint16 iconSource_browserID() const override { return browserID(); }
    void iconSource_doubleClick() override;
    bool iconSource_keyDown(QKeyEvent *event) override { return keyDownEvent(event); }
    // Drops into the folder that lists the items stay out while a custom folder shows them; a
    // folder that sprang open under the drag goes back to where the drag began
    // ("restoreLocationAfterDrag"); the browser's model hears how the drag ended.
    void iconSource_dragWillBegin() override;
    void iconSource_dragEnded(Qt::DropAction action) override;

    // ---- ZKBrowserViewController ----
    int viewOptionsStyle() const override { return ZKBrowserViewStyleIcon; }
    QWidget *containingView() const override;
    QWidget *responderView() const override;
    ZKFileServerItemList visibleItems() const override;
    qsizetype numVisibleItemsIgnoringGroups(bool) const override;
    ZKFileServerItemList selectedItems() const override;
    ZKFileDescList selectedDescs(bool resolveAliases) const override;
    // The view's item list and selection bits, read on the taker's thread.
    ZKSelectionHandOver selectionHandOver() const override;
    ZKFileServerItemPtr firstSelectedItem() const override;
    ZKFileServerItemPtr afterSelectionItem() const override;
    qsizetype numItemsSelected() const override;
    void selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection) override;
    void deselectAll() override;
    void scrollToSelection() override;
    // The last item, the first, the one before the selection or the one after it (the view's own
    // keys move right and left).
    void scrollTo(ZKScrollTarget target, bool select, bool extendSelection) override;
    bool renameSelection() override;
    ZKIconPositionMapPtr iconPositionMapForSelection(bool forDrag) const override;
    // The drag image of the selection; `imageRect` receives where it stands on the screen.
    QPixmap imageForSelection(QRect *imageRect) const override;
    void restoreViewVisibleRectWithRect(const QRect &rect) override;
    // The frame of the item in global coordinates, and its icon and name rectangles.
    QRect rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const override;

    // ---- Data manager calls ----
    bool dataMgr_shouldUpdate() override;
    void dataMgr_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request) override;

    // ---- Options ----
    void handleViewOptionsNotification(const ZKNotification *notification) override;
    void handleDefaultColorOptionsChanged() override;
    // The imager follows the options (the item-info colour as stored on the controller).
    void updateItemSizeWithOptions(const ZKIconViewOptionsModel &options);
    const QColor &itemInfoColor() const { return m_itemInfoColor; }

    // The previews over the icons stop (a click, a drag).
    void stopAllPreviews();

protected:
    void reloadViewForRequest(const ZKFileServerRequestPtr &request, bool isRootRequest, bool rootIsNewLocation) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The item's thumbnail when the options show previews and it has one ready; else null.
    QPixmap previewPicture(const ZKFileServerItem &item, int size);
    void thumbnailsReady(const QList<QByteArray> &nativePaths);
    // Repaints the pictures of the cells on screen whose thumbnails arrived since the last frame.
    void repaintArrivedThumbnails();
    void applyColors(const ZKNotification *notification);
    void setBackgroundColor(const QColor &color);

    QPointer<ZKIconView> m_view;
    // The browser's request when a drag of the icons began.
    ZKFileServerRequestPtr m_requestBeforeDrag;
    std::unique_ptr<ZKBrowserViewMenus> m_menus;
    QColor m_itemInfoColor;
    QMimeDatabase m_mimeTypes;
    // Whether an item of the shown listing is a picture we make thumbnails of.
    QHash<const ZKFileServerItem *, bool> m_previewable;
    // Thumbnails that arrived and are drawn at the next frame: one repaint for all that came
    // within it, not one per batch.
    QSet<QByteArray> m_arrivedThumbnails;
    QTimer m_thumbnailFrame;
};
