/*
 * Makes a browser whose view is a ZKNSBViewController and registers a factory for it; the cast in
 * nsbViewController() relies on the view set in the constructor.
 */
#include "ColumnBrowser.h"

#include "ZKBrowserStyles.h"
#include "ZKNSBViewController.h"

ZKNSBBrowser::ZKNSBBrowser(quint16 browserID) : Browser(browserID)
{
    setBrowserView(std::make_unique<ZKNSBViewController>(browserID));
}

ZKNSBViewController *ZKNSBBrowser::nsbViewController() const
{
    return static_cast<ZKNSBViewController *>(browserView());
}

void ZKNSBBrowser::registerStyle()
{
    ZKBrowserStyles::registerFactory(ZKBrowserViewStyleColumn,
                                     [](quint16 id) { return std::make_unique<ZKNSBBrowser>(id); });
}
