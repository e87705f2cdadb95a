/*
 * Exports the function that hands out this module's class object by name; that object then makes a
 * new QOPeekpane for each request, passing its arguments through.
 */
#include "QOPeekpane.h"

#include <cstring>

namespace {
class QOPeekpaneClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host,
                                                         bool copied) override
    {
        return std::make_unique<QOPeekpane>(identifier, host, copied);
    }
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    // The null test must come before strcmp, which cannot take a null pointer.
    return className && std::strcmp(className, "QOPeekpane") == 0 ? new QOPeekpaneClass : nullptr;
}
