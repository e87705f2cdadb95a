// Every way a pane gets a new browser in the real program: none may take the program down. A tab's
// browser used to be asked for again while it was being made (its status bar following its view
// options), which made browsers without end until the stack ran out (signal 11).

#include "SandboxSession.h"

using namespace e2e;

class NewBrowsers : public SandboxSession {
protected:
    // Waits until the front window's left pane lists `count` built tabs, or the program ended.
    ::testing::AssertionResult waitForTabs(int count)
    {
        QStringList tabs;
        if (waitFor([&] {
                if (!s.running())
                    return true;
                tabs = s.leftTargets();
                return tabs.size() == count;
            }) && s.running())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "tabs: " << tabs.join(QLatin1Char(',')).toStdString() << "; " << s.report();
    }
};

TEST_F(NewBrowsers, ViewTwoPanes)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleTwoPanesFromTheMenu());
    EXPECT_TRUE(s.alive());
    EXPECT_EQ(s.rightTargets(), QStringList{s.home()});
}

TEST_F(NewBrowsers, TheToolbarsTwoPaneButton)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.click(toolbarPoint(kTwoPaneButton)));
    ASSERT_TRUE(waitForTwoPanes());
    EXPECT_TRUE(s.alive());
    EXPECT_EQ(s.rightTargets(), QStringList{s.home()});
}

TEST_F(NewBrowsers, ClickingATabRestoredAtLaunch)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(waitForTabs(2));
    ASSERT_TRUE(showFolder(alpha));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.programWindows().size() >= 2; })) << "no question; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(s.waitForExit()) << s.report();
    ASSERT_EQ(s.exitStatus(), 0) << s.exitDescription().toStdString();

    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.waitForTarget(alpha));
    // A click on the other tab shows it.
    ASSERT_TRUE(clickFirstTab(sandbox));
    ASSERT_TRUE(waitForTabs(2));
    EXPECT_TRUE(s.alive());
}

TEST_F(NewBrowsers, MiddleClickOnAFolderOpensItInANewTab)
{
    ASSERT_TRUE(launchOnSandbox());
    // The middle button acts on the folder's name or icon.
    const QPoint row = s.itemPoint(alpha, 0.3);
    ASSERT_FALSE(row.isNull()) << s.report();
    ASSERT_TRUE(s.click(row, 2));
    ASSERT_TRUE(waitForTabs(2));
    EXPECT_TRUE(s.leftTargets().contains(alpha));
    EXPECT_TRUE(s.alive());
}

TEST_F(NewBrowsers, ATabSetOpenedInPlaceOfThePanesTabs)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(waitForTabs(2));
    // File > New Tab > Save Tabs as Tab Set..., named "pair".
    const int windows = s.programWindows().size();
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+f Down Right Down Return")));
    ASSERT_TRUE(waitFor([&] { return s.programWindows().size() > windows; })) << "no panel asks for the name; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(s.type(QStringLiteral("pair")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return s.programWindows().size() == windows; })) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(waitForTabs(1));
    // The set's item follows Save and Edit in the submenu.
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+f Down Right Down Down Down Return")));
    ASSERT_TRUE(waitForTabs(2));
    EXPECT_TRUE(s.alive());
}

TEST_F(NewBrowsers, CombineWindows)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+n")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.browserWindows().size() == 2; })) << s.report();
    ASSERT_TRUE(s.alive());
    // Window > Combine Windows: the third enabled item.
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+w Down Down Return")));
    EXPECT_TRUE(waitFor([&] { return !s.running() || s.browserWindows().size() == 1; })) << s.report();
    ASSERT_TRUE(s.alive());
    EXPECT_EQ(s.leftTargets().size() + (s.rightTargets() != s.leftTargets() ? s.rightTargets().size() : 0), 2);
}

// File > Show in New Window on a selected folder opens a window on that folder; the window opened
// after it with File > New Window lists the default folder, not the earlier one's.
TEST_F(NewBrowsers, AWindowOpenedForAFolderAndThenAPlainOne)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(alpha));
    const QDBusMessage shown = s.call(kAppPath, kTestInterface, QStringLiteral("Perform"), {QStringLiteral("openInNewWindowAction:"), 0});
    ASSERT_EQ(shown.type(), QDBusMessage::ReplyMessage) << shown.errorMessage().toStdString();
    ASSERT_TRUE(shown.arguments().value(0).toBool()) << "File > Show in New Window was refused";
    const auto frontShows = [&](int windows, const QString &folder) {
        return waitFor([&] {
            const QStringList list = s.browserWindows();
            return !s.running() || (list.size() == windows && s.target(list.value(0)) == folder);
        });
    };
    EXPECT_TRUE(frontShows(2, alpha)) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+n")));
    EXPECT_TRUE(frontShows(3, s.home())) << s.report();
    EXPECT_TRUE(s.alive());
}
