// The synchronisation task bundle: its final message, and requests it refuses untouched.
#include "TaskBundleRun.h"
#include "TestDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A missing key or a value that is no list gives an empty result here, so a wrong output fails the
// comparison rather than crashing the test.
QStringList paths(const QVariant &v)
{
    QStringList out;
    for (const QVariant &u : v.toList())
        out << u.toUrl().toLocalFile();
    return out;
}

// Hidden names are included so that a leftover temporary would show, and links are listed but not
// entered. The iterator promises no order, hence the sort. Only paths are compared, not contents.
QStringList tree(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

} // namespace

TEST(Matchpane, SynchronisesAndEndsWithTheDoneKeysAndTheFoldersToRefresh)
{
    TestDir t;
    t.file("L/a.txt", "a v2");
    t.file("L/skip.txt", "left alone");
    t.file("R/a.txt", "a v1");
    t.file("R/old.txt", "old");
    TaskBundleRun r;
    // Sources and destinations pair up by position, so a.txt and skip.txt both name R as their
    // target. skip.txt is also listed under "key_refreshURLs", and the checks below expect it not
    // to be copied; old.txt, under "key_destNames", is to be deleted.
    r.start(QStringLiteral("Matchpane"), {{"key_fileURLs", urls({t.abs("L/a.txt"), t.abs("L/skip.txt")})},
                                          {"key_destURLs", urls({t.abs("R"), t.abs("R")})},
                                          {"key_destNames", urls({t.abs("R/old.txt")})},
                                          {"key_refreshURLs", urls({t.abs("L/skip.txt")})}});
    ASSERT_TRUE(r.finish());
    // last() may not be called on an empty list, so this has to end the test first.
    ASSERT_FALSE(r.outputs.isEmpty());
    const QVariantMap last = r.outputs.last();
    EXPECT_EQ(last.value("ZKFOPluginMessage").toInt(), 1);
    EXPECT_TRUE(last.value(kZKPluginKey_done).toBool());
    EXPECT_TRUE(last.value(kZKPluginKey_performedWork).toBool());
    EXPECT_FALSE(last.value(kZKPluginKey_stoppedByUser).toBool());
    EXPECT_FALSE(last.contains(kZKPluginKey_error)) << last.value(kZKPluginKey_error).toString().toStdString();
    // the folder copied into first, then the folder above it
    EXPECT_EQ(paths(last.value(kZKPluginKey_refreshURLs)), (QStringList{t.abs("R"), t.path()}));
    EXPECT_EQ(paths(last.value("ZKFOPluginNewURLs")), QStringList{t.abs("R/a.txt")});
    EXPECT_EQ(t.read("R/a.txt"), "a v2");
    EXPECT_FALSE(t.exists("R/skip.txt"));
    EXPECT_FALSE(t.exists("R/old.txt"));
}

TEST(Matchpane, ARequestItCannotReadChangesNothing)
{
    TestDir t;
    t.file("L/dir/a.txt", "a");
    t.file("R/old.txt", "old");
    const QVariantList dir = urls({t.abs("L/dir")});
    // The last case also carries a deletion that is valid by itself: R/old.txt must survive, so
    // the refusal has to come before the deletion.
    struct Case {
        const char *what;
        QVariantMap parameters;
    } cases[] = {
        {"sources that are not a list", {{"key_fileURLs", t.abs("L/dir")}, {"key_destURLs", urls({t.abs("R")})}}},
        {"a source that is not a file URL", {{"key_fileURLs", QVariantList{QUrl("https://example.org/x")}}, {"key_destURLs", urls({t.abs("R")})}}},
        {"no destination", {{"key_fileURLs", dir}}},
        {"a deletion that is a number", {{"key_destNames", QVariantList{42}}}},
        {"a destination inside its source", {{"key_fileURLs", dir}, {"key_destURLs", urls({t.abs("L/dir")})},
                                            {"key_destNames", urls({t.abs("R/old.txt")})}}},
    };
    // Taken once for the whole loop: each case is held against the untouched tree, not against
    // what the case before it left.
    const QStringList before = tree(t.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TaskBundleRun r;
        r.start(QStringLiteral("Matchpane"), c.parameters);
        ASSERT_TRUE(r.finish());
        EXPECT_FALSE(r.joined(kZKPluginKey_error).isEmpty());
        // Without outputs the index is -1, for which value() returns an empty map, and a missing
        // key reads as false.
        EXPECT_FALSE(r.outputs.value(r.outputs.size() - 1).value(kZKPluginKey_performedWork).toBool());
        EXPECT_EQ(tree(t.path()), before);
    }
}
