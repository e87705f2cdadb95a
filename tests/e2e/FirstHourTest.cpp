// A user's first steps in the real program: folders, tabs, panes, views and files, each case on a
// screen, bus and home of its own.

#include "E2ESession.h"

#include <gtest/gtest.h>

using namespace e2e;

// A session showing a small sandbox folder: two folders and a text file.
class FirstHour : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.ready()) << s.error().toStdString();
        sandbox = s.dir(QStringLiteral("sandbox"));
        s.dir(QStringLiteral("sandbox/alpha/inner"));
        s.dir(QStringLiteral("sandbox/beta"));
        s.file(QStringLiteral("sandbox/a.txt"), "alpha text\n");
    }
    E2ESession s;
    QString sandbox;
};

TEST_F(FirstHour, NewTabOpensASecondTabAndTheWindowLives)
{
    ASSERT_TRUE(s.launch({sandbox}));
    ASSERT_TRUE(s.waitForTarget(sandbox));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+t")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.leftTargets().size() == 2; })) << s.report();
    ASSERT_TRUE(s.alive());
    EXPECT_EQ(s.leftTargets().size(), 2);
}
