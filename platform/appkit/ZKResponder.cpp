#include "ZKResponder.h"

#include <QApplication>
#include <QHash>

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
    if (it == m_actions.end() || !it->second.validate)
        return true;
    return it->second.validate(item);
}

namespace {
struct ChainState {
    QHash<QWidget *, ZKResponder *> documents;
    ZKResponder *app = nullptr;
    ZKResponder *delegate = nullptr;
};

ChainState &state()
{
    static ChainState *s = new ChainState;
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

ZKResponder *ZKResponderChain::targetForAction(const QString &action, QWidget *start)
{
    QWidget *w = start ? start : QApplication::focusWidget();
    if (!w)
        w = QApplication::activeWindow();
    QWidget *window = w ? w->window() : nullptr;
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
