/*
 * Keeps a process-wide list of windows in activation order and lets each window see input before
 * its widgets. The constructor adds the window to the list, activation moves it to the front and
 * the destructor takes it out. Once a native QWindow exists, event() attaches a filter to it;
 * input then runs through eventFilter(), handleWindowEvent() and handleKeyEvent() to the key
 * filter. Focus changes are announced through the notification center.
 */
#include "ZKWindow.h"

#include "ZKNotificationCenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

namespace {
struct WindowList {
    qint64 lastIdentifier = 0;
    // Front to back: the most recently activated first, then the never activated in making order.
    QList<ZKWindow *> order;
};

WindowList &windows()
{
    // The list is allocated once and never deleted, so it still exists for a window destroyed
    // during static teardown.
    static WindowList *list = new WindowList;
    return *list;
}

// Types not listed, such as mouse moves, wheel turns and key releases, go on without being offered
// to handleWindowEvent().
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

ZKWindow::ZKWindow(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags | Qt::Window)
{
    m_identifier = ++windows().lastIdentifier;
    windows().order.append(this);
    connect(qApp, &QApplication::focusChanged, this, &ZKWindow::focusChanged);
}

ZKWindow::~ZKWindow()
{
    windows().order.removeAll(this);
    if (m_attachedHandle)
        m_attachedHandle->removeEventFilter(this);
}

ZKWindow *ZKWindow::windowWithIdentifier(qint64 identifier)
{
    for (ZKWindow *w : std::as_const(windows().order))
        if (w->m_identifier == identifier)
            return w;
    return nullptr;
}

QList<ZKWindow *> ZKWindow::orderedWindows()
{
    return windows().order;
}

QList<ZKWindow *> ZKWindow::visibleWindows()
{
    QList<ZKWindow *> out;
    // Qt still reports a minimised window as visible, hence the second test.
    for (ZKWindow *w : std::as_const(windows().order))
        if (w->isVisible() && !w->isMinimized())
            out.append(w);
    return out;
}

ZKWindow *ZKWindow::keyWindow()
{
    // The cast gives nullptr when the active window is of another class, such as a plain dialog,
    // and when no window is active.
    return qobject_cast<ZKWindow *>(QApplication::activeWindow());
}

// If the active window is a panel that may not be main, the search falls back to the most recently
// activated visible window that may.
ZKWindow *ZKWindow::mainWindow()
{
    if (ZKWindow *key = keyWindow(); key && key->canBecomeMainWindow())
        return key;
    for (ZKWindow *w : std::as_const(windows().order))
        if (w->canBecomeMainWindow() && w->isVisible())
            return w;
    return nullptr;
}

bool ZKWindow::isKeyWindow() const
{
    return QApplication::activeWindow() == this;
}

// Key presses are the only events the base acts on; a subclass that wants clicks or drags
// overrides this and passes the rest on.
bool ZKWindow::handleWindowEvent(QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return handleKeyEvent(static_cast<QKeyEvent *>(event));
    return false;
}

bool ZKWindow::handleKeyEvent(QKeyEvent *event)
{
    return m_keyFilter && m_keyFilter->keyFilter_handleKeyEvent(event);
}

bool ZKWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    // The native window may not exist until the first show and can be replaced later, so both
    // events lead to an attach attempt.
    case QEvent::WinIdChange:
        attachToWindowHandle();
        break;
    case QEvent::WindowActivate: {
        WindowList &list = windows();
        // Removing before prepending keeps each window in the list once; the others keep their
        // relative order.
        list.order.removeAll(this);
        list.order.prepend(this);
        if (!focusWidget())
            ZKNotificationCenter::defaultCenter().post(ZKSetDefaultFirstResponderNotification, static_cast<QWidget *>(this));
        break;
    }
    default:
        break;
    }
    return QMainWindow::event(event);
}

bool ZKWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Answering true stops the event at the QWindow, so no widget receives it.
    if (watched == m_attachedHandle && isInputEvent(event->type()))
        return handleWindowEvent(event);
    return QMainWindow::eventFilter(watched, event);
}

void ZKWindow::attachToWindowHandle()
{
    QWindow *handle = windowHandle();
    // Returning early for the same handle matters because every show comes here, and each pass
    // would add another pair of connections.
    if (!handle || handle == m_attachedHandle)
        return;
    if (m_attachedHandle)
        m_attachedHandle->removeEventFilter(this);
    m_attachedHandle = handle;
    handle->installEventFilter(this);
    connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        const bool minimised = state == Qt::WindowMinimized;
        if (minimised == m_miniaturized)
            return;
        m_miniaturized = minimised;
        Q_EMIT miniaturizedChanged(minimised);
    });
    connect(handle, &QObject::destroyed, this, [this, handle] {
        // The comparison keeps the end of an earlier handle from clearing the pointer to its
        // successor.
        if (m_attachedHandle == handle)
            m_attachedHandle = nullptr;
    });
}

void ZKWindow::focusChanged(QWidget *, QWidget *now)
{
    // Every ZKWindow hears this signal, but only the one holding the newly focused widget posts. A
    // null widget, when focus leaves the application, posts nothing.
    if (now && now->window() == this)
        ZKNotificationCenter::defaultCenter().post(ZKWindowDidChangeFirstResponderNotification, static_cast<QWidget *>(this));
}
