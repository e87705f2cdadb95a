#pragma once
// The X server's connection of the application and its atoms, for the few things Qt does not
// say to the window manager itself. Whoever includes this links xcb.

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// The application's connection; null when it does not run on X11.
inline xcb_connection_t *ZKX11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// "All workspaces", as _NET_WM_DESKTOP says it.
inline constexpr quint32 kZKX11AllDesktops = 0xFFFFFFFFu;

// The screen number of the display's name (":0.1" is 1).
inline int ZKX11ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon);
    return colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
}

// The atom of a name (made when the server has none yet); XCB_ATOM_NONE when it cannot be had.
inline xcb_atom_t ZKX11Atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The root window of the connection's first screen; 0 when there is none.
inline xcb_window_t ZKX11RootWindow(xcb_connection_t *c)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : 0;
}

// A client message about `window` to the root window, as the window-manager specification asks for
// changes of a mapped window's state, workspace or activation. Not flushed.
inline void ZKX11SendRootMessage(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5])
{
    const xcb_window_t root = ZKX11RootWindow(c);
    if (!root)
        return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i)
        event.data.data32[i] = data[i];
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

// Asks, before the window is mapped, that it stay out of the taskbar and pager, show on every
// workspace and sit in `layer` (_NET_WM_STATE_ABOVE or _NET_WM_STATE_BELOW). Not flushed.
inline void ZKX11SetUnmappedDesktopHints(xcb_connection_t *c, xcb_window_t window, xcb_atom_t layer)
{
    const xcb_atom_t states[] = {ZKX11Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), ZKX11Atom(c, "_NET_WM_STATE_SKIP_PAGER"),
                                 ZKX11Atom(c, "_NET_WM_STATE_STICKY"), layer};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, ZKX11Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4, states);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, ZKX11Atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &kZKX11AllDesktops);
}
