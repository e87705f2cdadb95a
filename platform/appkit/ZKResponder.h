#pragma once
// Commands travel up a responder chain, as menu items and toolbar items send them: the focused
// widget, its ancestors, the window's document, the application, then the application delegate.
// Actions are named by their selector strings ("newFolder:", "copy:").
//
// A responder is any object that derives from ZKResponder (widgets too, by multiple inheritance).
// It answers actions from its table (registerAction) or by overriding performAction/respondsToAction,
// and may pass an action it does not handle to another object (forwardingTargetForAction: a list
// view forwards to its BrowserActions).
//
// Validation asks the same chain: the first responder that handles the action decides whether the
// command is enabled (validateAction); an action nobody handles is disabled.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <unordered_map>

class ZKResponder {
public:
    using Action = std::function<void(QObject *sender)>;
    using Validator = std::function<bool(QObject *item)>;

    virtual ~ZKResponder() = default;

    void registerAction(const QString &action, Action perform, Validator validate = {});
    void unregisterAction(const QString &action);

    virtual bool respondsToAction(const QString &action) const;
    // Answers true when it carried out the action.
    virtual bool performAction(const QString &action, QObject *sender);
    // Whether the action is enabled now (called only when respondsToAction is true).
    virtual bool validateAction(const QString &action, QObject *item) const;
    // Another responder that should take an action this one does not handle itself, or null.
    virtual ZKResponder *forwardingTargetForAction(const QString &action) const { return nullptr; }

private:
    struct Entry { Action perform; Validator validate; };
    std::unordered_map<QString, Entry> m_actions;
};

class ZKResponderChain {
public:
    // The window's document (for example the browser window document); cleared with nullptr.
    static void setWindowDocument(QWidget *window, ZKResponder *document);
    static ZKResponder *windowDocument(QWidget *window);
    static void setApplicationResponder(ZKResponder *app);
    static void setApplicationDelegate(ZKResponder *delegate);

    // Where a window's chain starts: its focused widget, or, while the keyboard is in its menu bar
    // (Alt+F, or after Escape out of a menu), the widget that had the focus before; the window
    // itself when none had. Null for no window.
    static QWidget *firstResponder(QWidget *window);

    // The responder that would take `action`, starting at `start` (the active window's first
    // responder when null). A menu bar as `start` stands for its window's first responder.
    static ZKResponder *targetForAction(const QString &action, QWidget *start = nullptr);
    // Sends the action up the chain; false when nobody took it.
    static bool tryToPerform(const QString &action, QObject *sender = nullptr, QWidget *start = nullptr);
    // Whether a command with this action is enabled now.
    static bool validate(const QString &action, QObject *item = nullptr, QWidget *start = nullptr);
};
