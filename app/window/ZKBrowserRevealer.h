#pragma once
// The revealer of the browser windows: it decides where a folder is shown.
//
// Behaviours (ZKRevealBehavior):
// - 0, with a window: that window's browser (the pane the parameters' "browserID" names, else its
//   current browser); without one: a tab of the active browser window's active pane that shows
//   the folder, else the active browser.
// - 1: as 0, but without a window the tab search covers the active pane of every browser window.
// - 2: always a new browser window.
// - 3: a tab that shows the folder in the active pane of any browser window, else a tab of the
//   active browser window (one of its active pane that shows the folder, else a new one).
// - 4: a tab that shows the folder in the active pane of any browser window, else a new tab in
//   the active browser window.
// Any other value, and every case that finds no browser, ends in a new window through the
// next-request manager, which first brings forward a window already showing the folder (not for
// behaviour 2). The parameters go along only to an existing browser (behaviours 0 and 1).
//
// A folder that may not be listed is not shown: an alert says so. Opening items goes on to the
// opener (ZKOpener). Main thread only; nothing is kept between calls.

#include "ZKRevealer.h"

class Browser;

class ZKBrowserRevealer : public ZKRevealer {
public:
    // The browser of `window` that a reveal with these parameters goes to, or null.
    static Browser *browserForWindow(QWidget *window, const ZKRevealParametersPtr &params, quint16 browserID = 0);
    // Shows `folder` with `selectDescs` selected as the behaviour says (see above).
    static void revealFolder(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs, QWidget *window,
                             const ZKRevealParametersPtr &params, ZKRevealBehavior behavior);

protected:
    bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                     ZKRevealBehavior behavior) override;
    void doRevealItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window,
                      ZKRevealBehavior behavior) override;
    void doRevealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &params, QWidget *window,
                                      ZKRevealBehavior behavior) override;
    void doShowParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                   bool selectionOptional) override;
};
