// The shown folder as the whole program follows it: another folder picked in the same column of
// the column view, and a folder renamed by another program. Each case on a screen, bus and home of
// its own; the window's folder is read on the bus, its title from the X server.

#include "SandboxSession.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace e2e;

class FollowingTheFolder : public SandboxSession {
protected:
    // The title of the program's front window.
    QString title()
    {
        const QList<qulonglong> windows = s.programWindows();
        return windows.isEmpty() ? QString() : s.windowName(windows.first());
    }
};

TEST_F(FollowingTheFolder, ClicksOnTwoFoldersOfTheSameColumn)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+3")));
    ASSERT_TRUE(waitFor([&] { return s.currentView() == QStringLiteral("column view"); })) << s.report();
    // Down the first column, a little right of the pane's left edge: alpha, then beta below it.
    const double across = double(kPaneLeft + 60) / s.bounds().width();
    ASSERT_FALSE(s.itemPoint(alpha, across).isNull()) << s.report();
    ASSERT_TRUE(s.waitForTarget(alpha));
    ASSERT_FALSE(s.itemPoint(beta, across).isNull()) << s.report();
    EXPECT_TRUE(s.waitForTarget(beta)) << s.report();
    EXPECT_TRUE(waitFor([&] { return title() == QStringLiteral("beta"); })) << title().toStdString();
    ASSERT_TRUE(s.alive());
}

TEST_F(FollowingTheFolder, RenamedByAnotherProgram)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(showFolder(alpha));
    const QString renamed = s.path(QStringLiteral("sandbox/renamed"));
    ASSERT_TRUE(QFile::rename(alpha, renamed));
    EXPECT_TRUE(s.waitForTarget(renamed)) << s.report();
    EXPECT_TRUE(waitFor([&] { return title() == QStringLiteral("renamed"); })) << title().toStdString();
    ASSERT_TRUE(s.alive());
}
