#pragma once
// The browser facade of the icon style: its view is a ZKIconViewController. registerStyle()
// makes the combined browsers made afterwards offer the icon style (the program calls it once at
// start). Main thread only.

#include "Browser.h"

class ZKIconViewController;

class IconBrowser : public Browser {
public:
    explicit IconBrowser(quint16 browserID);
    ZKIconViewController *iconViewController() const;

    static void registerStyle();
};
