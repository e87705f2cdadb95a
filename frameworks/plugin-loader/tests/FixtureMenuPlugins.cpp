// Menu plug-in classes for the loader's tests.
#include "ZKPluginSpec.h"

#include <cstring>

namespace {
class GoodMenuPlugin : public ZKMenuPluginClass {
public:
    std::unique_ptr<ZKMenuPluginProtocol> plugin(ZKPluginHostProtocol *) override { return nullptr; }
};
// Derives only from the plain base, so the factory returns a real object for it that still fails a
// cast to ZKMenuPluginClass.
class NotAMenuPlugin : public ZKPluginObject {
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    // Names are compared exactly, case included; an unknown one gives null.
    if (!std::strcmp(className, "GoodMenuPlugin"))
        return new GoodMenuPlugin;
    if (!std::strcmp(className, "NotAMenuPlugin"))
        return new NotAMenuPlugin;
    return nullptr;
}
