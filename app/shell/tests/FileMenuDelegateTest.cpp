// The File menu's closing items: Ctrl+W moves between Close Tab and Close as the front window has
// several tabs or not, brought up to date when the menu opens, another window becomes active or a
// tab bar changes; Quick Look is added once.

#include "ZKFileMenuDelegate.h"
#include "ZKMainMenu.h"
#include "ZKMenuExtensions.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window whose document answers the tab count (a negative count: it does not answer).
struct TabWindow {
    QMainWindow widget;
    ZKResponder document;
    qsizetype tabs = 1;
    QStringList performed;
    explicit TabWindow(qsizetype tabs, bool answers = true) : tabs(tabs)
    {
        if (answers)
            document.registerAction(QString::fromLatin1(ZKCloseTabQuery::kAction), [this](QObject *sender) {
                if (auto *query = dynamic_cast<ZKCloseTabQuery *>(sender))
                    query->setNumTabs(this->tabs);
            });
        for (const char *action : {"performClose:", "closeAllAction:", "closeTab:", "closeOtherTabs:", "quickLookAction:"})
            document.registerAction(QString::fromLatin1(action), [this, action](QObject *) { performed << QString::fromLatin1(action); });
        ZKResponderChain::setWindowDocument(&widget, &document);
        widget.resize(300, 200);
    }
    ~TabWindow() { ZKResponderChain::setWindowDocument(&widget, nullptr); }
    void activate()
    {
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
};

struct Layout {
    QKeySequence close, closeAll, closeTab, closeOther;
};

Layout layoutOf(const ZKFileMenuDelegate &d)
{
    return {ZKMenuExtensions::keyEquivalent(d.closeMenuItem()), ZKMenuExtensions::keyEquivalent(d.closeAllMenuItem()),
            ZKMenuExtensions::keyEquivalent(d.closeTabMenuItem()), ZKMenuExtensions::keyEquivalent(d.closeOtherTabsMenuItem())};
}

const Layout kTabs{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_W),
                   QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W)};
const Layout kNormal{QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W), {}, {}};

void expectLayout(const ZKFileMenuDelegate &d, const Layout &expected, const char *when)
{
    const Layout got = layoutOf(d);
    EXPECT_EQ(got.close, expected.close) << when;
    EXPECT_EQ(got.closeAll, expected.closeAll) << when;
    EXPECT_EQ(got.closeTab, expected.closeTab) << when;
    EXPECT_EQ(got.closeOther, expected.closeOther) << when;
    EXPECT_TRUE(ZKMenuExtensions::isAlternate(d.closeAllMenuItem())) << when;
    EXPECT_TRUE(ZKMenuExtensions::isAlternate(d.closeOtherTabsMenuItem())) << when;
}

} // namespace

TEST(FileMenuDelegate, CtrlWFollowsTheFrontWindowsTabCount)
{
    ZKMainMenu menu(ZKMainMenu::standardItems());
    TabWindow three(3), one(1), other(-1, false);
    for (TabWindow *w : {&three, &one, &other})
        menu.installInto(w->widget.menuBar());
    ZKFileMenuDelegate delegate(menu);
    ASSERT_NE(delegate.fileMenu(), nullptr);
    QMenu *file = delegate.fileMenu();

    // Each alternate stands right after its partner.
    const QList<QAction *> items = file->actions();
    EXPECT_EQ(items.indexOf(delegate.closeAllMenuItem()), items.indexOf(delegate.closeMenuItem()) + 1);
    EXPECT_EQ(items.indexOf(delegate.closeOtherTabsMenuItem()), items.indexOf(delegate.closeTabMenuItem()) + 1);

    // Activating another window applies its layout without opening the menu.
    three.activate();
    expectLayout(delegate, kTabs, "three tabs in front");
    one.activate();
    expectLayout(delegate, kNormal, "one tab in front");
    other.activate();
    expectLayout(delegate, kNormal, "no browser window in front");

    // A tab bar change in the front window: the tabs went from one to two and back.
    one.activate();
    one.tabs = 2;
    ZKNotificationCenter::defaultCenter().post(QStringLiteral("ZKTabBarModifiedNotification"));
    expectLayout(delegate, kTabs, "a second tab opened");
    one.tabs = 1;
    Q_EMIT file->aboutToShow();
    expectLayout(delegate, kNormal, "closed down to one tab");
    Q_EMIT file->aboutToShow();
    expectLayout(delegate, kNormal, "the same update twice");
    Q_EMIT file->aboutToHide();

    // Holding Alt in the open menu shows the alternates in place of their partners.
    one.tabs = 3;
    Q_EMIT file->aboutToShow();
    ZKMenuExtensions::applyModifiers(file, Qt::AltModifier);
    EXPECT_FALSE(delegate.closeMenuItem()->isVisible());
    EXPECT_TRUE(delegate.closeAllMenuItem()->isVisible());
    EXPECT_FALSE(delegate.closeTabMenuItem()->isVisible());
    EXPECT_TRUE(delegate.closeOtherTabsMenuItem()->isVisible());
    Q_EMIT file->aboutToHide();
    EXPECT_TRUE(delegate.closeMenuItem()->isVisible());
    EXPECT_FALSE(delegate.closeAllMenuItem()->isVisible());

    // The keystrokes reach the items of the layout, the alternates' too.
    const struct {
        QKeyCombination key;
        const char *action;
    } keys[] = {
        {Qt::CTRL | Qt::Key_W, "closeTab:"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_W, "performClose:"},
        {Qt::CTRL | Qt::ALT | Qt::Key_W, "closeOtherTabs:"},
        {Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_W, "closeAllAction:"},
        {Qt::CTRL | Qt::Key_Y, "quickLookAction:"},
    };
    for (const auto &k : keys) {
        one.performed.clear();
        QTest::keyClick(&one.widget, k.key.key(), k.key.keyboardModifiers());
        EXPECT_EQ(one.performed, QStringList{QString::fromLatin1(k.action)}) << k.action;
    }
}

TEST(FileMenuDelegate, QuickLookGoesOnceAfterTheSummaryInfoItem)
{
    QList<ZKMainMenu::Item> items = ZKMainMenu::standardItems();
    items.removeIf([](const ZKMainMenu::Item &i) { return i.action == QLatin1String("showGetSummaryInfoPanelAction:"); });
    ZKMainMenu plain(items);
    ZKFileMenuDelegate atTop(plain);
    EXPECT_EQ(atTop.fileMenu()->actions().first(), atTop.quickLookMenuItem());

    items.append({QObject::tr("&File"), QStringLiteral("Get Summary Info"), QStringLiteral("showGetSummaryInfoPanelAction:"), 0, {}});
    items.append({QObject::tr("&File"), QStringLiteral("After"), QStringLiteral("after:"), 0, {}});
    ZKMainMenu withSummary(items);
    ZKFileMenuDelegate delegate(withSummary);
    const QList<QAction *> file = delegate.fileMenu()->actions();
    const qsizetype summary = file.indexOf(withSummary.itemWithAction(QStringLiteral("showGetSummaryInfoPanelAction:")));
    ASSERT_GE(summary, 0);
    EXPECT_EQ(file.value(summary + 1), delegate.quickLookMenuItem());
    EXPECT_EQ(ZKMenuExtensions::keyEquivalent(delegate.quickLookMenuItem()), QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(std::count_if(file.cbegin(), file.cend(), [](QAction *a) { return a->text().startsWith(QLatin1String("Quick Look")); }), 1);

    // A menu without a Close item leaves the delegate inert.
    ZKMainMenu bare({{QStringLiteral("Go"), QStringLiteral("Up"), QStringLiteral("openParent:"), 0, {}}});
    ZKFileMenuDelegate inert(bare);
    EXPECT_EQ(inert.fileMenu(), nullptr);
}

TEST(FileMenuDelegate, CtrlWFollowsThePaneTheFocusMovesTo)
{
    // Two panes in one window: the document answers the tab count of the pane holding the focus.
    ZKMainMenu menu(ZKMainMenu::standardItems());
    TabWindow window(3);
    auto *panes = new QWidget;
    auto *left = new QLineEdit(panes);
    auto *right = new QLineEdit(panes);
    right->move(0, 40);
    window.widget.setCentralWidget(panes);
    window.document.registerAction(QString::fromLatin1(ZKCloseTabQuery::kAction), [&](QObject *sender) {
        if (auto *query = dynamic_cast<ZKCloseTabQuery *>(sender))
            query->setNumTabs(right->hasFocus() ? 1 : 3);
    });
    menu.installInto(window.widget.menuBar());
    ZKFileMenuDelegate delegate(menu);
    window.activate();
    left->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->hasFocus(); }));
    QCoreApplication::processEvents();
    expectLayout(delegate, kTabs, "left pane, three tabs");

    // The focus moves to the one-tab pane without the menu opening: Ctrl+W closes the window.
    right->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->hasFocus(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return layoutOf(delegate).close == kNormal.close; }));
    expectLayout(delegate, kNormal, "right pane, one tab");
    left->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return layoutOf(delegate).closeTab == kTabs.closeTab; }));
}
