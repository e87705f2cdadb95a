#pragma once
// The find window's results area: holds one form of the results at a time, the icons
// (ZKIconFindResultsView, type kIconViewType) or the list (ZKOutlineFindResultsView,
// kListViewType), makes and switches them, remembers the person's choice under
// "findWindowViewTypeID" and hands the controller's requests to the form shown.
//
// A stored type other than the icons' (none, the list's, 7, a text) shows the list. Switching to
// the form shown does nothing; any other switch shows the results there are in the new form at
// once and posts ZKBrowserStyleChangedNotificationName once, with the window as object. With no form shown every query answers nothing and commands do
// nothing.
// Main thread only.

#include "ZKFindResultView.h"
#include "ZKFindWindowController.h"

#include <QPointer>
#include <QWidget>

class ZKIconFindResultsView;
class ZKOutlineFindResultsView;

class ZKFindResultsView : public QWidget, public ZKFindResultsViewProtocol {
    Q_OBJECT
public:
    static constexpr int kIconViewType = 1;
    static constexpr int kListViewType = 2;
    static inline const QString kViewTypeKey = QStringLiteral("findWindowViewTypeID");

    explicit ZKFindResultsView(QWidget *parent = nullptr);
    ~ZKFindResultsView() override;

    // Keeps the access object and shows the stored form (nothing is stored by this).
    void setupWithController(const ZKFindUIAccessPtr &access);
    // Shows the form of the type (0 is the list) and, with `save`, stores the type asked for.
    void switchToViewType(int type, bool save = true);
    // 1 icons, 2 list, 0 none.
    int currentViewType() const;
    // The browsers' style number of the form shown: 2 icons, 1 list, 0 none.
    int browserStyle() const;

    ZKIconFindResultsView *iconResults() const;
    ZKOutlineFindResultsView *outlineResults() const;
    // The form shown, null for none.
    ZKFindResultView *resultView() const { return m_view; }

    // ---- Forwarded to the form shown ----
    qsizetype numberOfItemsIgnoringGroups(bool ignoreGroups) const;
    qsizetype indexOfResult(const ZKFileDescPtr &desc) const;
    QList<qsizetype> selectedIndexes() const;
    QRect screenRectForIndex(qsizetype index, QRect *iconRect, QRect *textRect) const;
    std::shared_ptr<ZKCommonViewOptionsModel> viewOptionsModel() const;
    void setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model);
    void switchToDirectoryViewOptions();
    void updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool syncUI);
    ZKSortDescriptors sortDescriptorsForArrangeOrder(int arrangeOrder, bool arrangeAscending, int sortOrder,
                                                     bool sortAscending) const;

    // ---- ZKFindResultsViewProtocol ----
    void reloadData() override;
    qsizetype numberOfItemsIgnoringGroups() const override { return numberOfItemsIgnoringGroups(true); }
    qsizetype numberOfSelectedItems() const override;
    ZKFileServerItemList selectedItems() const override;
    void deselectAll() override;
    void itemsNeedRefresh(const ZKFileServerItemList &items) override;

private:
    ZKFindUIAccessPtr m_access;
    QPointer<ZKFindResultView> m_view;
};
