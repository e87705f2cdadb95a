#pragma once
// The sidebar's tree view with its drags: a row or group dragged within the sidebar moves it, one
// dragged out of it is taken away, and files dragged in from elsewhere become favourites (between
// favourite rows), devices shown again (volumes between device rows) or tagged files (on a tag
// row). The drop place is shown as a line for a gap between rows or a frame for a row. The
// controller decides what each place takes.

#include <QPointer>
#include <QTreeView>

class QOSidebarMainViewController;
class ZKSpringLoadedHelper;

// Where a drag is over: the group (or none for the top level) and the position among its rows,
// -1 for on the row `parent` itself.
struct QOSidebarDropPlace {
    QModelIndex parent;
    int child = -1;
};

class QOSidebarOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit QOSidebarOutlineView(QOSidebarMainViewController *controller, QWidget *parent = nullptr);
    // The place a drag at `pos` (viewport coordinates) proposes, before the controller's rules.
    QOSidebarDropPlace proposedPlace(const QPoint &pos) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showPlace(const QOSidebarDropPlace &place, bool shown);
    // Follows the row under a drag for spring-loading; an invalid index ends it.
    void springLoad(const QModelIndex &row, const QPoint &globalPos);
    void springStage();

    QOSidebarMainViewController *m_controller;
    QRect m_indicator;
    bool m_indicatorIsGap = false;
    ZKSpringLoadedHelper *m_springLoaded = nullptr;
    QPersistentModelIndex m_springRow;
    QPoint m_lastDragPos;
};
