/*
 * Turns drag events over a window's content into a target pane, an edge and an operation, and a
 * drop into a delayed insertion. The drop view forwards its events and translates the controller's
 * answer into a Qt drop action. Between events the controller keeps the target and the operation,
 * while the edge is stored on the pane or on the modules controller. A drop therefore acts on what
 * the preceding enter and move events left behind. A drag without module data hides the drop view,
 * and an application-wide event filter then waits for a sign that it has ended.
 */
#include "QOModuleDragViewController.h"

#include "QOModulePasteboard.h"
#include "QOModuleViewController.h"
#include "QOPluginLoader.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace {
using Edge = QOModulesController::Edge;

// The edge of a band pair: horizontal (left/right or none) and vertical (bottom/top or none),
// distances measured from each edge; a corner goes to the nearer edge, ties to left or right.
Edge resolve(Edge horizontal, Edge vertical, double fromLeft, double fromRight, double fromTop, double fromBottom)
{
    if (horizontal == Edge::EdgeNone)
        return vertical;
    if (vertical == Edge::EdgeNone)
        return horizontal;
    const double across = horizontal == Edge::EdgeLeft ? fromLeft : fromRight;
    const double down = vertical == Edge::EdgeBottom ? fromBottom : fromTop;
    // Pixels are compared, not shares of the size. In a pane 400 wide and 100 high, the point (40,
    // 20) is 40 from the left and 20 from the top, so the top wins although the point is
    // relatively nearer to the left.
    return down >= across ? horizontal : vertical;
}
} // namespace

// ---------------------------------------------------------------------------------------------

QOModuleDropView::QOModuleDropView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    // Without a background of its own the overlay lets the content beneath show through around the
    // band.
    setAttribute(Qt::WA_NoSystemBackground);
    setAcceptDrops(true);
}

void QOModuleDropView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_controller)
        return;
    // Qt gives a drag a source object only when it started in this application, which is what
    // `local` stands for.
    const auto op = m_controller->draggingEntered(event->mimeData(), event->position().toPoint(), event->source() != nullptr);
    // Every drag is taken in, so that its moves arrive; the operation says what a drop would do.
    event->setDropAction(op == QOModuleDragViewController::Copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
    if (op == QOModuleDragViewController::None)
        event->setDropAction(Qt::IgnoreAction);
}

void QOModuleDropView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_controller)
        return;
    const auto op = m_controller->draggingUpdated(event->mimeData(), event->position().toPoint());
    if (op == QOModuleDragViewController::None) {
        // Ignoring a move only forbids a drop at this point; later moves still arrive and may be
        // accepted.
        event->ignore();
        return;
    }
    event->setDropAction(op == QOModuleDragViewController::Copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void QOModuleDropView::dragLeaveEvent(QDragLeaveEvent *)
{
    if (m_controller)
        m_controller->draggingExited();
}

void QOModuleDropView::dropEvent(QDropEvent *event)
{
    // The source is tested first because performDragOperation already schedules the insertion and
    // must not run for a drag from another program.
    if (!m_controller || event->source() == nullptr || !m_controller->performDragOperation(event->mimeData())) {
        event->ignore();
        return;
    }
    // performDragOperation forgets the target but leaves the operation alone, so it can still be
    // read here.
    event->setDropAction(m_controller->dragOperation() == QOModuleDragViewController::Copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

// The band of the window edge the drag aims at, a fifth of the content across, in the highlight.
void QOModuleDropView::paintEvent(QPaintEvent *)
{
    QOModulesController *modules = QOModulesController::forWidget(this);
    if (!modules)
        return;
    const int w = width(), h = height();
    QRect band;
    // This is the window edge offered for a shelf; the edge of a single pane is kept by that pane
    // and is not drawn here.
    switch (modules->affectedEdge()) {
    case QOModulesController::EdgeLeft: band = QRect(0, 0, w / 5, h); break;
    // Starting at w - w / 5 keeps the band flush with the edge when the width does not divide
    // evenly: at 1003 the band is 200 wide and covers 803 to 1002.
    case QOModulesController::EdgeRight: band = QRect(w - w / 5, 0, w / 5, h); break;
    case QOModulesController::EdgeTop: band = QRect(0, 0, w, h / 5); break;
    case QOModulesController::EdgeBottom: band = QRect(0, h - h / 5, w, h / 5); break;
    default: return;
    }
    QPainter p(this);
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlphaF(0.3);
    p.fillRect(band, tint);
}

// ---------------------------------------------------------------------------------------------

QOModuleDragViewController::QOModuleDragViewController(QOModulesController *modules) : m_modules(modules), m_view(new QWidget)
{
    m_view->setObjectName(QStringLiteral("moduleDragView"));
    m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_view->setAttribute(Qt::WA_NoSystemBackground);
    m_dropTimer.setSingleShot(true);
    m_dropTimer.setInterval(kStepBackMsec);
    connect(&m_dropTimer, &QTimer::timeout, this, &QOModuleDragViewController::comeBack);
}

QOModuleDragViewController::~QOModuleDragViewController()
{
    m_dropTimer.stop();
    // The filter may still be installed if the overlay goes while stepped aside, and the
    // application object may already be gone at exit.
    if (qApp)
        qApp->removeEventFilter(this);
    // A pane still aimed at must not keep its mark. After a successful drop the target is already
    // null, so the edge needed for the insertion survives.
    if (m_target)
        m_target->setAffectedEdge(Edge::EdgeNone);
    // The view is created without a parent. Once it is put into a widget that parent deletes it,
    // so only an orphan is deleted here.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

void QOModuleDragViewController::setDropView(QOModuleDropView *dropView)
{
    m_dropView = dropView;
    if (dropView)
        dropView->setController(this);
}

// In a pane 200 wide and 100 high, (50, 50) gives left, (100, 50) none, and (50, 10) top, since 10
// from the top is nearer than 50 from the left. With `infoOnly` the left and right bands are
// ignored, so (50, 50) gives none.
QOModulesController::Edge QOModuleDragViewController::paneEdge(const QSize &size, const QPoint &at, bool infoOnly)
{
    const double w = size.width(), h = size.height(), x = at.x(), y = at.y();
    const Edge horizontal = x < kPaneBand * w ? Edge::EdgeLeft : x > (1 - kPaneBand) * w ? Edge::EdgeRight : Edge::EdgeNone;
    const Edge vertical = y > (1 - kPaneBand) * h ? Edge::EdgeBottom : y < kPaneBand * h ? Edge::EdgeTop : Edge::EdgeNone;
    if (infoOnly)
        return vertical;
    return resolve(horizontal, vertical, x, w - x, y, h - y);
}

QOModulesController::Edge QOModuleDragViewController::windowEdge(const QSize &size, const QPoint &at)
{
    // Unlike the pane bands, these include their limit: in a content of 800 by 600, x = 200 still
    // counts as left.
    const double w = size.width(), h = size.height(), x = at.x(), y = at.y();
    const Edge horizontal = x <= w * kWindowBand ? Edge::EdgeLeft : (w - x) <= w * kWindowBand ? Edge::EdgeRight : Edge::EdgeNone;
    const Edge vertical = (h - y) <= h * kWindowBand ? Edge::EdgeBottom : y <= h * kWindowBand ? Edge::EdgeTop : Edge::EdgeNone;
    return resolve(horizontal, vertical, x, w - x, y, h - y);
}

QOModuleViewController *QOModuleDragViewController::paneAt(const QList<QOModuleViewController *> &panes, QWidget *widget,
                                                            const QPoint &at)
{
    // Global coordinates connect the two widgets, since a pane's view need not be a child of the
    // given widget.
    const QPoint global = widget->mapToGlobal(at);
    for (QOModuleViewController *pane : panes) {
        QWidget *view = pane->view();
        if (view && view->isVisible() && view->rect().contains(view->mapFromGlobal(global)))
            return pane;
    }
    return nullptr;
}

QOModuleDragViewController::Operation QOModuleDragViewController::decideOperation(const QMimeData *data)
{
    m_operation = None;
    if (!m_local || !data)
        return m_operation;
    // The count chooses the operation: a dragged pane gives 1, a move; the same pane with the copy
    // type gives 2, a copy; data that is neither a pane nor a module stays at 0 and gives none.
    int objects = 0;
    bool info = false;
    if (const QOPluginSettingsPtr pane = QOPluginSettings::fromDragData(data)) {
        objects = 1 + (data->hasFormat(kQOModuleCopyPasteboardType) ? 1 : 0);
        info = pane->infoModulePlugin();
    } else if (const QOPluginSpecPtr spec = QOPluginSpec::fromDragData(data)) {
        objects = 2;   // a new module: a copy
        info = spec->infoModulePlugin();
    }
    if (objects > 0 && m_target && (info || !m_target->acceptsOnlyInfoModules()))
        m_operation = objects >= 2 ? Copy : Move;
    // Aiming at a pane outside the offered shelf withdraws the offer. A pane inside that shelf, or
    // a placeholder, leaves it standing.
    if (m_target && !m_target->isPlaceholder() && m_modules && m_modules->affectedEdge() != Edge::EdgeNone
        && m_modules->affectedEdge() != m_target->enclosingShelfEdge())
        m_modules->setAffectedEdge(Edge::EdgeNone);
    return m_operation;
}

void QOModuleDragViewController::findTarget(const QPoint &at)
{
    if (!m_dropView || !m_modules)
        return;
    QOModuleViewController *pane = paneAt(m_modules->allModulePanes(), m_dropView, at);
    // The old pane loses its edge before the target changes, so no two panes are marked at once.
    if (pane != m_target && m_target)
        m_target->setAffectedEdge(Edge::EdgeNone);
    m_target = pane;
    if (pane && m_view)
        m_view->setGeometry(QRect(m_dropView->mapFromGlobal(pane->view()->mapToGlobal(QPoint())), pane->view()->size()));
}

QOModuleDragViewController::Operation QOModuleDragViewController::draggingEntered(const QMimeData *data, const QPoint &at, bool local)
{
    m_local = local;
    m_operation = None;
    if (data && data->hasFormat(kQOModulePasteboardType)) {
        findTarget(at);
        if (m_target) {
            decideOperation(data);
        } else {
            draggingUpdated(data, at);
            m_operation = local ? Move : None;
        }
        return m_operation;
    }
    // Data without the module type is not for this overlay, which gets out of the way of whatever
    // lies below.
    stepAside();
    return None;
}

QOModuleDragViewController::Operation QOModuleDragViewController::draggingUpdated(const QMimeData *data, const QPoint &at)
{
    if (!m_target) {
        // Outside the panes: the window's edges offer its shelves.
        if (m_dropView && m_modules) {
            const Edge edge = windowEdge(m_dropView->size(), at);
            if (edge != Edge::EdgeNone && edge != m_modules->affectedEdge())
                m_modules->setAffectedEdge(edge);
        }
        // The search comes after the edge is set, so that a shelf opening for it can already
        // supply the target.
        findTarget(at);
        if (!m_target) {
            if (m_view && m_modules) {
                const QRectF free = m_modules->targetFrame();
                // The target frame's y grows upward from the content's bottom.
                const int h = m_dropView ? m_dropView->height() : 0;
                // With a content height of 600, a frame at y = 100 with height 200 gets its top at
                // 600 - 100 - 200 = 300.
                m_view->setGeometry(QRectF(free.x(), h - free.y() - free.height(), free.width(), free.height()).toRect());
            }
            m_operation = None;
            return None;
        }
        // The operation is decided when a target is found and then holds for the moves within that
        // pane.
        decideOperation(data);
    }
    if (!m_target)
        return None;
    const QPoint inPane = m_target->view()->mapFromGlobal(m_dropView->mapToGlobal(at));
    if (!m_target->view()->isVisible() || !m_target->view()->rect().contains(inPane)) {
        // Moved on to another pane, or off the panes.
        m_target->setAffectedEdge(Edge::EdgeNone);
        // The target is cleared before the repeated call, which then searches afresh at the same
        // point instead of testing the old pane again.
        m_target = nullptr;
        return draggingUpdated(data, at);
    }
    if (m_operation == None)
        return None;
    // A placeholder needs no edge, so every point in it allows the drop.
    if (m_target->isPlaceholder())
        return m_operation;
    const Edge edge = paneEdge(m_target->view()->size(), inPane, m_target->acceptsOnlyInfoModules());
    // Only the answer is none here. The stored operation stays, so moving back into a band allows
    // the drop again.
    if (edge == Edge::EdgeNone)
        return None;
    if (edge != m_target->affectedEdge())
        m_target->setAffectedEdge(edge);
    return m_operation;
}

// Only the marks are cleared and the view is spread over the whole content; the operation is
// decided again when a drag next enters.
void QOModuleDragViewController::draggingExited()
{
    if (m_modules)
        m_modules->setAffectedEdge(Edge::EdgeNone);
    if (m_target)
        m_target->setAffectedEdge(Edge::EdgeNone);
    if (m_view && m_dropView)
        m_view->setGeometry(m_dropView->rect());
}

bool QOModuleDragViewController::performDragOperation(const QMimeData *data)
{
    // A drop needs a target and an operation from the earlier events; nothing is worked out anew
    // from the pointer here.
    if (!m_target || m_operation == None || !data)
        return false;
    if (!m_target->isPlaceholder() && m_target->affectedEdge() == Edge::EdgeNone) {
        // A drop on a pane at no edge is refused.
        if (m_modules)
            m_modules->setAffectedEdge(Edge::EdgeNone);
        return false;
    }
    QOPluginSettingsPtr settings;
    bool copied = false;
    QString draggedIdentifier;
    if (const QOPluginSettingsPtr pane = QOPluginSettings::fromDragData(data)) {
        // For a dragged pane only its identifier is kept. The record itself is looked up when the
        // insertion runs, because it may be deleted during the delay.
        draggedIdentifier = pane->identifier();
        copied = data->hasFormat(kQOModuleCopyPasteboardType);
    } else if (const QOPluginSpecPtr spec = QOPluginSpec::fromDragData(data)) {
        settings = QOPluginSettings::create();
        if (settings)
            settings->setBundleIdentifier(spec->bundleIdentifier());
    }
    QPointer<QOModuleViewController> target = m_target;
    // The callback captures the pane weakly and nothing of this controller, so it still runs when
    // the overlay is destroyed before the delay is over.
    QTimer::singleShot(kInsertionDelayMsec, [target, settings, copied, draggedIdentifier] {
        if (!target)
            return;
        if (!draggedIdentifier.isEmpty()) {
            // The stored record of the dragged pane, when it still is.
            const QOPluginSettingsPtr stored = QOPluginSettings::settingsWithIdentifier(draggedIdentifier);
            if (stored)
                QOModuleViewController::insertDraggedPane(target, stored, copied);
            else
                QOModuleViewController::abandonMove(draggedIdentifier);
            return;
        }
        if (settings)
            target->addModuleWithSettings(settings, false);
    });
    if (m_modules) {
        m_modules->setUncollapsedEdge(Edge::EdgeNone);
        m_modules->setAffectedEdge(Edge::EdgeNone);
        m_modules->setDraggingImage({});
    }
    // The pane keeps its edge for the insertion; the overlay, gone before then, leaves it alone.
    m_target = nullptr;
    return true;
}

void QOModuleDragViewController::stepAside()
{
    if (m_steppedAside || !m_dropView)
        return;
    // The flag keeps the filter from being installed twice. A hidden drop view gets no more drag
    // events, so the filter on the whole application is the way to notice the drag's end.
    m_steppedAside = true;
    m_dropView->hide();
    qApp->installEventFilter(this);
}

void QOModuleDragViewController::comeBack()
{
    if (!m_steppedAside)
        return;
    // The state and the filter are reset even if the drop view has gone meanwhile, so the filter
    // does not stay behind.
    m_steppedAside = false;
    qApp->removeEventFilter(this);
    if (m_dropView) {
        m_dropView->show();
        // Raising puts the overlay back above its siblings, where it must be to receive the next
        // module drag.
        m_dropView->raise();
        if (m_view)
            m_view->setGeometry(m_dropView->rect());
    }
}

bool QOModuleDragViewController::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Drop:
    case QEvent::DragLeave:
        // Starting a running timer restarts it, so the delay counts from the latest of these
        // events: a press followed by a release 60 ms later brings the overlay back 160 ms after
        // the press.
        m_dropTimer.start();
        break;
    default:
        break;
    }
    // The filter only watches; returning false lets each event go on to its receiver.
    return false;
}
