#pragma once
// The outline view of the file lists: ZKFileOutlineView with the drop target of drag and drop,
// spring-loaded folders, grid lines and moves to the first or last row.
//
// Drops. While a drag moves over the view, the row under the pointer becomes the drop target when
// a drop on it would do something, or when it may spring open; otherwise the folder of a row
// inside an expanded folder may be the target; otherwise the drop goes to the folder the view
// shows (row -1). A target that stays under the pointer flashes (spring-loading stage 3) and then
// opens (stage 4). Subclasses decide through the hooks dropIndexUnderMouse, dropInfoIsValidOnIndex,
// canSpringLoadRowIndex, springLoadFolderAtRow and doAcceptDrop; here they accept nothing.
// The list draws the target through its name cell (dragTargetIndex, drawDragTargetIndexSelected).
//
// Scrolling under a drag. Only a drag resting in the band of autoScrollMargin() along the top or
// bottom edge of the rows scrolls them, a row height at a time, toward that edge, as long as the
// pointer stays in the band; anywhere else the rows stay where they are.
//
// Grid. gridStyleMask bit 1 draws a vertical line after every column but the last, bit 2 a line
// under every row, in gridColor() (the palette's Mid while it is invalid). Main thread only.

#include "ZKDragDropIndicatorClient.h"
#include "ZKDragInfo.h"
#include "ZKFileOutlineView.h"
#include "ZKSpringLoadedHelper.h"

class ZKOutlineView : public ZKFileOutlineView, public ZKDragDropIndicatorClientDelegate {
    Q_OBJECT
public:
    static constexpr int kIndentationPerLevel = 20;
    enum GridStyle { GridNone = 0, GridVertical = 1, GridHorizontal = 2 };

    explicit ZKOutlineView(QWidget *parent = nullptr);
    ~ZKOutlineView() override;

    qint64 dragTargetIndex() const { return m_dragTargetIndex; }
    bool drawDragTargetIndexSelected() const { return m_drawDragTargetIndexSelected; }
    ZKDragDropIndicatorClient *dragDropIndicatorClient() const { return m_indicator.get(); }
    ZKSpringLoadedHelper *springLoadedHelper() const { return m_springLoaded; }

    // ---- ZKDragDropIndicatorClientDelegate ----
    QRect dragDropIndicatorRect() const override;   // the visible rows, global coordinates
    QWidget *window() const override { return QWidget::window(); }

    void scrollToSelection();
    // `select`: select the first (last) row; `extend`: from there to the selection's first (last) row.
    void moveToBeginning(bool select, bool extendSelection);
    void moveToEnd(bool select, bool extendSelection);

    // ---- Grid ----
    int gridStyleMask() const { return m_gridStyleMask; }
    void setGridStyleMask(int mask);
    QColor gridColor() const { return m_gridColor; }
    void setGridColor(const QColor &c);
    void drawGridInClipRect(QPainter *painter, const QRectF &clipRect) const;
    // The x of each vertical grid line the clip rectangle holds (for tests and drawing).
    QList<double> verticalGridLines(const QRectF &clipRect) const;

    // ---- Drop hooks (subclasses) ----
    virtual bool shouldStartDragAndDropForEvent(QMouseEvent *) { return false; }
    virtual qint64 dropIndexUnderMouse(const QPointF &point) { return rowAtPoint(point); }
    // The operation a drop on the row (-1: on the view's own folder) would perform.
    virtual ZKDragOperation dropInfoIsValidOnIndex(const ZKDragInfoPtr &info, qint64 row) { return ZKDragOperationNone; }
    virtual bool canSpringLoadRowIndex(qint64 row, const ZKDragInfoPtr &info) { return false; }
    virtual void springLoadFolderAtRow(qint64 row) {}
    // Carries out the drop and ends the event (ZKDragDropUtils::concludeDrop); here it is ignored.
    virtual void doAcceptDrop(const ZKDragInfoPtr &info, QDropEvent *event);

    // ---- Drag tracking (called from the Qt drag events; public for tests) ----
    virtual ZKDragOperation draggingEntered(const ZKDragInfoPtr &info);
    // `point`: viewport coordinates; `globalPoint`: for the spring-loading position.
    virtual ZKDragOperation draggingUpdated(const ZKDragInfoPtr &info, const QPointF &point, const QPointF &globalPoint);
    virtual void draggingExited();
    void concludeDragOperation();
    bool prepareForDragOperation() { return true; }
    // Carries out the drop (doAcceptDrop); answers whether it did something, which is what the
    // event tells the drag source.
    virtual bool performDragOperation(const ZKDragInfoPtr &info, QDropEvent *event);

    void setDragSelection(qint64 row);
    void clearDragSelection();
    void setInvertDragSelection(bool flag);
    void performSpringLoadedFolder();
    void redrawDragDropHighlightOnRow(qint64 row);
    // The row of the folder that holds the row's item; -1 at the top level or for no row.
    qint64 parentRowForRow(qint64 row) const;

    // The Qt action that proposes an operation to a drag source.
    static Qt::DropAction proposedActionForOperation(const QDropEvent *event, ZKDragOperation op);

    // -1: a drag is scrolling the rows up, 1: down, 0: not scrolling.
    int dragAutoscrollDirection() const { return m_dragAutoscrollDirection; }
    static constexpr int kDragAutoscrollInterval = 50;   // milliseconds between steps

protected:
    void drawRowBackground(QPainter *painter, const QRectF &rowRect, qint64 row) const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void springStageTimerFired();
    void answerDragMove(QDragMoveEvent *event, ZKDragOperation op);
    // Starts or stops the scrolling for a drag at `point` (viewport coordinates).
    void followDragForAutoscroll(const QPointF &point);
    void stopDragAutoscroll();
    void dragAutoscrollStep();

    qint64 m_dragTargetIndex = -1;
    bool m_drawDragTargetIndexSelected = false;
    std::unique_ptr<ZKDragDropIndicatorClient> m_indicator;
    ZKSpringLoadedHelper *m_springLoaded;
    std::unique_ptr<ZKDragInfoCache> m_dragInfoCache;
    int m_gridStyleMask = GridNone;
    QColor m_gridColor;
    // The last drag position, to run the drag update again when a spring-loading stage passes
    // while the pointer rests.
    ZKDragInfoPtr m_lastDragInfo;
    QPointF m_lastDragPoint, m_lastDragGlobalPoint;
    QTimer *m_dragAutoscrollTimer;
    int m_dragAutoscrollDirection = 0;
};
