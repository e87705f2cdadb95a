#pragma once
// What the two forms of the find window's results (the list, ZKOutlineFindResultsView, and the
// icons, ZKIconFindResultsView) have in common: they reach the window's controller only through
// the access object (ZKFindUIAccess), keep their options under the find window's own key, and
// answer the keyboard handler, the contextual menu and opening alike.
//
// Options. The find results keep their options under the pseudo folder key kFindOptionsKey with
// browser kFindBrowserID, the list as the list style, the icons as the icon style. Until the first
// change made from the find window they follow the style's shared default options; that change
// first gives them options of their own (switchToDirectoryViewOptions), once.
//
// Sort descriptors come in two orders: the file server's (the arrangement first, then the sort)
// and the header's (the sort first, then the arrangement).
//
// Keys go to a ZKBrowserKeyEventHandler made on the first key, with the navigation keys off (the
// views move with the arrows themselves); results offer no renaming in place.
// Main thread only.

#include "ZKBrowserKeyEventHandler.h"
#include "ZKCommonViewOptionsModel.h"
#include "ZKFindUIAccess.h"
#include "ZKNotificationCenter.h"
#include "ZKViewOptions.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>

class ZKFindResultView : public QWidget, public ZKViewOptionsClient, public ZKBrowserKeyEventHandlerDelegate {
    Q_OBJECT
public:
    // Backslash, slash, "spotlight", backslash, slash.
    static inline const QString kFindOptionsKey = QStringLiteral("\\/spotlight\\/");
    static constexpr quint16 kFindBrowserID = 1;
    // The menu's title.
    static inline const QString kContextMenuTitle = QStringLiteral("ContextMenu");

    ~ZKFindResultView() override;

    // Keeps the access object, takes the find results' options and builds the form's views.
    void setupWithController(const ZKFindUIAccessPtr &access);
    const ZKFindUIAccessPtr &findUIAccess() const { return m_access; }
    // The window's file server (null without a controller).
    ZKFileServer *fileServer() const;

    // ---- What the container forwards ----
    virtual qsizetype numberOfItemsIgnoringGroups(bool ignoreGroups) const = 0;
    // The row (list) or icon (icons) of the result for the file; -1 when none shows it.
    virtual qsizetype indexOfResult(const ZKFileDescPtr &desc) const = 0;
    virtual ZKFileServerItemList selectedItems() const = 0;
    virtual QList<qsizetype> selectedIndexes() const = 0;
    virtual qsizetype numberOfSelectedItems() const = 0;
    virtual void deselectAll() = 0;
    virtual void reloadData() = 0;
    virtual void itemsNeedRefresh(const ZKFileServerItemList &items) = 0;
    // The screen frame of the result at the index, its icon and text frames through the pointers
    // given; an empty frame (the pointers untouched) when there is none.
    virtual QRect screenRectForIndex(qsizetype index, QRect *iconRect, QRect *textRect) const = 0;
    // A sort chosen in the find window, in the file server's order; `syncUI` puts it in the
    // header's indicators too.
    virtual void updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool syncUI) = 0;

    // ---- Options ----
    // The options in force; the style's shared default until a model is set.
    std::shared_ptr<ZKCommonViewOptionsModel> viewOptionsModel();
    // Holds and observes the model (a new one clears the hand-made sort); in every case posts
    // ZKBrowserViewOptionsChangedNotification with the model held.
    void setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model);
    // Applies the options the notification names, every option for nullptr.
    virtual void viewOptionsChanged(const ZKNotification *n) = 0;
    // The theme's colours changed (or are applied once at set-up).
    virtual void defaultColorsChanged() = 0;
    // Gives the find results options of their own, copied from those in force, the first time.
    void switchToDirectoryViewOptions();
    bool hasCustomSortSettings() const { return m_hasCustomSortSettings; }

    static ZKSortDescriptors sortDescriptorsForArrangeOrder(int arrangeOrder, bool arrangeAscending, int sortOrder,
                                                            bool sortAscending);
    static ZKSortDescriptors createSortDescriptors(const ZKCommonViewOptionsModel &model);
    ZKFileServerSettingsPtr fileServerSettingsFromViewOptions(const ZKCommonViewOptionsModel &model) const;
    // The text colour the listing draws with under these options.
    QColor textColorForOptions(const ZKCommonViewOptionsModel &model) const;
    // The person chose the system's colours for the lists ("QOUseSystemColors", where the system
    // has them), as the browsers' views follow it.
    static inline const QString kUseSystemColorsKey = QStringLiteral("QOUseSystemColors");
    static bool usesSystemColors();

    // ---- Keys ----
    // Whether the keyboard handler took the key.
    bool keyDownEvent(QKeyEvent *event);
    ZKBrowserKeyEventHandler *keyEventHandler() const { return m_keyHandler.get(); }

    // ---- ZKBrowserKeyEventHandlerDelegate (the answers both forms share) ----
    bool key_renameSelection() override { return false; }
    void key_scrollTo(ZKScrollTarget, bool, bool) override {}
    int key_arrangeOrder() override;
    bool key_arrangeAscending() override;
    int key_sortOrder() override;
    bool key_sortAscending() override;
    bool key_smartSort() override;
    void key_deselectAll() override { deselectAll(); }
    qsizetype key_numItemsSelected() override { return numberOfSelectedItems(); }
    qsizetype key_numVisibleItems() override { return numberOfItemsIgnoringGroups(false); }
    // Opens the selection (nothing for none): the controller's zoom effects first, then the
    // revealer with the files' links resolved.
    void key_sendDoubleClick() override;
    ZKFileServerRequestPtr key_serverRequest() override;
    ZKFileDescPtr key_firstSelectedDesc(bool resolveAliases) override;
    ZKFileDescList key_selection(bool resolveAliases) override;

    // ---- Drags ----
    // A drag of the selection begins (its files are noted) and ends: when it moved them, the
    // files checked off the main thread that are gone from their place leave the results,
    // wherever they went (a folder, the trash); a copy or a link leaves the results alone.
    void selectionDragBegan();
    void selectionDragEnded(Qt::DropAction action);

    // ---- Contextual menu ----
    QMenu *contextualMenu() const { return m_contextualMenu; }
    // Fills the menu for the selection (the find window's own contextual menu).
    void menuNeedsUpdate(QMenu *menu);

    // ---- ZKViewOptionsClient ----
    bool controllerSupportsThemes() const override { return true; }

protected:
    explicit ZKFindResultView(QWidget *parent = nullptr);
    // Builds the form's views inside this one (after the options model is set).
    virtual void setupViews() = 0;
    // The text colour, the display flags and the sort of the options into the file server's
    // settings; answers whether the sort was taken (step shared by both forms).
    bool applyListingOptions(const ZKNotification *n);
    // The sort descriptors of the file server's settings (none without a controller).
    ZKSortDescriptors serverSortDescriptors() const;
    void setHasCustomSortSettings(bool v) { m_hasCustomSortSettings = v; }
    // Writes the four sort numbers of the descriptors into the options model and the descriptors
    // rebuilt from them into the listing's settings (after switching to the find results'
    // own options).
    void applySortDescriptors(const ZKSortDescriptors &descriptors);

private:
    ZKFindUIAccessPtr m_access;
    std::shared_ptr<ZKCommonViewOptionsModel> m_model;
    bool m_hasCustomSortSettings = false;
    std::unique_ptr<ZKBrowserKeyEventHandler> m_keyHandler;
    QPointer<QMenu> m_contextualMenu;
    ZKFileDescList m_dragged;
    ZKObservation m_themeObservation;
};
