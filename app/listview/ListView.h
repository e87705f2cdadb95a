#pragma once
// The outline view of the list style, owned by its ListViewController (which it does not own).
//
// Mouse. A click on the name of the only selected row starts an in-place rename after the rename
// editor's delay, so that the second click of a double click (which ends the pending rename)
// opens the item instead. Only when the view was already the focused widget of the active window
// before the click (the click that focuses the view never renames), only in the name column, and
// never for a contextual click. Alt renames at once (any row), Ctrl or Meta never. A click on a
// group row does nothing. A middle click on a folder asks the responder chain for "createNewTab:"
// with a QAction whose data() is the folder's ZKFileDescPtr; on anything else it does nothing.
// A double click on a row opens the selection (the view's double action).
//
// Commands. Actions sent to the view that it does not carry out itself go to the browser's
// BrowserActions (copy:, cut:, paste: and the menu and toolbar commands); carrying one out first
// drops a rename in progress, asking whether one is enabled does not.
//
// Drops. On an item's icon or name: into that item when it takes the drop (a folder), else into
// the folder that lists it when it sits inside an expanded folder, else into the folder shown;
// elsewhere into the folder shown. Group rows and the dragged items' own rows take nothing. A
// drop that did nothing is never reported to the source as done.
//
// Main thread only.

#include "ZKOutlineView.h"
#include "ZKRenamer.h"
#include "ZKBrowserCommandResponder.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <memory>

class BrowserActions;
class ListViewController;
class ListViewOutlineViewDelegate;

class ListView : public ZKOutlineView, public ZKBrowserCommandResponder, public ZKRenamerDelegate, public ZKRenamerView {
    Q_OBJECT
public:
    explicit ListView(ListViewController *controller, QWidget *parent = nullptr);
    ~ListView() override;

    ListViewController *viewController() const { return m_controller; }
    ListViewOutlineViewDelegate *delegateFilter() const { return m_delegateFilter.get(); }
    // The controller's delegate is reached through the view's own (delegateFilter).
    void setDelegate(ZKFileOutlineViewDelegate *delegate) override;

    ZKFileServerItemList visibleItems() const;

    // ---- Renaming in place ----
    ZKRenamer *renamer() const override { return m_renamer.get(); }
    // Scrolls to the row selected last and renames it at once; false when nothing is selected.
    bool renameSelection();
    bool isRenaming() const { return m_renamer->isRenaming(); }
    // Renames the row's item (not a group row, not a read-only item), after the editor's delay
    // when `delay`.
    void renameRow(qint64 row, bool delay);

    // ---- Expanding ----
    // Each selected collapsed folder expands (with its sub-folders when asked); the same items
    // stay selected. Answers whether anything expanded.
    bool expandSelection(bool withChildren);
    // Each selected expanded folder, the last first, collapses (its sub-folders too when asked);
    // the same items stay selected where they are still shown. Answers whether anything collapsed.
    bool contractSelection(bool withChildren);
    // `userEvent`: the person asked, so the controller remembers the expansion.
    void expandItem(qint64 row, bool expandChildren, bool userEvent = true);
    void collapseItem(qint64 row, bool collapseChildren);
    // On while a drop is carried out: no row expands then.
    bool ignoreExpandItem() const { return m_ignoreExpandItem; }

    // ---- Opening ----
    // Opens the selection, unless the column header is handling a double click.
    void doubleClickAction();
    bool ignoreDoubleClickInTableHeader() const { return m_ignoreDoubleClickInTableHeader; }
    void setIgnoreDoubleClickInTableHeader(bool ignore) { m_ignoreDoubleClickInTableHeader = ignore; }

    // ---- Focus ----
    // The number (ZKClickState::eventNumber) of the mouse-down that focused the view; -1 when it
    // was focused otherwise.
    qint64 firstResponderEventNumber() const { return m_firstResponderEventNumber; }

    // The contextual menu (not owned), shown for a right click anywhere but on a group row.
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }

    // ---- Drops (ZKOutlineView) ----
    // The row whose icon or name is under the point, else -1.
    qint64 dropIndexUnderMouse(const QPointF &point) override;
    ZKDragOperation dropInfoIsValidOnIndex(const ZKDragInfoPtr &info, qint64 row) override;
    bool canSpringLoadRowIndex(qint64 row, const ZKDragInfoPtr &info) override;
    void springLoadFolderAtRow(qint64 row) override;
    void doAcceptDrop(const ZKDragInfoPtr &info, QDropEvent *event) override;
    bool shouldStartDragAndDropForEvent(QMouseEvent *) override { return true; }
    ZKDragOperation draggingEntered(const ZKDragInfoPtr &info) override;
    ZKDragOperation draggingUpdated(const ZKDragInfoPtr &info, const QPointF &point, const QPointF &globalPoint) override;
    bool performDragOperation(const ZKDragInfoPtr &info, QDropEvent *event) override;
    void draggingExited() override;
    // A drag resting on the disclosure triangle of a collapsed folder expands it after this long
    // (seconds). Rows that expanded so stay open when the drop lands on the view (deposited) and
    // close again when it does not.
    static constexpr double kAutoExpandDelay = 0.7;
    bool shouldCollapseAutoExpandedItemsForDeposited(bool deposited) const { return !deposited; }
    QList<qint64> autoExpandedRows() const;

    // ---- Commands (ZKBrowserCommandResponder) ----
    BrowserActions *commandTarget() const override { return browserActions(); }
    ZKRenamer *commandRenamer() const override { return m_renamer.get(); }

    // ---- ZKRenamerDelegate ----
    QRect renamerDelegate_screenRectForText() override;
    QRect renamerDelegate_screenRectForEditor() override;
    void renamerDelegate_renameDidEnd() override;
    void renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &context,
                                    const QString &newName) override;
    std::optional<ZKFileRep> renamerDelegate_prepareToRenameNext(bool backwards, const ZKRenamerItem &item,
                                                                 const ZKRenamerContext &context) override;
    void renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &item,
                                    const ZKRenamerContext &context) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // A press or the second press of a double click, of any button.
    void anyMouseDown(QMouseEvent *event, bool doubleClick);
    // The left mouse-down rules; false when the event is not to be passed on.
    bool mouseDown(QMouseEvent *event);
    void otherMouseDown(QMouseEvent *event);
    void becomeFirstResponder(Qt::FocusReason reason);
    void resignFirstResponder();
    // Notes the mouse-down for the focus it may give the view.
    void noteMouseDown(quint64 eventNumber);
    // The row that shows the renamed item (the context when it still does), -1 for none.
    qint64 rowOfRename(const ZKRenamerItem &item, const ZKRenamerContext &context) const;
    QRect screenRectForRenamedText(bool minimal);
    BrowserActions *browserActions() const;
    // The collapsed folder whose disclosure triangle is under the point, else an invalid index.
    QModelIndex disclosureUnderPoint(const QPointF &point) const;
    void followDragForAutoExpand(const QPointF &point);
    // The selected rows, followed through expansions and collapses; their rows now (gone ones
    // left out).
    QList<QPersistentModelIndex> persistentSelection() const;
    QList<qint64> rowsOf(const QList<QPersistentModelIndex> &indexes) const;
    void autoExpandTimerFired();
    void endAutoExpand(bool deposited);

    ListViewController *m_controller;
    std::unique_ptr<ListViewOutlineViewDelegate> m_delegateFilter;
    std::unique_ptr<ZKRenamer> m_renamer;
    QPointer<QMenu> m_menu;
    qint64 m_firstResponderEventNumber = -1;
    // The view was focused by the mouse-down Qt is about to deliver (Qt focuses before it
    // delivers the press).
    bool m_focusedByComingMouseDown = false;
    qint64 m_mouseDownNumber = -1;   // the mouse-down being handled, -1 outside one
    bool m_ignoreExpandItem = false;
    QTimer *m_autoExpandTimer = nullptr;
    QPersistentModelIndex m_autoExpandCandidate;
    QList<QPersistentModelIndex> m_autoExpanded;
    bool m_ignoreDoubleClickInTableHeader = false;
};
