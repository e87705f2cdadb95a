/*
 * Builds a ListViewController as the browser's view on construction; the accessor's unchecked cast
 * relies on that.
 */
#include "ListBrowser.h"

#include "ListViewController.h"

ListBrowser::ListBrowser(quint16 browserID) : Browser(browserID)
{
    setBrowserView(std::make_unique<ListViewController>(browserID));
}

ListViewController *ListBrowser::listViewController() const
{
    return static_cast<ListViewController *>(browserView());
}
