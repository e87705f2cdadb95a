#pragma once
// The drop overlay a window lays over its shelves while a module is dragged (between the
// notifications "QOModuleDragStarted" and "QOModuleDragEnded").
//
// QOModuleDropView covers the window's content and takes the drag's events; QOModuleDragView
// inside it draws nothing and lets every event through (it marks the pane aimed at). The
// controller finds the pane under the pointer and shows on it where the module would go:
//   - in a pane: left under 30% of its width from the left, right beyond 70%; top under 30% of its
//     height from the top, bottom beyond 70%; in a corner the nearer of the two edges, ties to the
//     left or right; in the middle nowhere (the pane keeps the edge it had). Panes of hosts that
//     take only info modules use the top and bottom bands alone.
//   - outside every pane: within a quarter of the content's width or height from its edge, the
//     window's shelf on that edge is offered (opened while the drag is over it).
// The operation is move for a dragged pane, copy for a pane dragged with Alt held and for a
// module of the modules shelf; none for a module that is no info module over a pane that takes
// only those, and for any module data that comes from another program.
// A drop inserts the new pane 200 ms later beside the pane aimed at (nothing happens when the pane
// or the window has gone by then, or the dragged record has been deleted); a pane moved within
// one window keeps its module as it was (a terminal keeps its shell).
// A drag of anything else makes the overlay step aside; it comes back 100 ms after the next mouse
// button event, or when that drag leaves or drops. Main thread only.

#include "QOModulesController.h"
#include "QOPluginSettings.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QMimeData;
class QOModuleViewController;

// The mime type that marks a pane dragged as a copy (it carries the module's plug-in form).
inline const QString kQOModuleCopyPasteboardType = QStringLiteral("com.velnor.Ombrix.pasteboard.module.copy");

class QOModuleDragViewController;

class QOModuleDropView : public QWidget {
    Q_OBJECT
public:
    explicit QOModuleDropView(const QRect &frame, QWidget *parent = nullptr);
    void setController(QOModuleDragViewController *controller) { m_controller = controller; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QOModuleDragViewController> m_controller;
};

class QOModuleDragViewController : public QObject {
    Q_OBJECT
public:
    static constexpr double kPaneBand = 0.3;
    static constexpr double kWindowBand = 0.25;
    static constexpr int kStepBackMsec = 100;
    static constexpr int kInsertionDelayMsec = 200;
    // Operations as the drag side names them.
    enum Operation { None = 0, Copy = 1, Move = 16 };

    // For the window's modules controller; its drop view is given when installed.
    explicit QOModuleDragViewController(QOModulesController *modules = nullptr);
    ~QOModuleDragViewController() override;
    QWidget *view() const { return m_view; }
    void setDropView(QOModuleDropView *dropView);
    QOModuleDropView *dropView() const { return m_dropView; }

    // The drag's events, at a point of the drop view; `local`: the drag started in this program.
    Operation draggingEntered(const QMimeData *data, const QPoint &at, bool local);
    Operation draggingUpdated(const QMimeData *data, const QPoint &at);
    void draggingExited();
    bool performDragOperation(const QMimeData *data);

    QOModuleViewController *targetViewController() const { return m_target; }
    Operation dragOperation() const { return m_operation; }
    bool hasSteppedAside() const { return m_steppedAside; }

    // The edge of a pane of that size for a point in it (top-down coordinates), or -1.
    static QOModulesController::Edge paneEdge(const QSize &size, const QPoint &at, bool infoOnly);
    // The window edge of the content for a point in it, or -1.
    static QOModulesController::Edge windowEdge(const QSize &size, const QPoint &at);
    // The shown pane under a point of the widget, among the panes, or null.
    static QOModuleViewController *paneAt(const QList<QOModuleViewController *> &panes, QWidget *widget, const QPoint &at);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Operation decideOperation(const QMimeData *data);
    void findTarget(const QPoint &at);
    void stepAside();
    void comeBack();

    QOModulesController *m_modules = nullptr;
    QPointer<QWidget> m_view;
    QPointer<QOModuleDropView> m_dropView;
    QPointer<QOModuleViewController> m_target;
    Operation m_operation = None;
    bool m_local = true;
    bool m_steppedAside = false;
    QTimer m_dropTimer;
};
