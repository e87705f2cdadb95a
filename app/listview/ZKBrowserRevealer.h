#pragma once
// The revealer of the browser windows: the route that shows a folder in a browser of a window.
// A folder (and a package treated as a folder) goes to the browser the parameters' "browserID"
// names in the window, else to the window's current browser, as a new listing request. Asked for a
// new window (and given none), it opens one on the folder through the next-request manager. Items
// that are not folders are refused here: opening documents and running programs belong to the
// commands that own those routes. Main thread only.

#include "ZKRevealer.h"

class Browser;

class ZKBrowserRevealer : public ZKRevealer {
public:
    // The browser of `window` that a reveal with these parameters goes to, or null.
    static Browser *browserForWindow(QWidget *window, const ZKRevealParametersPtr &params, quint16 browserID = 0);

protected:
    bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                     ZKRevealBehavior behavior) override;
    void doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window,
                      ZKRevealBehavior behavior) override;
    void doRevealParentAndSelectItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window,
                                     ZKRevealBehavior behavior) override;
    void doShowParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                   bool selectionOptional) override;
};
