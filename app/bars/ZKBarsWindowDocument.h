#pragma once
// What the bars, the toolbar and its controls ask of the document of the browser window they are
// in. The window layer's document adopts it, so the bars reach the window only through this and
// through the browser layer's window protocol (ZKCBMWindowDelegate, ZKBrowserEventHub). Main
// thread only.

#include <QtGlobal>

class QLineEdit;
class QMenu;
class QString;
class QWidget;

class ZKBarsWindowDocument {
public:
    virtual ~ZKBarsWindowDocument() = default;

    // The document's window: the sheet window of what its toolbar starts.
    virtual QWidget *barsWindow() const = 0;
    // Whether that window is the main browser window (the toolbar's buttons work only there).
    virtual bool isMainBrowserWindow() const = 0;
    // Makes the pane of the browser with the identifier the active one, its browser the first
    // responder (a click on a pane's bar).
    virtual void activateBrowserWithID(quint16 browserID) = 0;
    // Gives the field the current browser's search: its text and its mode (kZKSearchModeProperty).
    virtual void updateBrowserSearchField(QLineEdit *field) const = 0;
    // The back (true) or forward history of the active browser as a new menu, or null.
    virtual QMenu *buildBackForwardMenu(bool back) = 0;
    // A path item's or the trash item's click shows or opens the place.
    virtual void handleToolbarItemIdentifier(const QString &identifier) = 0;

    // The document of a window when it adopts this; null otherwise and for null.
    static ZKBarsWindowDocument *forWindow(QWidget *window);
};
