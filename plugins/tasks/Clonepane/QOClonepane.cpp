// Clonepane: copies and moves items ("key_commandID" & 0xff non-zero: copy) in a task process.
#include "QOEngineTaskPlugin.h"
#include "QOTaskWork.h"

#include <cstring>

namespace {
class QOClonepane : public QOEngineTaskPlugin {
public:
    QOClonepane() : QOEngineTaskPlugin(&QOTaskWork::copy) {}
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "QOClonepane") == 0 ? new QOClonepane : nullptr;
}
