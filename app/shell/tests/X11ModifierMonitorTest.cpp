// The X11 monitor of modifier keys against an X server of the test's own: key presses sent by
// xdotool (through the server's test extension) reach the double-tap detector.

#include "ZKModifierKeyActionHandler.h"
#include "ZKNotificationCenter.h"
#include "ZKX11ModifierMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace {

// An Xvfb on a free display; stopped when the fixture goes.
struct PrivateXServer {
    QProcess process;
    // Empty until start() succeeds, then the display name, such as ":334".
    QString display;

    // Tries up to 20 display numbers and returns true only once a server is running and its socket
    // exists, so a client can connect right away.
    bool start()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Keeps the number between 300 and 899 and starts from the process id, so that tests
            // running side by side begin at different places. Process 1234 tries 334 first (1234 %
            // 600 = 34), then 371.
            const int n = 300 + int((QCoreApplication::applicationPid() + attempt * 37) % 600);
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            process.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x240x24")});
            // If the program cannot be launched at all, another display number would not help, so
            // the search ends here.
            if (!process.waitForStarted(5000))
                return false;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            // Also stops waiting when the server exits early, for instance because another one
            // took the number after the check above. The next line tells the two outcomes apart.
            QTest::qWaitFor([&] { return QFile::exists(socket) || process.state() != QProcess::Running; }, 10000);
            if (process.state() == QProcess::Running && QFile::exists(socket)) {
                display = QStringLiteral(":%1").arg(n);
                return true;
            }
            // QProcess will not start again while it is still running, so the failed server has to
            // be gone before the next attempt.
            process.kill();
            process.waitForFinished();
        }
        return false;
    }
    ~PrivateXServer()
    {
        if (process.state() != QProcess::NotRunning) {
            // A polite end first, which lets the server remove its socket and lock file; it is
            // killed only if it has not gone after five seconds.
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    }
};

bool sendKeys(const QString &display, const QStringList &args)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DISPLAY is changed for the child alone, so the keys go to the private server and the test's
    // own display is left as it is.
    env.insert(QStringLiteral("DISPLAY"), display);
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), args);
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

// Hands the connection's events to the monitor until it has been quiet for a moment.
void pump(xcb_connection_t *c, ZKX11ModifierMonitor &monitor)
{
    QElapsedTimer quiet;
    quiet.start();
    // Each event restarts the clock, so the loop ends 300 ms after the last one, however many
    // there are.
    while (quiet.elapsed() < 300) {
        if (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            monitor.handleEvent(e);
            // An event from xcb belongs to the caller and is freed here, so the monitor must be
            // finished with it when handleEvent() returns.
            free(e);
            quiet.restart();
        } else {
            QTest::qSleep(5);
        }
    }
}

} // namespace

TEST(X11ModifierMonitor, ADoubleTapSentToTheServerFiresItsModifiersNotification)
{
    PrivateXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    xcb_connection_t *c = xcb_connect(server.display.toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));

    ZKModifierKeyActionHandler handler;
    // The client's name is also the name of the notification posted for its mask, which the
    // observers below listen for.
    handler.addClient(QStringLiteral("command"), ZKModifierKeyActionHandler::kCommandMask);
    handler.addClient(QStringLiteral("option"), ZKModifierKeyActionHandler::kOptionMask);
    handler.addClient(QStringLiteral("control"), ZKModifierKeyActionHandler::kControlMask);
    QStringList fired;
    std::vector<ZKObservation> observations;
    // The name is captured by value because the loop variable is gone by the time a notification
    // arrives. The list is captured by reference and is therefore declared before the
    // observations.
    for (const QString &name : {QStringLiteral("command"), QStringLiteral("option"), QStringLiteral("control")})
        observations.push_back(ZKNotificationCenter::defaultCenter().addObserver(name, &handler, [&fired, name](const ZKNotification &) {
            fired << name;
        }));

    // Like Qt's own connection, this one has announced its input-extension version already.
    free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 4), nullptr));
    ZKX11ModifierMonitor monitor(c, handler);
    ASSERT_TRUE(monitor.isListening());

    // The masks do not follow the key names: Control fires command, Alt fires option and Super
    // fires control. In the slow case the taps are 600 ms apart, well beyond the detector's 250
    // ms.
    const struct {
        QStringList keys;
        QStringList fired;
    } cases[] = {
        {{QStringLiteral("key"), QStringLiteral("Control_L"), QStringLiteral("Control_L")}, {QStringLiteral("command")}},
        {{QStringLiteral("key"), QStringLiteral("Alt_L"), QStringLiteral("Alt_L")}, {QStringLiteral("option")}},
        {{QStringLiteral("key"), QStringLiteral("Super_L"), QStringLiteral("Super_L")}, {QStringLiteral("control")}},
        // Two different modifiers, a tap too slow, and a combination held: nothing.
        {{QStringLiteral("key"), QStringLiteral("Control_L"), QStringLiteral("Alt_L")}, {}},
        {{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("600"), QStringLiteral("Control_L"), QStringLiteral("Control_L")}, {}},
        {{QStringLiteral("key"), QStringLiteral("ctrl+alt"), QStringLiteral("ctrl+alt")}, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.keys.join(QLatin1Char(' ')).toStdString());
        fired.clear();
        ASSERT_TRUE(sendKeys(server.display, k.keys));
        // The key events are already waiting on the connection when xdotool returns; nothing
        // reaches the detector until they are pumped.
        pump(c, monitor);
        EXPECT_EQ(fired, k.fired);
        // The releases must have been seen as well. A modifier still counted as held would carry
        // over into the next case.
        EXPECT_EQ(monitor.heldFlags(), 0u);
        // Let the detector's quarter second pass before the next case.
        QTest::qSleep(300);
    }
    xcb_disconnect(c);
}
