// Matchpane: synchronises folders in a task process: the sources copied into their destination
// folders, what they replace and the items to delete to the trash, the items to leave alone
// untouched (see QOSync).
#include "QOEngineTaskPlugin.h"
#include "QOTaskWork.h"

#include <cstring>

namespace {
class QOMatchpane : public QOEngineTaskPlugin {
public:
    QOMatchpane() : QOEngineTaskPlugin(&QOTaskWork::sync) {}
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "QOMatchpane") == 0 ? new QOMatchpane : nullptr;
}
