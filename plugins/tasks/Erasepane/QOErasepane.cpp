// Erasepane: deletes items, or the items matching a name in a folder, in a task process. The
// folders the items left are refreshed, then their parents.
#include "QOEngineTaskPlugin.h"
#include "QOTaskWork.h"

#include <cstring>

namespace {
class QOErasepane : public QOEngineTaskPlugin {
public:
    QOErasepane() : QOEngineTaskPlugin(&QOTaskWork::remove) {}
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "QOErasepane") == 0 ? new QOErasepane : nullptr;
}
