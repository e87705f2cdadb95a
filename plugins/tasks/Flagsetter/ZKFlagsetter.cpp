// Flagsetter: changes one attribute of items (label, tags, comment, rating, dates, owner, group,
// permissions, sticky bit) in a task process.
#include "QOEngineTaskPlugin.h"
#include "QOTaskWork.h"

#include <cstring>

namespace {
class QOFlagsetter : public QOEngineTaskPlugin {
public:
    QOFlagsetter() : QOEngineTaskPlugin([](const QVariantMap &p, const std::shared_ptr<QOOperationControl> &) { return QOTaskWork::attributes(p); }) {}
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "QOFlagsetter") == 0 ? new QOFlagsetter : nullptr;
}
