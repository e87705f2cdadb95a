// Task plug-ins for the launcher's tests, all in one library; each fixture bundle names one class.
#include "ZKBasePlugin.h"
#include "ZKException.h"

#include <QFile>
#include <QTimer>
#include <cstring>

namespace {

// Parameters back, each input back, and on "key_stop" the done message.
class EchoPlugin : public ZKBasePlugin {
protected:
    void start() override
    {
        sendOutput({{QStringLiteral("params"), parameters()}, {QStringLiteral("targets"), qint64(targetURLs() ? targetURLs()->size() : -1)}});
        (void)parameters();   // fetched once: a second call asks nothing
    }
    void processInputFromHost(const QVariantMap &input) override
    {
        if (input.contains(kZKPluginKey_stop)) {
            sendOutput(appendPluginDoneKeysToDictionary(std::nullopt, false, true));
            pluginCompleted();
        } else {
            sendOutput({{QStringLiteral("echo"), input}});
        }
    }
};

class ThrowingPlugin : public ZKBasePlugin {
protected:
    void start() override { ZKException::raise(QStringLiteral("ZKFixtureException"), QStringLiteral("thrown in start")); }
};

class TimerThrowingPlugin : public ZKBasePlugin {
protected:
    void start() override
    {
        QTimer::singleShot(0, [] { throw std::runtime_error("thrown from a timer"); });
    }
};

// Works until stopped; tells a file when it was stopped.
class WorkerPlugin : public ZKBasePlugin {
protected:
    void start() override
    {
        m_marker = parameters().value(QStringLiteral("stopMarker")).toString();
        sendOutput({{QStringLiteral("working"), true}});
    }
    void processInputFromHost(const QVariantMap &input) override
    {
        if (!input.contains(kZKPluginKey_stop) || m_marker.isEmpty())
            return;
        QFile f(m_marker);
        (void)f.open(QIODevice::WriteOnly);
    }

private:
    QString m_marker;
};

class NotATaskPlugin : public ZKPluginObject {
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    if (!std::strcmp(className, "EchoPlugin"))
        return new EchoPlugin;
    if (!std::strcmp(className, "ThrowingPlugin"))
        return new ThrowingPlugin;
    if (!std::strcmp(className, "TimerThrowingPlugin"))
        return new TimerThrowingPlugin;
    if (!std::strcmp(className, "WorkerPlugin"))
        return new WorkerPlugin;
    if (!std::strcmp(className, "NotATaskPlugin"))
        return new NotATaskPlugin;
    return nullptr;
}
