// The trash task: moves items to the trash, puts them back or empties it ("key_trashCommand"),
// in a task process. It never asks to be run again as root: the trash it works on is always
// the one of the user who started it.
#include "QOEngineTaskPlugin.h"
#include "QOTaskWork.h"

#include <cstring>

namespace {
class QOTrashPlugin : public QOEngineTaskPlugin {
public:
    QOTrashPlugin() : QOEngineTaskPlugin(&QOTaskWork::trash) {}
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "QOTrashPlugin") == 0 ? new QOTrashPlugin : nullptr;
}
