#include "ColumnBrowser.h"

#include "ZKCombiView.h"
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
    ZKBrowserTabViewItem::registerBrowserFactory(ZKBrowserViewStyleColumn,
                                                 [](quint16 id) { return std::make_unique<ZKNSBBrowser>(id); });
}
