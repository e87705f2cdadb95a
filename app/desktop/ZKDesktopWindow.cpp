#include "ZKDesktopWindow.h"

#include "ZKDesktopView.h"
#include "ZKX11.h"

#include <QPainter>
#include <QScreen>
#include <QWindow>

ZKDesktopWindow::ZKDesktopWindow(QScreen *screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_screen(screen), m_frame(screen ? screen->geometry() : QRect())
{
    setObjectName(QStringLiteral("ZKDesktopWindow"));
    setWindowTitle(tr("Desktop"));
    // While it shows, Ombrix keeps running when its last browser window closes.
    setAttribute(Qt::WA_QuitOnClose, true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // On its screen before the platform window exists (another X screen is another root).
    if (screen)
        setScreen(screen);
    setGeometry(m_frame);
    // The type is written when the platform window exists: made here, then typed.
    winId();
    setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    m_view = new ZKDesktopView(this);
    m_view->setGeometry(rect());
    if (screen)
        m_view->setVisibleArea(screen->availableGeometry().translated(-m_frame.topLeft()));
    m_view->setScreenFrame(m_frame);
    reloadBackground();
}

QImage ZKDesktopWindow::rootPicture()
{
    xcb_connection_t *c = ZKX11Connection();
    if (!c)
        return {};
    const xcb_window_t root = ZKX11RootWindow(c);
    const xcb_atom_t property = ZKX11Atom(c, "_XROOTPMAP_ID");
    if (!root || property == XCB_ATOM_NONE)
        return {};
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr);
    xcb_pixmap_t pixmap = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        pixmap = *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(reply));
    std::free(reply);
    if (!pixmap)
        return {};
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr);
    if (!geometry)
        return {};
    const int width = geometry->width, height = geometry->height, depth = geometry->depth;
    std::free(geometry);
    if (width <= 0 || height <= 0 || (depth != 24 && depth != 32))
        return {};
    xcb_get_image_reply_t *image =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, uint16_t(width), uint16_t(height), ~0u), nullptr);
    if (!image)
        return {};
    const int bytes = xcb_get_image_data_length(image);
    QImage result;
    // 24- and 32-bit pictures come as 32 bits a pixel, the byte order of this machine's server.
    if (bytes >= width * height * 4) {
        const QImage wrapped(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32);
        result = wrapped.copy();
    }
    std::free(image);
    return result;
}

void ZKDesktopWindow::reloadBackground()
{
    m_wallpaper = rootPicture();
    update();
}

void ZKDesktopWindow::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (m_wallpaper.isNull()) {
        p.fillRect(event->rect(), kNoWallpaperColor);
        return;
    }
    // The root picture spans every screen: this screen's part of it.
    const QRect source = event->rect().translated(m_frame.topLeft());
    p.fillRect(event->rect(), kNoWallpaperColor);
    p.drawImage(event->rect().topLeft(), m_wallpaper, source);
}

void ZKDesktopWindow::applyWindowManagerHints()
{
    xcb_connection_t *c = ZKX11Connection();
    if (!c)
        return;
    ZKX11SetUnmappedDesktopHints(c, xcb_window_t(winId()), ZKX11Atom(c, "_NET_WM_STATE_BELOW"));
    xcb_flush(c);
}

void ZKDesktopWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyWindowManagerHints();
    // Without a window manager nothing keeps it down.
    lower();
}
