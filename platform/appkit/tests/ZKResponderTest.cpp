/*
 * Tests how an action finds the object that performs it, starting at a widget and climbing its
 * parents to the window. Chain sets up a window, a pane, a plain line edit as the starting point,
 * and responders for the document, the application and the application delegate. Tests register
 * actions on some of these, call the static ZKResponderChain functions, then compare the log or
 * the returned bool. The application slots are shared by the whole process, so each Chain fills
 * them when built and empties them when destroyed.
 */
#include "ZKResponder.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
class ResponderWidget : public QWidget, public ZKResponder {
public:
    using QWidget::QWidget;
};

// Ignores the action name, so any request goes to target; two of these pointing at each other form
// the loop tested below.
struct Forwarder : ZKResponder {
    ZKResponder *target = nullptr;
    ZKResponder *forwardingTargetForAction(const QString &) const override { return target; }
};

struct Chain {
    ResponderWidget window;
    // The raw pointers are owned through Qt parents: window deletes pane, which deletes field.
    // Members initialise in declaration order, so window must stay first.
    ResponderWidget *pane = new ResponderWidget(&window);
    QLineEdit *field = new QLineEdit(pane);   // not a responder itself
    ZKResponder document, app, delegate;
    QStringList log;

    Chain()
    {
        ZKResponderChain::setWindowDocument(&window, &document);
        ZKResponderChain::setApplicationResponder(&app);
        ZKResponderChain::setApplicationDelegate(&delegate);
    }
    // Runs before the members are destroyed, so the slots let go of app and delegate while both
    // still exist.
    ~Chain()
    {
        ZKResponderChain::setApplicationResponder(nullptr);
        ZKResponderChain::setApplicationDelegate(nullptr);
    }
    ZKResponder::Action record(const QString &who)
    {
        return [this, who](QObject *) { log << who; };
    }
};
} // namespace

TEST(ZKResponderChain, FirstResponderUpTheChainTakesTheAction)
{
    Chain c;
    c.pane->registerAction(QStringLiteral("copy:"), c.record(QStringLiteral("pane")));
    c.window.registerAction(QStringLiteral("copy:"), c.record(QStringLiteral("window")));
    c.document.registerAction(QStringLiteral("newFolder:"), c.record(QStringLiteral("document")));
    c.app.registerAction(QStringLiteral("newWindow:"), c.record(QStringLiteral("app")));
    c.delegate.registerAction(QStringLiteral("about:"), c.record(QStringLiteral("delegate")));

    for (const char *a : {"copy:", "newFolder:", "newWindow:", "about:"})
        EXPECT_TRUE(ZKResponderChain::tryToPerform(QString::fromLatin1(a), nullptr, c.field)) << a;
    EXPECT_EQ(c.log, (QStringList{"pane", "document", "app", "delegate"}));
    EXPECT_FALSE(ZKResponderChain::tryToPerform(QStringLiteral("nobody:"), nullptr, c.field));
}

TEST(ZKResponderChain, ValidationAsksTheResponderThatWouldAct)
{
    Chain c;
    bool enabled = false;
    c.pane->registerAction(QStringLiteral("copy:"), c.record(QStringLiteral("pane")), [&](QObject *) { return enabled; });
    EXPECT_FALSE(ZKResponderChain::validate(QStringLiteral("copy:"), nullptr, c.field));
    enabled = true;
    EXPECT_TRUE(ZKResponderChain::validate(QStringLiteral("copy:"), nullptr, c.field));
    EXPECT_FALSE(ZKResponderChain::validate(QStringLiteral("nobody:"), nullptr, c.field));
}

TEST(ZKResponderChain, ForwardingReachesTheTargetAndLoopsEnd)
{
    Chain c;
    Forwarder a, b;
    ZKResponder actions;
    actions.registerAction(QStringLiteral("rename:"), c.record(QStringLiteral("actions")));
    a.target = &actions;
    // Takes the place of c.app. It has no rename: of its own, so success depends on forwarding to
    // actions.
    ZKResponderChain::setApplicationResponder(&a);
    EXPECT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("rename:"), nullptr, c.field));
    EXPECT_EQ(c.log, QStringList{"actions"});

    a.target = &b;
    b.target = &a;   // a loop: must end, not hang
    EXPECT_FALSE(ZKResponderChain::tryToPerform(QStringLiteral("rename:"), nullptr, c.field));
}
