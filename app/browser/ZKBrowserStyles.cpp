/*
 * Keeps one table from style number to browser factory and makes browsers from it; a style must be
 * registered before it is asked for.
 */
#include "ZKBrowserStyles.h"

#include "Browser.h"
#include "BrowserViewProtocol.h"

#include <QHash>

namespace {
QHash<int, ZKBrowserStyles::Factory> &styleFactories()
{
    static QHash<int, ZKBrowserStyles::Factory> factories;
    return factories;
}
} // namespace

void ZKBrowserStyles::registerFactory(int style, Factory factory)
{
    if (style != ZKBrowserViewStyleIcon && style != ZKBrowserViewStyleColumn)
        return;
    if (factory)
        styleFactories().insert(style, std::move(factory));
    else
        styleFactories().remove(style);
}

std::unique_ptr<Browser> ZKBrowserStyles::makeBrowser(int style, quint16 browserID)
{
    // An unknown style yields an empty factory, which tests false and gives null.
    const Factory factory = styleFactories().value(style);
    return factory ? factory(browserID) : nullptr;
}
