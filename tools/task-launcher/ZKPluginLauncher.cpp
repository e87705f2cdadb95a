/*
 * Turns a bundle path into a running task plug-in and keeps the process alive until that plug-in
 * is finished. Control goes from launch(), which loads the bundle and starts its principal object,
 * to run(), which hands the launcher to a loop of timed ticks. Each tick lets Qt events through,
 * then drops the launchers that have finished. A failed load is not signalled by a null launcher
 * but by one without an instance, which the loop treats as finished.
 */
#include "ZKPluginLauncher.h"
#include "ZKLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

// Gives back null on failure and writes the reason only then, so a caller's `error` stays
// untouched on success.
std::unique_ptr<ZKTaskPluginProtocol> ZKPluginLauncher::loadBundle(const QString &path, QString *error,
                                                                   std::optional<uid_t> trustedOwner)
{
    auto refuse = [&](const QString &why) -> std::unique_ptr<ZKTaskPluginProtocol> {
        if (error)
            *error = why;
        return nullptr;
    };
    QString why;
    // The optional is tested for presence, not value, so a trusted owner of 0 still selects the
    // strict check.
    const auto bundle = trustedOwner ? ZKPluginBundle::trustedBundleWithPath(path, *trustedOwner, &why)
                                     : ZKPluginBundle::bundleWithPath(path, &why);
    if (!bundle)
        return refuse(why);
    auto object = bundle->makePrincipalObject(&why);
    if (!object)
        return refuse(why);
    auto *task = dynamic_cast<ZKTaskPluginProtocol *>(object.get());
    if (!task)
        return refuse(QStringLiteral("%1: %2 is no task plug-in")
                          .arg(QFileInfo(path).fileName(), bundle->infoString(kZKPrincipalClassKey)));
    (void)object.release();
    // The same object under its other type: `object` has just let go of it, so exactly one pointer
    // deletes it.
    return std::unique_ptr<ZKTaskPluginProtocol>(task);
}

std::unique_ptr<ZKPluginLauncher> ZKPluginLauncher::launch(qint64 identifier, const QString &pluginPath,
                                                           const QString &hostServerName, std::optional<uid_t> trustedOwner)
{
    auto launcher = std::make_unique<ZKPluginLauncher>();
    QString why;
    launcher->m_pluginInstance = loadBundle(pluginPath, &why, trustedOwner);
    launcher->m_description = pluginPath;
    if (!launcher->m_pluginInstance) {
        ZKLog("ZKPluginLauncher", "launch", QStringLiteral("no plug-in in %1: %2").arg(pluginPath, why));
        return launcher;
    }
    launcher->m_pluginInstance->start(identifier, hostServerName);
    return launcher;
}

// An unset, non-numeric, zero or negative value falls back to kTickMs: "50" gives 50, "0" and
// "abc" give 2000.
int ZKPluginLauncherRunLoop::tickMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("OMBRIX_LAUNCHER_TICK_MS", &ok);
    return ok && ms > 0 ? ms : kTickMs;
}

void ZKPluginLauncherRunLoop::run(std::unique_ptr<ZKPluginLauncher> launcher)
{
    ZKPluginLauncherRunLoop loop;
    loop.setup();
    // Assigned after setup(), so a limit set there is overwritten. Without a launcher, six ticks
    // of 2000 ms make about 12 seconds.
    loop.idleCountLimit = 6;
    if (launcher) {
        loop.add(std::move(launcher));
        loop.idleCountLimit = 1;
    }
    loop.startRunloop();
}

void ZKPluginLauncherRunLoop::add(std::unique_ptr<ZKPluginLauncher> launcher)
{
    if (launcher)
        m_running.push_back(std::move(launcher));
}

void ZKPluginLauncherRunLoop::startRunloop()
{
    unsigned idle = 0;
    QEventLoop events;
    m_events = &events;
    // `events` lives on this stack frame; clearing the pointer on every way out keeps a later
    // quit() from reaching a dead loop.
    struct Clear {
        QEventLoop *&events;
        ~Clear() { events = nullptr; }
    } clear{m_events};
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, &events, &QEventLoop::quit);
    // a launcher without a plug-in ends the process at once, not after a tick
    if (!m_running.empty() && !m_running.front()->pluginInstance()) {
        removeFinishedLaunchers();
        return;
    }
    for (;;) {
        try {
            if (m_quit)
                return;
            tick.start(tickMs());
            events.exec();
            if (m_quit)
                return;
            // Counted before the removal, so the tick that drops the last launcher is not idle
            // yet. With a limit of 1, the loop ends one tick after it.
            idle = m_running.empty() ? idle + 1 : 0;
            if (idle >= idleCountLimit)
                return;
            removeFinishedLaunchers();
        } catch (...) {
            // thrown by the plug-in's own event handling (a timer, a slot): reported, and the
            // process ends, as for any exception the plug-in did not catch
            const auto e = std::current_exception();
            const ZKCodecException what = ZKBasePluginExceptionHandler::describe(e);
            ZKLog("ZKPluginLauncherRunLoop", "startRunloop", QStringLiteral("exception: %1 %2").arg(what.name, what.reason));
            ZKBasePluginExceptionHandler::reportUncaughtAndExit(e);
        }
    }
}

void ZKPluginLauncherRunLoop::quit()
{
    m_quit = true;
    if (m_events)
        m_events->quit();
}

void ZKPluginLauncherRunLoop::removeFinishedLaunchers()
{
    // Collected first because launcherIsDone() is virtual and may call add(), which can reallocate
    // m_running during a walk over it.
    std::vector<ZKPluginLauncher *> done;
    for (const auto &l : m_running)
        if (l->finished())
            done.push_back(l.get());
    for (ZKPluginLauncher *l : done)
        launcherIsDone(*l);
    for (ZKPluginLauncher *l : done)
        std::erase_if(m_running, [l](const auto &p) { return p.get() == l; });
}
