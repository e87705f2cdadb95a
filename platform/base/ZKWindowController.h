#pragma once
// The base of the application's one-of-a-kind panels (the view-options panel, …).
//
// - One shared instance per class: start<T>() makes it (and its window) when there is none,
//   toggle<T>() makes it when needed and shows the window, or closes it when shown, and end<T>()
//   destroys it. A closed window stays alive, hidden, until end<T>().
// - The window is made by makeWindow() on first need; windowDidLoad() runs once after that.
// - A floating panel (setFloatingPanel) stays above the document windows; a panel that hides on
//   deactivation (setHidesOnDeactivate) is hidden while Ombrix is not the active application and
//   shown again, without taking the focus, when Ombrix becomes active.
// - windowWillClose() runs when the window is closed (its close button, close()), not when it is
//   hidden for deactivation.
// Main thread only.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <typeinfo>

class ZKWindowController : public QObject {
    Q_OBJECT
public:
    ~ZKWindowController() override;

    // The window, made on the first call.
    QWidget *window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    bool isWindowShown() const { return m_window && m_window->isVisible(); }
    // Shows the window in front (and makes it the active window).
    void showWindow();
    // Closes (hides) the window; windowWillClose() runs when it was shown.
    void close();

    bool isFloatingPanel() const { return m_floating; }
    void setFloatingPanel(bool floating);
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool hides) { m_hidesOnDeactivate = hides; }
    // What a change of the application's state does (called for QGuiApplication's signal).
    void applicationStateChanged(Qt::ApplicationState state);

    template <class T>
    static T *shared()
    {
        return static_cast<T *>(instances().value(QByteArray(typeid(T).name())));
    }
    template <class T>
    static T *start(QObject *sender = nullptr)
    {
        Q_UNUSED(sender);
        T *instance = shared<T>();
        if (!instance) {
            instance = new T;
            instances().insert(QByteArray(typeid(T).name()), instance);
            instance->window();
        }
        return instance;
    }
    template <class T>
    static void toggle(QObject *sender = nullptr)
    {
        T *instance = start<T>(sender);
        if (instance->isWindowShown())
            instance->close();
        else
            instance->showWindow();
    }
    template <class T>
    static void end(QObject *sender = nullptr)
    {
        Q_UNUSED(sender);
        if (T *instance = shared<T>()) {
            instances().remove(QByteArray(typeid(T).name()));
            instance->close();
            delete instance;
        }
    }

protected:
    ZKWindowController();
    // The window; the controller owns it.
    virtual QWidget *makeWindow() = 0;
    virtual void windowDidLoad() {}
    virtual void windowWillClose() {}
    virtual void windowDidShow() {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QHash<QByteArray, ZKWindowController *> &instances();
    void applyFlags();

    std::unique_ptr<QWidget> m_window;
    bool m_floating = false;
    bool m_hidesOnDeactivate = false;
    bool m_hiddenForDeactivation = false;
    bool m_closing = false;
};
