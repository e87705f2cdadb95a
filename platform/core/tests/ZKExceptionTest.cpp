/*
 * Checks that a raised ZKException carries its name and reason, and that the test process keeps
 * its home and configuration folders under the test root.
 */
#include "ZKException.h"
#include "TestDir.h"
#include <gtest/gtest.h>
#include <QStandardPaths>

TEST(ZKException, CarriesNameAndReason)
{
    try {
        ZKException::raise(QStringLiteral("must subclass"), QStringLiteral("ZKThing"));
        // Reached only if raise() returns instead of throwing.
        FAIL();
    } catch (const ZKException &e) {
        EXPECT_EQ(e.name(), QStringLiteral("must subclass"));
        EXPECT_EQ(e.reason(), QStringLiteral("ZKThing"));
    }
}

TEST(TestFrame, HomeAndXdgAreInsideTheTestRoot)
{
    EXPECT_TRUE(qEnvironmentVariable("HOME").startsWith(testRoot()));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).startsWith(testRoot()));
    TestDir d;
    d.file("a/b.txt", "x");
    d.link("l", "a/b.txt");
    EXPECT_EQ(d.read("l"), QByteArray("x"));
}
