#pragma once
// The window of one browser window document. Beyond ZKUserWindow it
// - turns horizontal touchpad swipes and the mouse's back and forward buttons into "goBackPath:"
//   and "goForwardPath:" sent up the responder chain;
// - brings itself forward under a resting drag (X11 only, ZKDragDropWindowActivator);
// - finds child view controllers by identifier (object name), depth first through nested splits;
// - answers the browser options of its document (or, for an attached window, its parent's).
// The window manager draws the title bar, so the title always shows whatever "QOTitlebarShown"
// says. The window is deleted when it is closed.

#include "ZKUserWindow.h"
#include "ZKBrowserOptionsModel.h"

class ZKDragDropWindowActivator;

class QOBrowserWindow;

// What the window asks its document (its delegate) about closing and updating.
class QOBrowserWindowDelegate {
public:
    virtual ~QOBrowserWindowDelegate() = default;
    // Asked when the person or the program closes the window; NO keeps it open.
    virtual bool windowShouldClose(QOBrowserWindow *window) = 0;
    // The window closes now (it is still shown).
    virtual void windowWillClose(QOBrowserWindow *window) = 0;
    // The window's first update: the first pass of the event loop after it was first shown.
    virtual void windowDidUpdate(QOBrowserWindow *window) = 0;
    // The window is being destroyed (closed or not); its widgets still exist.
    virtual void windowWillBeDestroyed(QOBrowserWindow *window) = 0;
};

class QOBrowserWindow : public ZKUserWindow {
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{200, 200};

    explicit QOBrowserWindow(QWidget *parent = nullptr);
    ~QOBrowserWindow() override;

    // The browser window last active (the main browser window), or nullptr.
    static QOBrowserWindow *mainBrowserWindow();

    // A horizontal swipe: a delta below 0 goes forward, above 0 back; 0 does nothing.
    void swipeWithDeltaX(double deltaX);

    // The root of the controller tree searched by viewControllerWithIdentifier (the central
    // widget until the document sets one).
    void setContentViewController(QObject *controller) { m_contentViewController = controller; }
    QObject *contentViewController() const;
    // Depth first over the children in order: the first whose object name is `identifier`; split
    // views and split view controllers are searched the same way. nullptr when nothing matches.
    QObject *viewControllerWithIdentifier(const QString &identifier) const;

    ZKBrowserOptionsModelPtr browserOptionsModel() const;
    // The document as the window's delegate, or nullptr.
    QOBrowserWindowDelegate *windowDelegate() const;
    // Closes the window without asking the delegate whether it may (it is still told the window
    // closes).
    void closeWithoutAsking();
    bool isThemeInstalled_Imp() const { return isThemeInstalled(); }

protected:
    bool handleWindowEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_closeConfirmed = false;
    bool m_updated = false;
    QPointer<QObject> m_contentViewController;
    ZKDragDropWindowActivator *m_activator = nullptr;
};
