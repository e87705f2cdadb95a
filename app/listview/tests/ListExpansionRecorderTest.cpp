#include "ListExpansionRecorder.h"

#include "TestDir.h"

#include <QObject>
#include <gtest/gtest.h>

// A batch is written early when a folder about to be listed again is the one it records expansions
// in or holds it; folders beside it, below it or merely sharing the start of its name are left alone.
TEST(ListExpansionRecorder, TouchesTheFolderOfItsExpansionsAndTheFoldersAboveIt)
{
    TestDir d;
    d.dir("x/a");
    d.dir("x/ab/c/d");
    d.dir("y");
    QObject context;
    ListExpansionRecorder recorder(&context, 1);
    const auto desc = [&](const char *rel) { return ZKFileDesc::descNoResolve(d.abs(QString::fromLatin1(rel))); };
    EXPECT_FALSE(recorder.isPending());
    recorder.record(desc("x/ab/c"), desc("x/ab"), true);
    ASSERT_TRUE(recorder.isPending());

    struct Case {
        const char *folder;
        bool touches;
    };
    for (const Case &c : {Case{"x/ab", true}, Case{"x", true}, Case{"", true}, Case{"x/ab/c", false},
                          Case{"x/ab/c/d", false}, Case{"x/a", false}, Case{"y", false}})
        EXPECT_EQ(recorder.touchesFolder(desc(c.folder)), c.touches) << c.folder;
    EXPECT_TRUE(recorder.touchesFolder(nullptr));
    EXPECT_TRUE(recorder.touchesFolder(ZKFileDesc::computer()));

    recorder.saveNow();
    EXPECT_FALSE(recorder.isPending());
    EXPECT_FALSE(recorder.touchesFolder(desc("x/ab")));
}
