#pragma once
// The command-line tools a host runs for its modules (and for menu plug-ins): each run goes to the
// tool-running task plug-in through the plug-in host, its standard output and error text are
// collected by run, and the target the caller named is handed the result when the run ends:
//     runTool_result(QVariantMap {"result", "identifier", "arguments", "error"})
// (an invokable method of the target; a target that is gone or has none is told nothing). Each
// text keeps at most kOutputCap characters, then a marker, as the plug-in keeps its own.
// Main thread only.

#include "ZKPluginHost.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

class QUrl;

class QOToolRuns : public ZKPluginHostDelegate {
public:
    static constexpr qsizetype kOutputCap = 64 * 1024 * 1024;
    static inline const QString kTruncationMarker = QStringLiteral("\n[output truncated]\n");

    explicit QOToolRuns(ZKPluginHost &host = ZKPluginHost::sharedInstance(), qsizetype outputCap = kOutputCap);
    ~QOToolRuns() override;

    // The run's identifier; 0 when none started (no tool path, no tool plug-in).
    qint64 runTool(const QString &toolPath, const QUrl &directory, const QStringList &arguments, QObject *target, bool setUID);
    qsizetype runningCount() const { return m_runs.size(); }

    void plugin(quint64 identifier, const QVariantMap &output) override;
    void pluginFinished(quint64 identifier) override;

private:
    struct Run {
        QStringList arguments;
        QPointer<QObject> target;
        QString output;
        QString error;
    };
    void append(QString &text, const QString &chunk) const;

    ZKPluginHost &m_host;
    qsizetype m_cap;
    ZKPluginDelegateProxyPtr m_proxy;
    QHash<quint64, Run> m_runs;
};
