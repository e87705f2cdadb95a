/*
 * Gives Browser a ZKIconViewController as its view at construction, which is what lets
 * iconViewController() cast the base class's view pointer without a check.
 */
#include "IconBrowser.h"

#include "ZKBrowserStyles.h"
#include "ZKIconViewController.h"

IconBrowser::IconBrowser(quint16 browserID) : Browser(browserID)
{
    setBrowserView(std::make_unique<ZKIconViewController>(browserID));
}

ZKIconViewController *IconBrowser::iconViewController() const
{
    return static_cast<ZKIconViewController *>(browserView());
}

void IconBrowser::registerStyle()
{
    ZKBrowserStyles::registerFactory(ZKBrowserViewStyleIcon,
                                     [](quint16 id) { return std::make_unique<IconBrowser>(id); });
}
