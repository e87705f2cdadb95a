// The window classes: focus notifications, the window list in activation order, zoom keys and the
// key filter, the key-window test with child windows, the compatibility answers kept from the first
// question, swipes and the mouse's back and forward buttons, toolbar reports, the search for view
// controllers by identifier and the painted theme.

#include "HubRecorder.h"
#include "QOBrowserWindow.h"
#include "OpenDocument.h"
#include "ZKCombiView.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"
#include "ZKUserWindow.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// A window document that records the actions it is sent.
struct RecordingDocument : ZKResponder {
    // The action names in the order they were carried out. Each case clears the list first, so a
    // comparison covers the events of that case alone.
    QStringList performed;
    explicit RecordingDocument(const QStringList &actions)
    {
        // The handler holds its own copy of the name, because the list passed in is a temporary
        // that is gone when the action runs. It also holds this object's address, so the document
        // has to stay where it was built.
        for (const QString &a : actions)
            registerAction(a, [this, a](QObject *) { performed << a; });
    }
};

// A line edit that notes each key press reaching it and then handles the key as usual. The tests
// read the notes to tell whether a key got as far as the focused widget or was taken on the way.
struct KeyRecorder : QLineEdit {
    QList<int> keys;
    void keyPressEvent(QKeyEvent *e) override
    {
        // QTest sends a press of its own for each modifier: Ctrl+Shift+Plus arrives as Shift,
        // Control and then Plus. Without this test the list would hold three keys and the
        // comparisons with a single key would fail.
        if (e->key() != Qt::Key_Shift && e->key() != Qt::Key_Control)
            keys << e->key();
        QLineEdit::keyPressEvent(e);
    }
};

// Shows a window and waits until it is the active one, which the key-window and focus checks
// depend on. The assertion inside returns from this helper only: after a timeout the failure is
// recorded and the calling test goes on.
void activate(QWidget *w)
{
    w->show();
    w->activateWindow();
    // activateWindow() is only a request to the window system. This call also sets the
    // application's own record of the active window, before the wait below.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Gives a window its document for the length of a block. Declare it after both the window and the
// document: it is then destroyed first and takes the document away while both still exist. It
// leaves the window with no document and does not put an earlier one back.
struct DocumentScope {
    QWidget *window;
    DocumentScope(QWidget *w, ZKResponder *doc) : window(w) { ZKResponderChain::setWindowDocument(w, doc); }
    ~DocumentScope() { ZKResponderChain::setWindowDocument(window, nullptr); }
};

} // namespace

TEST(WindowClasses, IdentifiersAndActivationOrder)
{
    auto a = std::make_unique<ZKUserWindow>();
    auto b = std::make_unique<QOBrowserWindow>();
    auto c = std::make_unique<QOBrowserWindow>();
    // The unique_ptr has to remain the one owner. A window that deleted itself on closing would be
    // deleted a second time by the pointer.
    b->setAttribute(Qt::WA_DeleteOnClose, false);
    c->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_LT(a->windowIdentifier(), b->windowIdentifier());
    EXPECT_LT(b->windowIdentifier(), c->windowIdentifier());
    EXPECT_EQ(ZKWindow::windowWithIdentifier(b->windowIdentifier()), b.get());

    activate(b.get());
    activate(c.get());
    activate(a.get());
    // The windows were activated in the order b, c, a and the list reads from the latest back: a,
    // c, b. The order in which they were made plays no part.
    EXPECT_EQ(ZKWindow::visibleWindows(), (QList<ZKWindow *>{a.get(), c.get(), b.get()}));
    EXPECT_EQ(ZKWindow::keyWindow(), a.get());
    EXPECT_FALSE(a->dimControls());
    EXPECT_TRUE(b->dimControls());
    // The last active browser window is the main browser window, whatever window is key.
    EXPECT_EQ(QOBrowserWindow::mainBrowserWindow(), c.get());

    // Activating b again lifts it from the end of the list to the front, while the others keep
    // their order: a, c, b becomes b, a, c. Hiding c then takes it out without moving the rest.
    activate(b.get());
    EXPECT_EQ(ZKWindow::visibleWindows(), (QList<ZKWindow *>{b.get(), a.get(), c.get()}));
    c->hide();
    EXPECT_EQ(ZKWindow::visibleWindows(), (QList<ZKWindow *>{b.get(), a.get()}));

    // The identifier is read while the window still exists. Afterwards the lookup has to answer
    // null instead of a dangling pointer, and the ordered list must not keep an empty place for
    // the window.
    const qint64 gone = c->windowIdentifier();
    c.reset();
    EXPECT_EQ(ZKWindow::windowWithIdentifier(gone), nullptr);
    EXPECT_FALSE(ZKWindow::orderedWindows().contains(nullptr));
}

TEST(WindowClasses, FocusChangesAreAnnouncedAndReachTheHub)
{
    QStringList heard;
    {
        // A window activated with nothing that takes the focus asks for its default first responder.
        ZKUserWindow plain;
        auto *nothing = new QWidget;
        // With a central widget that refuses the focus, activation leaves the window without a
        // first responder, and that is the state in which it posts the request for a default one.
        nothing->setFocusPolicy(Qt::NoFocus);
        plain.setCentralWidget(nothing);
        auto fallback = ZKNotificationCenter::defaultCenter().addObserver(ZKSetDefaultFirstResponderNotification, &plain,
                                                                          [&](const ZKNotification &) { heard << "default"; });
        activate(&plain);
        EXPECT_TRUE(heard.contains("default")) << heard.join(',').toStdString();
    }

    OpenDocument document;
    QOBrowserWindow &window = *document.window;
    // Both parts of the test write to the same list, so what the first window caused is dropped
    // before the document's window is observed.
    heard.clear();
    auto focus = ZKNotificationCenter::defaultCenter().addObserver(ZKWindowDidChangeFirstResponderNotification, &window,
                                                                   [&](const ZKNotification &) { heard << "focus"; });
    HubRecorder rec(&window);
    activate(&window);
    // The pane gives its browser the focus when it first appears.
    QWidget *responder = document.doc->browser()->responderView();
    EXPECT_TRUE(QTest::qWaitFor([&] { return responder->hasFocus(); }));
    // The hub turns the focus change into its browser-changed event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec.events.contains(QStringLiteral("0:1")); })) << rec.events.join(' ').toStdString();

    // The first activation may already have put "focus" in the list, which would satisfy the wait
    // at once. The focus is taken away before it is set, because setFocus() on a widget that
    // already has it changes nothing.
    heard.clear();
    responder->clearFocus();
    responder->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.contains("focus"); }));
}

TEST(WindowClasses, ZoomKeysAndTheKeyFilter)
{
    ZKUserWindow window;
    RecordingDocument doc({"zoomIn:", "zoomOut:"});
    DocumentScope scope(&window, &doc);
    auto *field = new KeyRecorder;
    window.setCentralWidget(field);
    activate(&window);
    field->setFocus();

    // Zooming in answers to Equal and, with Shift, to Plus; zooming out answers to Minus and, with
    // Shift, to Underscore. The last two rows show that neither the key without Control nor
    // Control with another key is enough.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *action;   // nullptr: nothing is sent
    } cases[] = {
        {Qt::Key_Equal, Qt::ControlModifier, "zoomIn:"},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "zoomIn:"},
        {Qt::Key_Underscore, Qt::ControlModifier | Qt::ShiftModifier, "zoomOut:"},
        {Qt::Key_Minus, Qt::ControlModifier, "zoomOut:"},
        {Qt::Key_Equal, Qt::NoModifier, nullptr},
        {Qt::Key_A, Qt::ControlModifier, nullptr},
    };
    for (const auto &c : cases) {
        doc.performed.clear();
        field->keys.clear();
        // The click goes to the window's handle and not to the field, so it takes the path of a
        // real key: through the window, which may send an action, and then to the focused widget.
        QTest::keyClick(window.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(doc.performed, c.action ? QStringList{QString::fromLatin1(c.action)} : QStringList()) << int(c.key);
        // The key goes on to the focused widget in every case.
        EXPECT_EQ(field->keys, QList<int>{c.key}) << int(c.key);
    }

    // A window that is not key sends nothing.
    ZKUserWindow other;
    // The key below still goes to the first window's handle, and its document is still set. What
    // has changed is that another window is key, so this alone has to hold the zoom action back.
    activate(&other);
    doc.performed.clear();
    QTest::keyClick(window.windowHandle(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(doc.performed.isEmpty());

    // The controller's key filter sees keys before the focused widget and may take them.
    struct Filter : ZKWindowKeyFilter {
        // Keeps each key the filter is offered, whether it takes the key or lets it pass. Tab is
        // answered with true and stops here, B with false and travels on, so the filter sees both
        // and the field sees B alone.
        QList<int> seen;
        bool keyFilter_handleKeyEvent(QKeyEvent *e) override { seen << e->key(); return e->key() == Qt::Key_Tab; }
    } filter;
    window.setKeyFilter(&filter);
    activate(&window);
    field->setFocus();
    // The last row of the table left Key_A in the field's list, and it would spoil the comparison
    // with B at the end.
    field->keys.clear();
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    QTest::keyClick(window.windowHandle(), Qt::Key_B);
    // The filter is a local declared after the window and is destroyed before it. Taking it out
    // here leaves the window no pointer to an object that is gone.
    window.setKeyFilter(nullptr);
    EXPECT_EQ(filter.seen, (QList<int>{Qt::Key_Tab, Qt::Key_B}));
    EXPECT_EQ(field->keys, QList<int>{Qt::Key_B});
}

namespace {
// A child window that asks its parent whether it is key while the parent asks it.
struct AskingChild : ZKUserWindow {
    using ZKUserWindow::ZKUserWindow;
    // Counts the questions put to the child. It is mutable because isKeyWindow() is const.
    mutable int asked = 0;
    bool isKeyWindow() const override
    {
        ++asked;
        // The qualified call runs the base class's own test and does not come back into this
        // override. A child that is itself key answers here, without troubling its parent.
        if (ZKWindow::isKeyWindow())
            return true;
        // The cast requires the parent to be a ZKWindow, as it is in the test below. The call is
        // virtual and re-enters the parent's question while that question is still being answered,
        // which is the loop the parent has to break.
        return static_cast<ZKWindow *>(parentWidget())->isKeyWindow();
    }
};
} // namespace

TEST(WindowClasses, KeyWindowCountsChildWindowsAndGuardsAgainstAskingBack)
{
    ZKUserWindow window;
    ZKUserWindow elsewhere;
    activate(&window);
    EXPECT_TRUE(window.isKeyWindow());

    QDialog dialog(&window);
    activate(&dialog);
    EXPECT_EQ(QApplication::activeWindow(), &dialog);
    EXPECT_TRUE(window.isKeyWindow());

    activate(&elsewhere);
    EXPECT_FALSE(window.isKeyWindow());
    // Once the dialog is hidden, the child made next is the one child window on screen that the
    // parent can ask.
    dialog.hide();

    auto *child = new AskingChild(&window);
    child->show();
    activate(&elsewhere);
    EXPECT_FALSE(window.isKeyWindow());   // no endless recursion: the child's question gets NO
    // Shows that the NO above was reached by way of the child. If the parent had never asked, the
    // check would say nothing about the guard.
    EXPECT_GE(child->asked, 1);
    activate(child);
    EXPECT_TRUE(window.isKeyWindow());     // the guard was cleared after the first test
}

namespace {
// A delegate of one kind only, whose answers are all null. The window still counts as compatible
// with it below, so the kind of the delegate decides and not what its methods return.
struct CBMOnly : ZKResponder, ZKCBMWindowDelegate {
    ZKBrowserEventHub *CBM_currentBrowserMgr() const override { return nullptr; }
    Browser *CBM_currentBrowser() const override { return nullptr; }
    Browser *CBM_browserWithID(quint16) const override { return nullptr; }
};
} // namespace

TEST(WindowClasses, CompatibilityAnswersAreDecidedAtTheFirstQuestion)
{
    // Two windows are needed because each keeps its first answer for good: one is asked while it
    // has no delegate, the other while it has the delegate of one kind.
    ZKUserWindow early, asked;
    CBMOnly cbm;
    OpenDocument document;   // the document serves both
    QOBrowserWindow &browserWindow = *document.window;

    // Asked before it has a delegate: NO, and it stays NO.
    EXPECT_FALSE(early.isCurrentBrowserMgrCompatible());
    {
        DocumentScope scope(&early, &cbm);
        EXPECT_FALSE(early.isCurrentBrowserMgrCompatible());
    }

    {
        DocumentScope scope(&asked, &cbm);
        EXPECT_TRUE(asked.isCurrentBrowserMgrCompatible());
        EXPECT_FALSE(asked.isBrowserStateMgrCompatible());
    }
    // A delegate of another kind later changes nothing.
    DocumentScope scope(&asked, document.doc.data());
    // The document now set would earn YES to both questions, as the browser window below shows.
    // The second one still gets NO, so the answer given under the earlier delegate is the one in
    // use.
    EXPECT_TRUE(asked.isCurrentBrowserMgrCompatible());
    EXPECT_FALSE(asked.isBrowserStateMgrCompatible());

    EXPECT_TRUE(browserWindow.isCurrentBrowserMgrCompatible());
    EXPECT_TRUE(browserWindow.isBrowserStateMgrCompatible());
}

TEST(WindowClasses, SwipesAndTheMouseBackAndForwardButtons)
{
    QOBrowserWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    RecordingDocument doc({"goBackPath:", "goForwardPath:"});
    DocumentScope scope(&window, &doc);
    window.setCentralWidget(new QWidget);
    window.resize(300, 200);
    activate(&window);
    const QPointF at(100, 100);

    // Each row sends one input and names the actions it must cause. A swipe carries its angle as
    // the gesture's value: 180 goes back, 0 goes forward and 90, which has no sideways part, does
    // nothing. The lambdas refer to the locals above and run inside this test only.
    const struct {
        const char *name;
        std::function<void()> send;
        QStringList expected;
    } cases[] = {
        {"swipe with delta +1 (angle 180)", [&] {
             QNativeGestureEvent e(Qt::SwipeNativeGesture, QPointingDevice::primaryPointingDevice(), 3, at, at,
                                   window.mapToGlobal(at), 180.0, QPointF());
             QCoreApplication::sendEvent(window.windowHandle(), &e);
         }, {"goBackPath:"}},
        {"swipe with delta -1 (angle 0)", [&] {
             QNativeGestureEvent e(Qt::SwipeNativeGesture, QPointingDevice::primaryPointingDevice(), 3, at, at,
                                   window.mapToGlobal(at), 0.0, QPointF());
             QCoreApplication::sendEvent(window.windowHandle(), &e);
         }, {"goForwardPath:"}},
        {"vertical swipe", [&] {
             QNativeGestureEvent e(Qt::SwipeNativeGesture, QPointingDevice::primaryPointingDevice(), 3, at, at,
                                   window.mapToGlobal(at), 90.0, QPointF());
             QCoreApplication::sendEvent(window.windowHandle(), &e);
         }, {}},
        {"delta 0", [&] { window.swipeWithDeltaX(0); }, {}},
        {"back button", [&] { QTest::mouseClick(window.windowHandle(), Qt::BackButton, {}, at.toPoint()); }, {"goBackPath:"}},
        {"forward button", [&] { QTest::mouseClick(window.windowHandle(), Qt::ForwardButton, {}, at.toPoint()); }, {"goForwardPath:"}},
        {"left button", [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at.toPoint()); }, {}},
    };
    for (const auto &c : cases) {
        doc.performed.clear();
        c.send();
        EXPECT_EQ(doc.performed, c.expected) << c.name;
    }
}

namespace {
struct ToolbarDocument : ZKResponder, ZKUserWindowDelegate {
    // One entry for each report to the delegate: true when the toolbar was hidden, false when it
    // was shown.
    QList<bool> reports;
    void window_toolbarWasHidden(QWidget *, bool hidden) override { reports << hidden; }
};
} // namespace

TEST(WindowClasses, ToolbarTogglesAndVisibilityAreReported)
{
    QOBrowserWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    ToolbarDocument doc;
    DocumentScope scope(&window, &doc);
    QToolBar *bar = window.addToolBar(QStringLiteral("Main"));
    bar->addAction(QStringLiteral("Button"));
    int posted = 0;
    auto obs = ZKNotificationCenter::defaultCenter().addObserver(kZKToolBarStateChanged, static_cast<QWidget *>(&window),
                                                                 [&](const ZKNotification &) { ++posted; });
    activate(&window);
    // The bar becomes visible together with its window. That must not count as a change, or each
    // new window would announce one.
    EXPECT_EQ(posted, 0) << "showing the window is no toolbar change";

    window.toggleToolbarShown();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(doc.reports, QList<bool>{true});
    EXPECT_EQ(posted, 1);

    bar->show();   // not the user's toggle: reported as a state change only
    EXPECT_EQ(doc.reports, QList<bool>{true});
    EXPECT_EQ(posted, 2);

    window.toggleToolbarShown();
    // The bar was shown directly a moment ago, so this toggle hides it and reports true a second
    // time. The toggle goes by whether the bar is visible now, not by what the last toggle did.
    EXPECT_EQ(doc.reports, (QList<bool>{true, true}));
    window.toggleToolbarShown();
    EXPECT_EQ(doc.reports, (QList<bool>{true, true, false}));
    // Four changes make four notifications: hidden by a toggle, shown directly, hidden and shown
    // by toggles. The delegate heard of three, since the direct show is not reported to it.
    EXPECT_EQ(posted, 4);
}

TEST(WindowClasses, ViewControllerWithIdentifierSearchesDepthFirstThroughSplits)
{
    QOBrowserWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    auto *root = new QWidget;
    window.setCentralWidget(root);
    // Names an object and hands it back as a plain QObject, so that making and naming fit in one
    // expression. A caller that needs the splitter itself has to cast it back.
    auto named = [](QObject *o, const char *name) { o->setObjectName(QString::fromLatin1(name)); return o; };

    // root: [pane "a" holding "x"], [split: [split: "x" (deep)], "y"], "x" (shallow, later)
    auto *pane = named(new QWidget(root), "a");
    named(new QObject(pane), "x");                 // inside a pane, not a split: never searched
    auto *outer = static_cast<QSplitter *>(named(new QSplitter(root), "outer"));
    auto *inner = static_cast<QSplitter *>(named(new QSplitter(outer), "inner"));
    QObject *deep = named(new QWidget(inner), "x");
    named(new QWidget(outer), "y");
    named(new QWidget(root), "x");

    // Three objects are called "x". The search passes the pane without entering it, then goes down
    // through outer and inner to the deep one. Searching level by level would have met the shallow
    // one first, and searching inside panes the first one.
    EXPECT_EQ(window.viewControllerWithIdentifier(QStringLiteral("x")), deep);
    EXPECT_EQ(window.viewControllerWithIdentifier(QStringLiteral("a")), pane);
    EXPECT_EQ(window.viewControllerWithIdentifier(QStringLiteral("inner")), inner);
    EXPECT_EQ(window.viewControllerWithIdentifier(QStringLiteral("none")), nullptr);

    // The document may name another root.
    QObject controllers;
    QObject *only = named(new QObject(&controllers), "x");
    // The new root replaces the central widget for the search, so the three earlier objects named
    // "x" are out of reach. Neither the root nor the object found is a widget: names and children
    // are all the search needs here.
    window.setContentViewController(&controllers);
    EXPECT_EQ(window.viewControllerWithIdentifier(QStringLiteral("x")), only);
}

TEST(WindowClasses, ThemePaintsTheToolbarsOnlyWithoutSystemColours)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.registerDefaults({{QStringLiteral("QOUseSystemColors"), true}});
    QColor colour = Qt::red;
    // The provider reads the colour by reference each time it is called, so a later change of the
    // variable shows in the next gradient. For the same reason it has to be removed before this
    // test returns.
    ZKUserWindow::setWindowHeaderGradientProvider([&] {
        QLinearGradient g(0, 0, 0, 1);
        g.setColorAt(0, colour);
        g.setColorAt(1, colour);
        return QGradient(g);
    });
    QOBrowserWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QToolBar *bar = window.addToolBar(QStringLiteral("Main"));
    window.setCentralWidget(new QWidget);
    window.resize(300, 200);
    activate(&window);
    // Draws the bar and reads one pixel, three from the right edge at half the height. Both ends
    // of the gradient have the same colour, so the exact spot does not affect the result.
    auto middleOfBar = [&] { return bar->grab().toImage().pixelColor(bar->width() - 3, bar->height() / 2).rgb(); };

    const struct {
        QVariant systemColors, customGradient;
        bool installed;
    } cases[] = {
        {QVariant(), QVariant(), false},            // factory: system colours
        {true, true, false},                         // system colours win over the gradient
        {false, true, true},
        {false, false, false},
        {false, QStringLiteral("junk"), false},      // a junk value reads as NO here
    };
    for (const auto &c : cases) {
        defaults.setObject(QStringLiteral("QOUseSystemColors"), c.systemColors);
        defaults.setObject(QStringLiteral("useCustomWindowGradient"), c.customGradient);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isThemeInstalled() == c.installed; }))
            << c.systemColors.toString().toStdString() << "/" << c.customGradient.toString().toStdString();
        EXPECT_EQ(window.isThemeInstalled_Imp(), c.installed);
        // The pixel is checked as well as the flag: the bar must be red exactly when the theme
        // counts as installed.
        EXPECT_EQ(middleOfBar() == QColor(Qt::red).rgb(), c.installed);
    }

    // The colour store changing repaints with its new gradient.
    defaults.setObject(QStringLiteral("QOUseSystemColors"), false);
    defaults.setObject(QStringLiteral("useCustomWindowGradient"), true);
    ASSERT_TRUE(window.isThemeInstalled());
    // Changing the variable repaints nothing by itself; the notification below does. The pixel is
    // read straight afterwards without a wait, so the window must have taken up the new gradient
    // by the time post() returns.
    colour = Qt::blue;
    ZKNotificationCenter::defaultCenter().post(kQOColorStoreUpdated);
    EXPECT_EQ(middleOfBar(), QColor(Qt::blue).rgb());

    // The defaults and the provider are shared by the whole process. Left in place, they would
    // decide how the windows of later tests are painted, and the provider would refer to a local
    // that is gone.
    defaults.removeObjectForKey(QStringLiteral("QOUseSystemColors"));
    defaults.removeObjectForKey(QStringLiteral("useCustomWindowGradient"));
    ZKUserWindow::setWindowHeaderGradientProvider({});
}
