#pragma once
// The delegate a ListView installs on itself: it passes the view's questions on to the view's
// controller (the delegate the controller sets) and adds the rules of the view itself:
//   - the name of the item being renamed in place is not drawn under the editor;
//   - a rename in progress ends (keeping the typed name) before items are written for a drag;
//   - a click on a row's open button or, with "doubleClickWhenClickingIcon", on its icon opens
//     the selection as a double click does; the open button is tracked while the list options
//     show it;
//   - a drag from the view remembers the folder shown when it began; when the drag ends in
//     another folder (a folder sprang open under it) and "restoreLocationAfterDrag" is on, the
//     browser goes back to the folder it began in.
// Main thread only.

#include "ZKFileOutlineView.h"
#include "ZKFileServerRequest.h"

class ListView;

class ListViewOutlineViewDelegate : public ZKFileOutlineViewDelegate {
public:
    explicit ListViewOutlineViewDelegate(ListView *listView) : m_listView(listView) {}

    // The controller's delegate, which answers everything this one does not add to.
    ZKFileOutlineViewDelegate *target() const { return m_target; }
    void setTarget(ZKFileOutlineViewDelegate *target) { m_target = target; }

    // The browser's request when the drag from the view began; null outside drags.
    const ZKFileServerRequestPtr &savedServerRequest() const { return m_savedServerRequest; }

    // ---- ZKFileOutlineViewDelegate ----
    ZKCell *dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) override;
    void willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index) override;
    bool writeItems(ZKFileOutlineView *view, const QModelIndexList &indexes, QMimeData *data) override;
    int heightOfRowByItem(ZKFileOutlineView *view, const QModelIndex &index) override;
    QString toolTipForCell(ZKFileOutlineView *view, int column, const QModelIndex &index, const QPointF &point) override;
    bool shouldEditTableColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) override;
    void setObjectValue(ZKFileOutlineView *view, const QVariant &value, int column, const QModelIndex &index) override;

    // ---- ZKFileOutlineHelperProtocol ----
    void tableHelper_sendSelectionChangedNotification() override;
    void tableHelper_performActionButtonClick() override;
    void tableHelper_performIconButtonClick() override;
    void tableHelper_dragStarted() override;
    void tableHelper_dragEnded() override;
    void tableHelper_performDraggedOperation(quint64 operation) override;
    ZKFileDescList tableHelper_selection(bool resolveAliases) override;
    bool tableHelper_shouldTrackActionButton() override;
    bool tableHelper_shouldTrackIconButton() override;

private:
    ListView *m_listView;
    ZKFileOutlineViewDelegate *m_target = nullptr;
    ZKFileServerRequestPtr m_savedServerRequest;
};
