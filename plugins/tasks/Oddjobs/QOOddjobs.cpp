// Oddjobs: the utility commands (new file, new folder, links, renames) in a task process.
#include "QOEngineTaskPlugin.h"
#include "QOTaskWork.h"

#include <cstring>

namespace {
class QOOddjobs : public QOEngineTaskPlugin {
public:
    QOOddjobs() : QOEngineTaskPlugin([](const QVariantMap &p, const std::shared_ptr<QOOperationControl> &) { return QOTaskWork::utility(p); }) {}
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "QOOddjobs") == 0 ? new QOOddjobs : nullptr;
}
