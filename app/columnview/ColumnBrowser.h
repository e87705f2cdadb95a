#pragma once
// The browser facade of the column style: its view is a ZKNSBViewController. registerStyle()
// makes the combined browsers made afterwards offer the column style (the program calls it once at
// start). Main thread only.

#include "Browser.h"

class ZKNSBViewController;

class ZKNSBBrowser : public Browser {
public:
    explicit ZKNSBBrowser(quint16 browserID);
    ZKNSBViewController *nsbViewController() const;

    static void registerStyle();
};
