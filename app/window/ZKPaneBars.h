#pragma once
// Puts the bars into every new browser pane (its path bar and its status bar) and every new
// window (its bookmarks bar). The application
// installs it once at launch; tests install it for their windows and remove it after.

class ZKPaneBars {
public:
    static void install();
    static void uninstall();
};
