/*
 * Turns raw window events into responder-chain actions and tells the document, reached as the
 * window's delegate, about the window's life. Swipes and the extra mouse buttons are consumed in
 * handleWindowEvent, while drags only feed the activator and still go on to the base class.
 * Closing runs through closeEvent, which first asks and then tells the delegate;
 * closeWithoutAsking skips only the question. The delegate is looked up at each use, so a window
 * without a document closes unasked.
 */
#include "QOBrowserWindow.h"

#include "ZKDragDropWindowActivator.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QNativeGestureEvent>
#include <QSplitter>

namespace {
// The angle a native swipe reports, in degrees: 180 for a swipe whose horizontal delta is +1,
// 0 for −1 (vertical swipes report 90 and 270).
constexpr double kSwipeAngleDeltaPlus = 180.0;
constexpr double kSwipeAngleDeltaMinus = 0.0;

// The split classes are matched by class name, which needs no include here and also covers classes
// derived from them.
bool isSplit(const QObject *o)
{
    return qobject_cast<const QSplitter *>(o) || o->inherits("QOSplitViewController") || o->inherits("QOSplitView");
}

// A child's own name is tested before its children are searched, so a match inside an earlier
// split beats a later sibling. Children that are not splits are never entered.
QObject *searchChildren(const QObject *parent, const QString &identifier)
{
    for (QObject *child : parent->children()) {
        if (child->objectName() == identifier)
            return child;
        if (isSplit(child))
            if (QObject *found = searchChildren(child, identifier))
                return found;
    }
    return nullptr;
}
} // namespace

QOBrowserWindow::QOBrowserWindow(QWidget *parent) : ZKUserWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kInitialSize);
}

QOBrowserWindow::~QOBrowserWindow()
{
    // This destructor runs before the base class deletes the child widgets, so the delegate can
    // still reach them.
    if (QOBrowserWindowDelegate *delegate = windowDelegate())
        delegate->windowWillBeDestroyed(this);
    if (m_activator)
        m_activator->cancel(this);
}

QOBrowserWindow *QOBrowserWindow::mainBrowserWindow()
{
    for (ZKWindow *w : ZKWindow::orderedWindows())
        if (auto *browserWindow = qobject_cast<QOBrowserWindow *>(w))
            return browserWindow;
    return nullptr;
}

void QOBrowserWindow::swipeWithDeltaX(double deltaX)
{
    if (deltaX < 0)
        sendAction(QStringLiteral("goForwardPath:"));
    else if (deltaX > 0)
        sendAction(QStringLiteral("goBackPath:"));
}

bool QOBrowserWindow::handleWindowEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::NativeGesture: {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::SwipeNativeGesture)
            break;
        // qFuzzyCompare is relative and useless against zero, so the angle 0 is tested with
        // qFuzzyIsNull on the difference. Vertical swipes match neither and go to the base class.
        if (qFuzzyCompare(gesture->value(), kSwipeAngleDeltaPlus))
            swipeWithDeltaX(1);
        else if (qFuzzyIsNull(gesture->value() - kSwipeAngleDeltaMinus))
            swipeWithDeltaX(-1);
        else
            break;
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        if (button == Qt::BackButton)
            sendAction(QStringLiteral("goBackPath:"));
        else if (button == Qt::ForwardButton)
            sendAction(QStringLiteral("goForwardPath:"));
        else
            break;
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (!m_activator)
            m_activator = ZKDragDropWindowActivator::activator();
        m_activator->update(this);
        break;
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (m_activator)
            m_activator->cancel(this);
        break;
    default:
        break;
    }
    return ZKUserWindow::handleWindowEvent(event);
}

QObject *QOBrowserWindow::contentViewController() const
{
    // The pointer turns null when the controller is destroyed, and the central widget then becomes
    // the root again.
    return m_contentViewController ? m_contentViewController.data() : centralWidget();
}

QObject *QOBrowserWindow::viewControllerWithIdentifier(const QString &identifier) const
{
    const QObject *root = contentViewController();
    return root ? searchChildren(root, identifier) : nullptr;
}

ZKBrowserOptionsModelPtr QOBrowserWindow::browserOptionsModel() const
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : const_cast<QOBrowserWindow *>(this);
    auto *delegate = dynamic_cast<ZKBrowserOptionsDelegate *>(ZKResponderChain::windowDocument(owner));
    return delegate ? delegate->browserOptions() : nullptr;
}

QOBrowserWindowDelegate *QOBrowserWindow::windowDelegate() const
{
    return dynamic_cast<QOBrowserWindowDelegate *>(ZKResponderChain::windowDocument(const_cast<QOBrowserWindow *>(this)));
}

void QOBrowserWindow::closeWithoutAsking()
{
    // close() delivers closeEvent before it returns, so the flag covers just this one close.
    // Resetting it afterwards is still valid because WA_DeleteOnClose deletes the window later,
    // from the event loop.
    m_closeConfirmed = true;
    close();
    m_closeConfirmed = false;
}

bool QOBrowserWindow::event(QEvent *event)
{
    if (event->type() == QEvent::Show && !m_updated) {
        m_updated = true;
        // With the window as context, the call is dropped if the window is destroyed before the
        // event loop gets to it.
        QTimer::singleShot(0, this, [this] {
            if (QOBrowserWindowDelegate *delegate = windowDelegate())
                delegate->windowDidUpdate(this);
        });
    }
    return ZKUserWindow::event(event);
}

void QOBrowserWindow::closeEvent(QCloseEvent *event)
{
    if (QOBrowserWindowDelegate *delegate = windowDelegate()) {
        if (!m_closeConfirmed && !delegate->windowShouldClose(this)) {
            // An ignored event keeps the window open, and returning here keeps windowWillClose
            // from being sent for a close that does not happen.
            event->ignore();
            return;
        }
        delegate->windowWillClose(this);
    }
    ZKUserWindow::closeEvent(event);
}
