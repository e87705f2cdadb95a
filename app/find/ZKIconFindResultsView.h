#pragma once
// The icon form of the find window's results: the results as icons in the browsers' own icon
// grid (ZKIconView), of which this view is the source, with a band for each group when the results
// are arranged.
//
// Grouping rule. The result list is read in order; a group header opens a group titled with its
// value for its group attribute (and becomes no icon), the members that follow are its icons up to
// the next header. A header right after another header is taken as a member of the group just
// opened (and counted by numberOfItemsIgnoringGroups(true) as the one entry to leave out). A member
// without a file is skipped; headers never are: they carry no file.
//
// Rebuilds. reloadData() asks for a rebuild: at most one pass starts every kUpdateDelay seconds,
// and never while another is in flight (one more follows it when asked meanwhile). A pass groups
// the list on the main thread, takes the selection there too, then compares the new icons with
// those shown on the listing pool; only a change reloads the grid, the selection carried over by
// each icon's file key. An unchanged list keeps the grid as it is (scroll position, selection,
// previews). No renaming in place.
// Main thread, except the comparison.

#include "ZKFindResultView.h"
#include "ZKIconView.h"
#include "ZKIconViewSource.h"

#include <QHash>
#include <QPointer>



class ZKIconFindResultsView : public ZKFindResultView, public ZKIconViewSource {
    Q_OBJECT
public:
    // Between a rebuild request and the pass it starts.
    static constexpr double kUpdateDelay = 0.1;
    // The keys of a group record.
    static inline const QString kGroupTitleKey = QStringLiteral("ZKFindIconViewGroupTitle");
    static inline const QString kGroupRangeKey = QStringLiteral("ZKFIndIconViewGroupRange");

    // What the grouping rule makes of a result list.
    struct Grouping {
        ZKFileServerItemList items;        // the icons' results, in order
        QList<ZKIconViewGroup> groups;     // ranges over `items`
        qsizetype groupEntries = 0;        // entries of `items` that are group headers
    };
    static Grouping groupResults(const ZKFileServerItemList &list);
    // The new indexes of the selected results (`selected`: indexes in `shown`), in selection
    // order; those no longer in `items` are left out.
    static QList<qsizetype> newSelection(const QList<qsizetype> &selected, const ZKFileServerItemList &items,
                                         const ZKFileServerItemList &shown);
    // Whether the grouped lists show the same: the same groups, and item by item the same file
    // key, path and display name.
    static bool sameIcons(const Grouping &a, const Grouping &b);
    // An icon's identity: its file's key.
    static QString imageUID(const ZKFileServerItemPtr &item);

    explicit ZKIconFindResultsView(QWidget *parent = nullptr);
    ~ZKIconFindResultsView() override;

    ZKIconView *iconView() const { return m_iconView; }
    const ZKFileServerItemList &fileItems() const { return m_shown.items; }
    const QList<ZKIconViewGroup> &iconGroups() const { return m_shown.groups; }
    // The group records: title and range of each group.
    QList<QVariantMap> groupRecords() const;
    bool isUpdating() const { return m_updating; }
    // Passes applied that changed the grid (for tests: an unchanged list applies none).
    int reloadsApplied() const { return m_reloadsApplied; }

    // ---- ZKFindResultView ----
    int viewOptionsStyle() const override { return 2; }
    qsizetype numberOfItemsIgnoringGroups(bool ignoreGroups) const override;
    qsizetype indexOfResult(const ZKFileDescPtr &desc) const override;
    ZKFileServerItemList selectedItems() const override;
    QList<qsizetype> selectedIndexes() const override;
    qsizetype numberOfSelectedItems() const override;
    void deselectAll() override;
    void reloadData() override;
    void itemsNeedRefresh(const ZKFileServerItemList &items) override;
    QRect screenRectForIndex(qsizetype index, QRect *iconRect, QRect *textRect) const override;
    void updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool syncUI) override;
    void viewOptionsChanged(const ZKNotification *n) override;
    void defaultColorsChanged() override;

    // ---- ZKBrowserKeyEventHandlerDelegate ----
    void key_selectVisibleIndex(qsizetype index, bool extendSelection) override;
    void key_scrollToSelection() override;
    ZKFileServerItemList key_visibleItems() override { return m_shown.items; }

    // ---- ZKIconViewSource ----
    ZKFileServerItemList iconSource_items() const override { return m_shown.items; }
    QList<ZKIconViewGroup> iconSource_groups() const override { return m_shown.groups; }
    ZKFileServerSettingsPtr iconSource_serverSettings() const override;
    bool iconSource_showsInlinePreviews() const override;
    quint16 iconSource_browserID() const override { return kFindBrowserID; }
    void iconSource_doubleClick() override;
    bool iconSource_keyDown(QKeyEvent *event) override { return keyDownEvent(event); }
    // A drag that moved the results away: see selectionDragEnded().
    void iconSource_dragWillBegin() override;
    void iconSource_dragEnded(Qt::DropAction action) override;

protected:
    void setupViews() override;
    void changeEvent(QEvent *event) override;

private:
    void startUpdate();
    void update();
    void applyColors(const ZKNotification *n);
    void applyPass(Grouping grouping, QHash<QString, qsizetype> index, QList<qsizetype> selection, bool changed);

    QPointer<ZKIconView> m_iconView;
    Grouping m_shown;
    QHash<QString, qsizetype> m_indexByKey;
    QColor m_itemInfoColor;
    bool m_needsUpdate = false;
    bool m_updating = false;
    int m_reloadsApplied = 0;
    // Keeps the passes in flight from reaching a view that has gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
