/*
 * Finds the windows of an application from its desktop file and asks the window manager to
 * activate or iconify them. The path runs from desktop entry to process ids to the windows whose
 * _NET_WM_PID matches. Without an X11 connection the lookup gives an empty list, so raising and
 * hiding answer false.
 */
#include "ZKApplicationRaiser.h"

#include "ZKDesktopEntry.h"
#include "ZKRunningAppManager.h"
#include "ZKX11.h"

#include <QGuiApplication>
#include <QSet>

namespace {

QList<quint32> cardinals(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<quint32> values;
    // Asks for at most 4096 values. A missing property or an error yields an empty list; the reply
    // is allocated by xcb and must be freed here.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        const int n = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < n; ++i)
            values << data[i];
    }
    free(reply);
    return values;
}

} // namespace

bool ZKApplicationRaiser::canRaise()
{
    return ZKX11Connection() != nullptr;
}

QList<quint32> ZKApplicationRaiser::windowsOfProcesses(const QList<qint64> &pids)
{
    return windowsOfProcesses(ZKX11Connection(), pids);
}

QList<quint32> ZKApplicationRaiser::windowsOfProcesses(xcb_connection_t *c, const QList<qint64> &pids)
{
    QList<quint32> windows;
    if (!c || pids.isEmpty())
        return windows;
    const QSet<qint64> wanted(pids.begin(), pids.end());
    const xcb_atom_t clientList = ZKX11Atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = ZKX11Atom(c, "_NET_WM_PID");
    // Window managers list clients oldest first and the result keeps that order, so raising ends
    // with the newest window.
    for (quint32 window : cardinals(c, ZKX11RootWindow(c), clientList, XCB_ATOM_WINDOW)) {
        const QList<quint32> pid = cardinals(c, window, wmPid, XCB_ATOM_CARDINAL);
        // A window that does not publish its process id is left out.
        if (!pid.isEmpty() && wanted.contains(qint64(pid.first())))
            windows << window;
    }
    return windows;
}

namespace {

QList<quint32> windowsOfApplication(xcb_connection_t *c, const ZKFileDescPtr &desktopFile)
{
    if (!c || !desktopFile)
        return {};
    const ZKDesktopEntryPtr entry = ZKDesktopEntry::read(desktopFile->path());
    return entry ? ZKApplicationRaiser::windowsOfProcesses(c, ZKRunningAppManager::processesOfEntry(entry)) : QList<quint32>();
}

} // namespace

bool ZKApplicationRaiser::raiseApplication(const ZKFileDescPtr &desktopFile)
{
    xcb_connection_t *c = ZKX11Connection();
    const QList<quint32> windows = windowsOfApplication(c, desktopFile);
    if (windows.isEmpty())
        return false;
    const xcb_atom_t active = ZKX11Atom(c, "_NET_ACTIVE_WINDOW");
    for (quint32 window : windows) {
        // Source 2: a pager or taskbar asks, which window managers honour without focus stealing rules.
        ZKX11SendRootMessage(c, window, active, {2, XCB_CURRENT_TIME, 0, 0, 0});
    }
    xcb_flush(c);
    // True means the requests were sent; whether the windows come forward is up to the window
    // manager.
    return true;
}

bool ZKApplicationRaiser::hideApplication(const ZKFileDescPtr &desktopFile)
{
    xcb_connection_t *c = ZKX11Connection();
    const QList<quint32> windows = windowsOfApplication(c, desktopFile);
    if (windows.isEmpty())
        return false;
    minimiseWindows(c, windows);
    return true;
}

void ZKApplicationRaiser::minimiseWindows(xcb_connection_t *c, const QList<quint32> &windows)
{
    if (!c)
        return;
    // The ICCCM way for a client to ask for a window's iconic state (3).
    const xcb_atom_t changeState = ZKX11Atom(c, "WM_CHANGE_STATE");
    for (quint32 window : windows)
        ZKX11SendRootMessage(c, window, changeState, {3, 0, 0, 0, 0});
    // xcb buffers requests, so without a flush they could wait until some later call sends them.
    xcb_flush(c);
}
