// The task plug-ins bench_taskrun runs under Launchstub: an echo (every input back as an output)
// and a flood (the parameter "count" small outputs, then done).
#include "ZKBasePlugin.h"

#include <cstring>

namespace {

class BenchEchoPlugin : public ZKBasePlugin {
protected:
    void start() override { sendOutput({{QStringLiteral("ready"), true}}); }
    void processInputFromHost(const QVariantMap &input) override
    {
        if (input.contains(kZKPluginKey_stop))
            pluginCompleted();
        else
            sendOutput(input);
    }
};

class BenchFloodPlugin : public ZKBasePlugin {
protected:
    void start() override
    {
        const qint64 count = parameters().value(QStringLiteral("count")).toLongLong();
        for (qint64 i = 0; i < count; ++i)
            sendOutput({{QStringLiteral("n"), i}, {QStringLiteral("path"), QStringLiteral("/some/folder/file.dat")}});
        sendOutput(appendPluginDoneKeysToDictionary(std::nullopt, true, false));
        pluginCompleted();
    }
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    if (!std::strcmp(className, "BenchEchoPlugin"))
        return new BenchEchoPlugin;
    if (!std::strcmp(className, "BenchFloodPlugin"))
        return new BenchFloodPlugin;
    return nullptr;
}
