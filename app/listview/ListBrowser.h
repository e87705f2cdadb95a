#pragma once
// The browser facade of the list style: its view is a ListViewController. The combined view of a
// tab (ZKCombiView) builds it in; the other styles register theirs with ZKBrowserStyles.

#include "Browser.h"

class ListViewController;

class ListBrowser : public Browser {
public:
    explicit ListBrowser(quint16 browserID);
    ListViewController *listViewController() const;
};
