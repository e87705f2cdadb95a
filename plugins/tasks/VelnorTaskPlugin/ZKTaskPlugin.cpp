// VelnorTaskPlugin: runs one command-line tool, or a queue of tools one after another, and sends
// back what they write.
//   Single mode: each standard-output chunk as {"key_textOuput": text}, each standard-error chunk
//   as {"key_error": text}, then {"key_exitStatus": status}.
//   Queue mode ("key_paramArray"): nothing until the end, then {"key_resultArray": [{"key_textOuput",
//   "key_error", "key_exitStatus"} per tool that ran]}.
// A stop lets the running tool finish; no later tool of a queue starts. A tool that cannot be
// started ends its run (or its queue entry) with "key_error". The text kept and sent for a run is
// capped; past the cap one marker says that the rest was dropped. Run as root, only tools that
// nobody but root could have changed are started, with a fixed PATH.
#include "ZKBasePlugin.h"
#include "ZKPluginTask.h"
#include "ZKTrustedPath.h"

#include <QFile>
#include <QProcessEnvironment>
#include <cstring>

namespace {

const QString kResultArrayKey = QStringLiteral("key_resultArray");
const QString kExitStatusKey = QStringLiteral("key_exitStatus");
const QString kTruncationMarker = QStringLiteral("\n[output truncated]\n");
constexpr qsizetype kOutputCap = 64 * 1024 * 1024;

qsizetype outputCap()
{
    // tests make it small (the privileged helper starts with an environment of its own)
    bool ok = false;
    const qsizetype cap = qEnvironmentVariableIntValue("OMBRIX_TASK_OUTPUT_CAP", &ok);
    return ok && cap > 0 ? cap : kOutputCap;
}

class ZKTaskPlugin : public ZKBasePlugin, public ZKPluginTaskDelegateProtocol {
public:
    ~ZKTaskPlugin() override { setTask(nullptr); }

protected:
    void start() override
    {
        const QVariantMap p = parameters();
        if (p.contains(kZKPluginKey_paramArray)) {
            const QVariant queue = p.value(kZKPluginKey_paramArray);
            if (queue.typeId() != QMetaType::QVariantList)
                return fail(QStringLiteral("%1 is no list").arg(kZKPluginKey_paramArray));
            for (const QVariant &entry : queue.toList()) {
                if (entry.typeId() != QMetaType::QVariantMap)
                    return fail(QStringLiteral("%1 holds an entry that is no dictionary").arg(kZKPluginKey_paramArray));
                m_taskParameters << entry.toMap();
            }
            m_queueMode = true;
            runNextTask();
            return;
        }
        runTaskWithParameters(p);
    }

    void processInputFromHost(const QVariantMap &input) override
    {
        if (input.contains(kZKPluginKey_stop))
            m_stopped = true;
    }

private:
    struct Entry {
        QString output, errors;
        std::optional<int> exitStatus;
    };

    void fail(const QString &why)
    {
        sendOutput({{kZKPluginKey_error, why}});
        pluginCompleted(false);
    }

    void setTask(std::unique_ptr<ZKPluginTask> task)
    {
        if (m_task)
            m_task->clearDelegate();
        m_task = std::move(task);
    }

    // The tool to run from one single-tool dictionary, or why there is none.
    struct Tool {
        QString path, directory;
        QStringList arguments;
        QString error;
    };
    static Tool toolFrom(const QVariantMap &p)
    {
        Tool t;
        const QVariant path = p.value(kZKPluginKey_toolPath);
        if (path.typeId() != QMetaType::QString || path.toString().isEmpty()) {
            t.error = QStringLiteral("%1 is missing or no text").arg(kZKPluginKey_toolPath);
            return t;
        }
        t.path = path.toString();
        if (p.contains(kZKPluginKey_toolArguments)) {
            const QVariant args = p.value(kZKPluginKey_toolArguments);
            if (args.typeId() != QMetaType::QVariantList) {
                t.error = QStringLiteral("%1 is no list").arg(kZKPluginKey_toolArguments);
                return t;
            }
            for (const QVariant &a : args.toList()) {
                if (a.typeId() != QMetaType::QString) {
                    t.error = QStringLiteral("%1 holds a value that is no text").arg(kZKPluginKey_toolArguments);
                    return t;
                }
                t.arguments << a.toString();
            }
        }
        if (p.contains(kZKPluginKey_toolDirectory)) {
            const QUrl dir = p.value(kZKPluginKey_toolDirectory).toUrl();
            if (!dir.isLocalFile()) {
                t.error = QStringLiteral("%1 is no file URL").arg(kZKPluginKey_toolDirectory);
                return t;
            }
            t.directory = dir.toLocalFile();
        }
        if (const auto owner = trustedOwner()) {
            QString why;
            const QByteArray resolved = ZKTrustedPath::trustedTool(QFile::encodeName(t.path), *owner, &why);
            if (resolved.isEmpty())
                t.error = QStringLiteral("%1 is not run: %2").arg(t.path, why);
            t.path = QFile::decodeName(resolved);
        }
        return t;
    }

    void runTaskWithParameters(const QVariantMap &p)
    {
        m_current = Entry();
        setTask(ZKPluginTask::task(this));
        const Tool tool = toolFrom(p);
        if (!tool.error.isEmpty()) {
            // reported as a failed start: through the runner's own path, from the event loop
            m_task->runTool(QString());
            m_startError = tool.error;
            return;
        }
        m_startError.clear();
        if (trustedOwner()) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
            env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
            m_task->setProcessEnvironment(env);
        }
        m_task->runTool(tool.path, tool.directory, tool.arguments);
    }

    void runNextTask()
    {
        if (m_ranOne) {
            QVariantMap result{{kZKPluginKey_textOuput, m_current.output}, {kZKPluginKey_error, m_current.errors}};
            if (m_current.exitStatus)
                result.insert(kExitStatusKey, *m_current.exitStatus);
            m_taskResults << result;
        }
        if (!m_taskParameters.isEmpty() && !m_stopped) {
            m_ranOne = true;
            runTaskWithParameters(m_taskParameters.takeFirst());
            return;
        }
        sendOutput({{kResultArrayKey, m_taskResults}});
        pluginCompleted(false);
    }

    // Cuts `text` to what the cap leaves of this run; the marker once, when it first bites.
    QString capped(const QString &text)
    {
        const qsizetype cap = outputCap();
        if (m_truncated)
            return {};
        if (m_kept + text.size() <= cap) {
            m_kept += text.size();
            return text;
        }
        m_truncated = true;
        const QString kept = text.left(cap - m_kept);
        m_kept = cap;
        return kept + kTruncationMarker;
    }

    void delegate_handleTask_output(ZKPluginTask *, const QString &output) override
    {
        const QString text = capped(output);
        if (text.isEmpty())
            return;
        if (m_queueMode)
            m_current.output += text;
        else
            sendOutput({{kZKPluginKey_textOuput, text}});
    }

    void delegate_handleTask_errors(ZKPluginTask *, const QString &errors) override
    {
        // a refused tool's own reason stands in for the runner's "no tool to run"
        const QString text = capped(m_startError.isEmpty() ? errors : std::exchange(m_startError, QString()));
        if (text.isEmpty())
            return;
        if (m_queueMode)
            m_current.errors += text;
        else
            sendOutput({{kZKPluginKey_error, text}});
    }

    void delegate_handleTask_finished(ZKPluginTask *task, bool) override
    {
        m_current.exitStatus = task->exitStatus();
        if (m_queueMode) {
            runNextTask();
            return;
        }
        if (m_current.exitStatus)
            sendOutput({{kExitStatusKey, *m_current.exitStatus}});
        pluginCompleted(false);
    }

    std::unique_ptr<ZKPluginTask> m_task;
    QList<QVariantMap> m_taskParameters;
    QVariantList m_taskResults;
    Entry m_current;
    QString m_startError;
    bool m_queueMode = false;
    bool m_ranOne = false;
    bool m_stopped = false;
    bool m_truncated = false;
    qsizetype m_kept = 0;
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "ZKTaskPlugin") == 0 ? new ZKTaskPlugin : nullptr;
}
