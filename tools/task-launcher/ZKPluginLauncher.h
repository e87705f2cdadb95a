#pragma once
// Loads one task plug-in bundle, makes its principal class and starts it (ZKPluginLauncher),
// and keeps the process alive in ticks (kTickMs, shorter through OMBRIX_LAUNCHER_TICK_MS for
// tests) until every started plug-in has finished (ZKPluginLauncherRunLoop): a tick that finds
// no plug-in running counts as idle, and the loop ends after `idleCountLimit` idle ticks in a
// row (1 with a launcher, 6 without). A launcher without a plug-in instance counts as finished,
// so a bundle that does not load ends the process at once. An exception thrown out of the
// plug-in's event handling is reported to the host and ends the process.

#include "ZKBasePlugin.h"

#include <QObject>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

class ZKPluginLauncher {
public:
    // With `trustedOwner` the bundle loads only when its files pass ZKTrustedPath for that owner.
    static std::unique_ptr<ZKPluginLauncher> launch(qint64 identifier, const QString &pluginPath,
                                                    const QString &hostServerName,
                                                    std::optional<uid_t> trustedOwner = std::nullopt);
    // The principal class's object when it is a task plug-in; null (and why) otherwise.
    static std::unique_ptr<ZKTaskPluginProtocol> loadBundle(const QString &path, QString *error = nullptr,
                                                            std::optional<uid_t> trustedOwner = std::nullopt);
    bool finished() const { return !m_pluginInstance || m_pluginInstance->finished(); }
    ZKTaskPluginProtocol *pluginInstance() const { return m_pluginInstance.get(); }
    QString description() const { return m_description; }

private:
    std::unique_ptr<ZKTaskPluginProtocol> m_pluginInstance;
    QString m_description;
};

class ZKPluginLauncherRunLoop {
public:
    virtual ~ZKPluginLauncherRunLoop() = default;
    static void run(std::unique_ptr<ZKPluginLauncher> launcher);

    void add(std::unique_ptr<ZKPluginLauncher> launcher);
    virtual void setup() {}
    virtual void launcherIsDone(ZKPluginLauncher &) {}
    void startRunloop();
    // Ends the loop at once (the current pass finishes first).
    void quit();
    void removeFinishedLaunchers();
    const std::vector<std::unique_ptr<ZKPluginLauncher>> &runningLaunchers() const { return m_running; }

    unsigned idleCountLimit = 6;
    static constexpr int kTickMs = 2000;
    static int tickMs();

private:
    std::vector<std::unique_ptr<ZKPluginLauncher>> m_running;
    QEventLoop *m_events = nullptr;
    bool m_quit = false;
};
