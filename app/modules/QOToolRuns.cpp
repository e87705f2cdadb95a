/*
 * Starts tools through the plug-in host and gathers the text of each run until it ends. runTool()
 * files the caller's arguments and target under the identifier the host gives; plugin() adds
 * chunks to that entry, and pluginFinished() takes it out and hands the result to the target. An
 * identifier without an entry is ignored.
 */
#include "QOToolRuns.h"

#include "ZKPluginKeys.h"
#include "ZKSMPluginLaunchMgr.h"

#include <QMetaObject>
#include <QUrl>

QOToolRuns::QOToolRuns(ZKPluginHost &host, qsizetype outputCap) : m_host(host), m_cap(outputCap) {}

QOToolRuns::~QOToolRuns()
{
    // Output of runs still going reaches nobody from now on.
    if (m_proxy)
        m_proxy->clearDelegate();
}

qint64 QOToolRuns::runTool(const QString &toolPath, const QUrl &directory, const QStringList &arguments, QObject *target,
                           bool setUID)
{
    const auto parameters = ZKPluginHost::launchToolParams(toolPath, directory, arguments, kZKSecurityDefaultRight);
    if (!parameters)
        return 0;
    // One proxy, made at the first run, serves the later runs too; the identifier tells them
    // apart.
    if (!m_proxy)
        m_proxy = ZKPluginDelegateProxy::delegate(this);
    const quint64 identifier = m_host.startPlugin(*parameters, setUID, m_proxy);
    if (!identifier)
        return 0;
    Run &run = m_runs[identifier];
    run.arguments = arguments;
    run.target = target;
    return qint64(identifier);
}

void QOToolRuns::append(QString &text, const QString &chunk) const
{
    // A text longer than the cap already ends in the marker, so later chunks are dropped. With a
    // cap of 10, 8 characters held and 5 arriving, 2 are kept and the marker follows.
    if (chunk.isEmpty() || text.size() > m_cap)
        return;
    if (text.size() + chunk.size() <= m_cap) {
        text += chunk;
        return;
    }
    // The first chunk past the cap: what fits, and the marker once.
    text += chunk.left(m_cap - text.size());
    text += kTruncationMarker;
}

void QOToolRuns::plugin(quint64 identifier, const QVariantMap &output)
{
    const auto found = m_runs.find(identifier);
    if (found == m_runs.end())
        return;
    append(found->output, output.value(kZKPluginKey_textOuput).toString());
    append(found->error, output.value(kZKPluginKey_error).toString());
}

void QOToolRuns::pluginFinished(quint64 identifier)
{
    const auto found = m_runs.find(identifier);
    if (found == m_runs.end())
        return;
    // Copied and erased before the target is called, so the target can start another run, which
    // changes m_runs, from inside its result method.
    const Run run = *found;
    m_runs.erase(found);
    if (!run.target)
        return;
    const QVariantMap result{{QStringLiteral("result"), run.output},
                             {QStringLiteral("identifier"), qint64(identifier)},
                             {QStringLiteral("arguments"), run.arguments},
                             {QStringLiteral("error"), run.error}};
    QObject *target = run.target.data();
    if (target->metaObject()->indexOfMethod("runTool_result(QVariantMap)") >= 0)
        QMetaObject::invokeMethod(target, "runTool_result", Qt::DirectConnection, Q_ARG(QVariantMap, result));
}
