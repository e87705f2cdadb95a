// Packpane: compresses items into an archive ("key_commandID" & 0xff: the format, 1–19) or
// expands archives (0), in a task process.
#include "QOEngineTaskPlugin.h"
#include "QOTaskWork.h"

#include <cstring>

namespace {
class QOPackpane : public QOEngineTaskPlugin {
public:
    QOPackpane() : QOEngineTaskPlugin(&QOTaskWork::compress) {}
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "QOPackpane") == 0 ? new QOPackpane : nullptr;
}
