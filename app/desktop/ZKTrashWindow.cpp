/*
 * Builds the desktop trash can's top-level window around one trash view and keeps three things in
 * step with it: stacking, size and backdrop. Whether a compositor runs is asked once, in the
 * constructor, and that answer decides the label's colours, the painting and the window's shape
 * from then on. Stacking goes two ways: Qt's window flags and, on X11, window manager states,
 * written as properties before mapping and sent as messages to the root window afterwards. Moves
 * and closes are handed to the controller, which does the remembering.
 */
#include "ZKTrashWindow.h"

#include "ZKDesktopOptionsModel.h"
#include "ZKTrashView.h"
#include "ZKTrashWindowController.h"
#include "ZKViewOptionsMgr.h"
#include "ZKX11.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <cmath>

namespace {

// The action and source codes of the _NET_WM_STATE messages; the source code also goes with
// _NET_WM_DESKTOP.
constexpr quint32 kStateRemove = 0;
constexpr quint32 kStateAdd = 1;
constexpr quint32 kSourceApplication = 1;

} // namespace

ZKTrashWindow::ZKTrashWindow(const QRect &frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnBottomHint)
{
    setObjectName(QStringLiteral("ZKTrashWindow"));
    setWindowTitle(tr("Trash"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing the can must not count as closing the application's last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Must be settled before the platform window is created, because translucency is chosen at
    // creation, and before setTextAttributes(), which picks the label's colours by it.
    m_translucent = compositorRunning();
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // An invalid frame leaves the placing to the window system; the controller passes one where
    // window positions do not apply.
    if (frame.isValid())
        setGeometry(frame);
    m_view = new ZKTrashView(this);
    m_view->setHideTrashCanMenuItem(true);
    m_view->setRevealTrashInNewWindow(true);
    m_view->setGeometry(rect());
    setTextAttributes();
}

void ZKTrashWindow::setFloating(bool floating)
{
    // An unchanged value is skipped only once a platform window exists; before that the flags are
    // set in any case.
    if (m_floating == floating && windowHandle())
        return;
    m_floating = floating;
    Qt::WindowFlags flags = windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
    flags |= floating ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
    // Through the platform window while shown: setWindowFlags() would hide the widget.
    if (QWindow *handle = windowHandle()) {
        // Keeps the widget's own record equal to the platform window's flags, since the next call
        // starts from windowFlags().
        overrideWindowFlags(flags);
        handle->setFlags(flags);
        applyWindowManagerHints(isVisible());
    } else {
        setWindowFlags(flags);
    }
}

double ZKTrashWindow::iconSize() const
{
    return m_view->iconSize();
}

void ZKTrashWindow::setIconSize(double size)
{
    m_view->setIconSize(size);
    // The bottom edge stays put: at size 64 the side is 124, so a window at y 900 with height 100
    // moves to y 876 and still ends at 1000.
    const int side = int(std::lround(size)) + kFrameExtra;
    const QRect old = geometry();
    setGeometry(QRect(old.x(), old.y() + old.height() - side, side, side));
    m_view->setGeometry(rect());
}

void ZKTrashWindow::setTextAttributes()
{
    const auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions();
    if (!options)
        return;
    if (m_translucent)
        m_view->setTextAttributes(options->font(), options->textColor(), options->shadowed());
    else
        m_view->setTextAttributes(options->font(), palette().color(QPalette::WindowText), false);
}

bool ZKTrashWindow::compositorRunning()
{
    xcb_connection_t *c = ZKX11Connection();
    // Without an X connection there is no selection to ask for; a Wayland session counts as
    // composited, any other platform as not.
    if (!c)
        return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(ZKX11ScreenNumber());
    const xcb_atom_t selection = ZKX11Atom(c, name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // A failed request gives a null reply and counts as no compositor; free() accepts the null.
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

void ZKTrashWindow::applyWindowManagerHints(bool mapped)
{
    xcb_connection_t *c = ZKX11Connection();
    if (!c)
        return;
    // winId() creates the platform window if there is none yet, so there is a window to set the
    // hints on.
    const xcb_window_t window = xcb_window_t(winId());
    const xcb_atom_t state = ZKX11Atom(c, "_NET_WM_STATE");
    const xcb_atom_t desktop = ZKX11Atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t skipTaskbar = ZKX11Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = ZKX11Atom(c, "_NET_WM_STATE_SKIP_PAGER");
    const xcb_atom_t sticky = ZKX11Atom(c, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = ZKX11Atom(c, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t below = ZKX11Atom(c, "_NET_WM_STATE_BELOW");
    const xcb_atom_t on = m_floating ? above : below;
    const xcb_atom_t off = m_floating ? below : above;
    if (!mapped) {
        // Read by the window manager when it maps the window.
        ZKX11SetUnmappedDesktopHints(c, window, on);
    } else {
        // The opposite state goes first, so that the window is not asked to be above and below at
        // once. One message carries at most two states, hence the separate ones.
        ZKX11SendRootMessage(c, window, state, {kStateRemove, off, XCB_ATOM_NONE, kSourceApplication, 0});
        ZKX11SendRootMessage(c, window, state, {kStateAdd, on, sticky, kSourceApplication, 0});
        ZKX11SendRootMessage(c, window, state, {kStateAdd, skipTaskbar, skipPager, kSourceApplication, 0});
        ZKX11SendRootMessage(c, window, desktop, {kZKX11AllDesktops, kSourceApplication, 0, 0, 0});
    }
    // xcb buffers requests; without the flush they could wait until something else is sent.
    xcb_flush(c);
}

void ZKTrashWindow::paintEvent(QPaintEvent *)
{
    if (m_translucent)
        return;
    // No compositor: the can stands on a plate of the window colour.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Window));
    p.drawRoundedRect(QRectF(rect()), kPlateRadius, kPlateRadius);
}

void ZKTrashWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_translucent)
        return;
    // Without a compositor the window itself takes the plate's rounded shape.
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), kPlateRadius, kPlateRadius);
    // The mask is made from the current size, so it has to be rebuilt at each resize or the plate
    // would be cut at the old outline.
    setMask(QRegion(plate.toFillPolygon().toPolygon()));
}

void ZKTrashWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    ZKTrashWindowController::sharedInstance().windowDidMove();
}

void ZKTrashWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The platform window exists now and is not mapped yet: the states are read at the map. The
    // window manager is told once more when it is up, for those that read them only from messages.
    applyWindowManagerHints(false);
    // With this window as the context object, the queued call is dropped if the window is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] { applyWindowManagerHints(true); }, Qt::QueuedConnection);
}

void ZKTrashWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // When the controller itself closes the window it has already let go of it, so this report
    // changes no preference there.
    ZKTrashWindowController::sharedInstance().windowWasClosed(this);
}
