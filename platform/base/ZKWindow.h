#pragma once
// The base of Ombrix's main windows (browser windows, desktop windows, the find window).
//
// - Focus: "ZKWindowDidChangeFirstResponderNotification" (object: the window as a QWidget) is
//   posted whenever the keyboard focus moves to a widget of this window; when the window is
//   activated with no widget focused it posts "ZKSetDefaultFirstResponderNotification" so that its
//   controller can focus the default one.
// - Input: every key press, mouse click, native gesture and drag meant for a widget of the window passes
//   through handleWindowEvent() first (a filter on the window's QWindow, so each event is seen
//   once, before the focused widget). The base asks the key filter (the window's controller)
//   before the focused widget; a filter that answers true takes the key.
// - The window list: every window has a stable numeric identifier for its life; the windows are
//   kept in our own activation order (the compositor gives clients no stacking order on Wayland),
//   front to back.
// Main thread only.

#include <QMainWindow>
#include <QList>

class QKeyEvent;

// What a window's controller adopts to see keys before the focused widget.
class ZKWindowKeyFilter {
public:
    virtual ~ZKWindowKeyFilter() = default;
    // True when the controller took the key (the focused widget then never sees it).
    virtual bool keyFilter_handleKeyEvent(QKeyEvent *event) = 0;
};

inline const QString ZKWindowDidChangeFirstResponderNotification = QStringLiteral("ZKWindowDidChangeFirstResponderNotification");
inline const QString ZKSetDefaultFirstResponderNotification = QStringLiteral("ZKSetDefaultFirstResponderNotification");

class ZKWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ZKWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~ZKWindow() override;

    // Not owned; cleared with nullptr (the controller clears it before it goes away).
    void setKeyFilter(ZKWindowKeyFilter *filter) { m_keyFilter = filter; }
    ZKWindowKeyFilter *keyFilter() const { return m_keyFilter; }

    // Unique in the process and never reused; 1 for the first window.
    qint64 windowIdentifier() const { return m_identifier; }
    static ZKWindow *windowWithIdentifier(qint64 identifier);

    // The shown, not minimised windows, the most recently activated first; windows never activated
    // follow in the order they were made.
    static QList<ZKWindow *> visibleWindows();
    // Every open window in the same order, hidden and minimised ones included.
    static QList<ZKWindow *> orderedWindows();
    // The active window when it is one of ours, else nullptr.
    static ZKWindow *keyWindow();
    // The most recently active window that may be main (see canBecomeMainWindow), still open.
    static ZKWindow *mainWindow();

    // Whether this window may be the application's main window (panels and helpers may not).
    virtual bool canBecomeMainWindow() const { return true; }
    // Whether the window is the key window (has the keyboard). Subclasses may widen it.
    virtual bool isKeyWindow() const;
    // Controls draw dimmed while the window is not active.
    bool dimControls() const { return !isActiveWindow(); }
    bool isMiniaturized() const { return m_miniaturized; }

Q_SIGNALS:
    void miniaturizedChanged(bool miniaturized);

protected:
    // Sees each input event of the window before its widgets do; true takes the event.
    virtual bool handleWindowEvent(QEvent *event);
    // The key part of handleWindowEvent: the base asks the key filter.
    virtual bool handleKeyEvent(QKeyEvent *event);

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachToWindowHandle();
    void focusChanged(QWidget *old, QWidget *now);

    ZKWindowKeyFilter *m_keyFilter = nullptr;
    qint64 m_identifier = 0;
    bool m_miniaturized = false;
    class QWindow *m_attachedHandle = nullptr;
};
