/*
 * Finds the object that should carry out a named action and calls it. Each responder keeps a table
 * from action name to a perform function and an optional validator. The chain functions climb from
 * a widget through its parents, then try the window's document, the application responder and the
 * delegate, stopping at the first that handles the action. Performing and validating share that
 * search, so both reach the same object. Documents and remembered focus sit in one process-wide
 * state built at first use; focus changes before that go unnoticed.
 */
#include "ZKResponder.h"

#include <QApplication>
#include <QHash>
#include <QMenuBar>
#include <QPointer>

// Registering a name again replaces both functions, so leaving out `validate` the second time
// drops the earlier validator.
void ZKResponder::registerAction(const QString &action, Action perform, Validator validate)
{
    m_actions[action] = Entry{std::move(perform), std::move(validate)};
}

void ZKResponder::unregisterAction(const QString &action)
{
    m_actions.erase(action);
}

bool ZKResponder::respondsToAction(const QString &action) const
{
    return m_actions.count(action) != 0;
}

bool ZKResponder::performAction(const QString &action, QObject *sender)
{
    auto it = m_actions.find(action);
    if (it == m_actions.end())
        return false;
    it->second.perform(sender);
    return true;
}

bool ZKResponder::validateAction(const QString &action, QObject *item) const
{
    auto it = m_actions.find(action);
    // An unknown action also counts as enabled here; targetForAction() has to establish first that
    // this responder handles it.
    if (it == m_actions.end() || !it->second.validate)
        return true;
    return it->second.validate(item);
}

namespace {
// The responders are plain pointers and not owned: clear each one before its object is destroyed.
struct ChainState {
    QHash<QWidget *, ZKResponder *> documents;
    ZKResponder *app = nullptr;
    ZKResponder *delegate = nullptr;
    // Per window, the last widget that had the keyboard focus other than its menu bar.
    QHash<QWidget *, QPointer<QWidget>> lastFocus;
};

bool isMenuBar(const QWidget *w)
{
    return qobject_cast<const QMenuBar *>(w) != nullptr;
}

ChainState &state()
{
    // Never deleted, so the handlers of windows destroyed during shutdown can still reach it.
    static ChainState *s = [] {
        auto *chain = new ChainState;
        // The menu bar takes the focus when the keyboard enters it (Alt+F, or Escape out of a menu);
        // commands still mean the view the user was in, so that view is remembered.
        if (qApp)
            QObject::connect(qApp, &QApplication::focusChanged, qApp, [chain](QWidget *, QWidget *now) {
                if (!now || isMenuBar(now) || (now->window()->windowType() == Qt::Popup))
                    return;
                QWidget *window = now->window();
                // Connected at the window's first entry only, or the handlers would pile up with
                // each focus change. Removal keeps a later window at the same address from
                // inheriting the entry.
                if (!chain->lastFocus.contains(window))
                    QObject::connect(window, &QObject::destroyed, qApp, [chain, window] { chain->lastFocus.remove(window); });
                chain->lastFocus.insert(window, now);
            });
        return chain;
    }();
    return *s;
}

// Follows forwarding targets from `r` to the responder that handles the action (bounded, so a
// forwarding loop cannot hang the application).
ZKResponder *handler(ZKResponder *r, const QString &action)
{
    for (int hops = 0; r && hops < 8; ++hops) {
        if (r->respondsToAction(action))
            return r;
        r = r->forwardingTargetForAction(action);
    }
    return nullptr;
}
} // namespace

void ZKResponderChain::setWindowDocument(QWidget *window, ZKResponder *document)
{
    if (!window)
        return;
    if (document) {
        const bool isNew = !state().documents.contains(window);
        state().documents.insert(window, document);
        if (isNew)
            QObject::connect(window, &QObject::destroyed, [window] { state().documents.remove(window); });
    } else {
        state().documents.remove(window);
    }
}

ZKResponder *ZKResponderChain::windowDocument(QWidget *window)
{
    return state().documents.value(window);
}

void ZKResponderChain::setApplicationResponder(ZKResponder *app)
{
    state().app = app;
}

void ZKResponderChain::setApplicationDelegate(ZKResponder *delegate)
{
    state().delegate = delegate;
}

QWidget *ZKResponderChain::firstResponder(QWidget *window)
{
    if (!window)
        return nullptr;
    window = window->window();
    QWidget *focus = window->focusWidget();
    if (focus && isMenuBar(focus)) {
        QWidget *last = state().lastFocus.value(window);
        // The remembered widget may have been destroyed, moved to another window or hidden since;
        // the window itself then stands in.
        focus = last && last->window() == window && last->isVisible() ? last : nullptr;
    }
    return focus ? focus : window;
}

ZKResponder *ZKResponderChain::targetForAction(const QString &action, QWidget *start)
{
    QWidget *w = start ? start : QApplication::focusWidget();
    if (w && isMenuBar(w))
        w = firstResponder(w->window());
    if (!w)
        w = QApplication::activeWindow();
    QWidget *window = w ? w->window() : nullptr;
    // A dialog's parentWidget() is its owner, so this climb can enter the owner's widgets, while
    // the document asked afterwards is still that of the window `w` is in. Widgets that are no
    // responders cast to null, which handler() skips.
    for (QWidget *p = w; p; p = p->parentWidget())
        if (ZKResponder *h = handler(dynamic_cast<ZKResponder *>(p), action))
            return h;
    if (window)
        if (ZKResponder *h = handler(windowDocument(window), action))
            return h;
    if (ZKResponder *h = handler(state().app, action))
        return h;
    return handler(state().delegate, action);
}

bool ZKResponderChain::tryToPerform(const QString &action, QObject *sender, QWidget *start)
{
    ZKResponder *r = targetForAction(action, start);
    return r && r->performAction(action, sender);
}

bool ZKResponderChain::validate(const QString &action, QObject *item, QWidget *start)
{
    ZKResponder *r = targetForAction(action, start);
    return r && r->validateAction(action, item);
}
