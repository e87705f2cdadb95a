// Running applications as another program's windows meet them on X11: the program's windows found
// by the processes its launcher starts, and minimised by the window manager when asked to hide.

#include "E2ESession.h"
#include "ZKApplicationRaiser.h"
#include "ZKDesktopEntry.h"
#include "ZKRunningAppManager.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace e2e;

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The ICCCM state the window manager gave the window: 1 normal, 3 iconic, 0 none yet.
quint32 wmState(xcb_connection_t *c, quint32 window)
{
    const xcb_atom_t wmStateAtom = atom(c, "WM_STATE");
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmStateAtom, wmStateAtom, 0, 2), nullptr);
    quint32 state = 0;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        state = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return state;
}

} // namespace

TEST(RunningApplications, HidingAnApplicationAsksTheWindowManagerToMinimiseEachOfItsWindows)
{
    E2ESession s;
    ASSERT_TRUE(s.ready()) << qPrintable(s.error());
    ASSERT_TRUE(s.launch({s.dir(QStringLiteral("sandbox"))}));
    // A launcher of the program, as the list of running applications finds it.
    const QString launcher = s.file(QStringLiteral("apps/Ombrix.desktop"),
                                    QByteArray("[Desktop Entry]\nType=Application\nName=Ombrix\nExec=") + OMBRIX_PROGRAM + "\n");
    const QList<qint64> pids = ZKRunningAppManager::processesOfEntry(ZKDesktopEntry::read(launcher));
    ASSERT_TRUE(pids.contains(qint64(s.pid())));

    xcb_connection_t *c = xcb_connect(s.display().toLocal8Bit().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const QList<quint32> windows = ZKApplicationRaiser::windowsOfProcesses(c, pids);
    ASSERT_FALSE(windows.isEmpty());
    for (quint32 window : windows)
        EXPECT_EQ(wmState(c, window), 1u);

    // The harness's own activation of the new window may still be on its way to the window manager
    // and undo a first minimise, so the request is repeated while some window stays normal.
    QElapsedTimer sinceAsked;
    ZKApplicationRaiser::minimiseWindows(c, windows);
    sinceAsked.start();
    EXPECT_TRUE(waitFor([&] {
        bool all = true;
        for (quint32 window : windows)
            all = all && wmState(c, window) == 3;
        if (!all && sinceAsked.elapsed() > 1500) {
            ZKApplicationRaiser::minimiseWindows(c, windows);
            sinceAsked.restart();
        }
        return all;
    })) << s.report();
    xcb_disconnect(c);
    EXPECT_TRUE(s.alive());
}
