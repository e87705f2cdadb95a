/*
 * Hands the pane and container controllers functions that build their bars, so those classes need
 * not name the concrete bar types.
 */
#include "ZKPaneBars.h"

#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "ZKBookmarksContainerView.h"
#include "ZKBrowserSearchField.h"
#include "ZKBrowserPathBar.h"
#include "ZKBrowserStatusBar.h"

void ZKPaneBars::install()
{
    QOBrowserViewController::setBarsMaker([](QOBrowserViewController *pane) {
        // The path bar is tied to its pane by the browser ID; the status bar is made without one.
        pane->setPathBar(new ZKBrowserPathBar(pane->browserID()));
        pane->setStatusBar(new ZKBrowserStatusBar);
    });
    QOBrowserContainerViewController::setBookmarksBarMaker([] { return new ZKBookmarksContainerView; });
    ZKBrowserSearchField::addSearchTextField();
}

void ZKPaneBars::uninstall()
{
    // An empty function replaces the maker set by install.
    QOBrowserViewController::setBarsMaker({});
    QOBrowserContainerViewController::setBookmarksBarMaker({});
}
