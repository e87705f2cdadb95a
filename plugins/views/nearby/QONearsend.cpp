/*
 * Supplies the plug-in's entry point: ombrix_plugin_create() matches the class name and returns a
 * factory, whose plugin() makes the object that creates views.
 */
#include "QONearsend.h"

#include "QOAirDropViewController.h"

#include <cstring>

QWidget *QONearsend::viewController()
{
    return new QOAirDropViewController;
}

namespace {
class QONearsendClass final : public QOViewPluginClass {
public:
    std::unique_ptr<QOViewPlugin> plugin() override { return std::make_unique<QONearsend>(); }
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return className && std::strcmp(className, "QONearsend") == 0 ? new QONearsendClass : nullptr;
}
