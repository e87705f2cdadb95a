/*
 * Holds the out-of-line destructors of the plug-in interfaces and a default processItems()
 * answering an invalid QVariant.
 */
#include "ZKMenuPluginProtocol.h"
#include "ZKPluginHostProtocol.h"

ZKMenuPluginProtocol::~ZKMenuPluginProtocol() = default;

QVariant ZKMenuPluginProtocol::processItems(const ZKFileDescList &, const QVariant &)
{
    return {};
}

ZKMenuPluginClass::~ZKMenuPluginClass() = default;

ZKPluginHostProtocol::~ZKPluginHostProtocol() = default;
