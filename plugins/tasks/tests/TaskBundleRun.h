#pragma once
// Runs a built task bundle through a plug-in host of the test process and the task launcher, and
// records what the run sends back.

#include "ZKPluginHost.h"

#include <QTest>
#include <QUrl>
#include <cstdlib>

struct TaskBundleRun : ZKPluginHostDelegate {
    QList<QVariantMap> outputs;
    bool finished = false;
    ZKPluginDelegateProxyPtr proxy = ZKPluginDelegateProxy::delegate(this);
    ZKPluginHost host;
    quint64 id = 0;
    QString bundlesFolder;

    // The launcher and the bundles of the build, or copies of them (`reachable`, see Unprivileged.h).
    explicit TaskBundleRun(const QString &launcher = QStringLiteral(OMBRIX_LAUNCHSTUB),
                           const QString &bundles = QStringLiteral(OMBRIX_TASK_BUNDLES_DIR))
        : bundlesFolder(bundles)
    {
        ::setenv("OMBRIX_LAUNCHER_TICK_MS", "50", 1);
        host.setToolPath(launcher);
    }
    ~TaskBundleRun() override { proxy->clearDelegate(); }
    void plugin(quint64, const QVariantMap &o) override { outputs << o; }
    void pluginFinished(quint64) override { finished = true; }

    static QString bundle(const QString &name) { return QStringLiteral(OMBRIX_TASK_BUNDLES_DIR "/%1.plugin").arg(name); }
    void start(const QString &name, QVariantMap parameters)
    {
        parameters.insert(kZKPluginKey_bundleURL, QUrl::fromLocalFile(bundlesFolder + QStringLiteral("/%1.plugin").arg(name)));
        id = host.startPlugin(parameters, false, proxy);
    }
    bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 60000); }
    bool finish() { return waitFor([&] { return finished; }); }
    // Every value sent under `key`, in order.
    QVariantList values(const QString &key) const
    {
        QVariantList all;
        for (const auto &o : outputs)
            if (o.contains(key))
                all << o.value(key);
        return all;
    }
    QString joined(const QString &key) const
    {
        QString text;
        for (const QVariant &v : values(key))
            text += v.toString();
        return text;
    }
};

// File URLs of the paths, as the task parameters carry them.
inline QVariantList urls(const QStringList &paths)
{
    QVariantList out;
    for (const QString &p : paths)
        out << QUrl::fromLocalFile(p);
    return out;
}
