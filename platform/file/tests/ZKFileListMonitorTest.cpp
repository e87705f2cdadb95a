// The list monitor: which folders it watches for which items (worked out on any thread), and a
// real change of a listed item reaching its delegate.

#include "TestDir.h"
#include "ZKFileListMonitor.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Order and repeats are kept, so the number of descriptors equals the number of paths, which the
// layout test relies on when it compares the sizes.
ZKFileDescList descs(const QList<QByteArray> &paths)
{
    ZKFileDescList out;
    for (const QByteArray &p : paths)
        out << ZKFileDesc::descNoResolve(p);
    return out;
}

// Counts calls and ignores which monitor made them. One append may be reported more than once, so
// the test asks for more than zero and not for exactly one.
struct Counter : ZKFileListMonitorDelegate {
    int updates = 0;
    void fileListMonitor_updated(ZKFileListMonitor *) override { ++updates; }
};
} // namespace

TEST(ZKFileListMonitor, ItemsAreGroupedByTheFolderThatHoldsThem)
{
    using Folders = QHash<QByteArray, QSet<QByteArray>>;
    // Each row maps a watched folder to the items watched through it. An item is filed under its
    // parent even when it is a folder itself: "/t/a" goes under "/t", while "/t/a/y" goes under
    // "/t/a". The root has no parent and is filed under itself.
    const struct {
        const char *what;
        QList<QByteArray> paths;
        Folders expected;
    } cases[] = {
        {"one folder", {"/t/a/x", "/t/a/y"}, {{"/t/a", {"/t/a/x", "/t/a/y"}}}},
        {"two folders interleaved", {"/t/a/x", "/t/b/y", "/t/a/z"}, {{"/t/a", {"/t/a/x", "/t/a/z"}}, {"/t/b", {"/t/b/y"}}}},
        {"a folder then an item inside it", {"/t/a", "/t/a/y"}, {{"/t", {"/t/a"}}, {"/t/a", {"/t/a/y"}}}},
        {"an item deeper than the one before", {"/t/a/x", "/t/a/x/deep"}, {{"/t/a", {"/t/a/x"}}, {"/t/a/x", {"/t/a/x/deep"}}}},
        {"a name that starts like the folder", {"/t/a/x", "/t/ab/y"}, {{"/t/a", {"/t/a/x"}}, {"/t/ab", {"/t/ab/y"}}}},
        {"the root and an item in it", {"/", "/etc"}, {{"/", {"/", "/etc"}}}},
        {"nothing", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ZKFileListMonitor::LayoutPtr layout = ZKFileListMonitor::layout(descs(c.paths));
        EXPECT_EQ(layout->itemsOfFolder(), c.expected);
        // A set hides repeats, so this line alone would accept "/t/a" listed twice in the
        // interleaved case; the size check below rules that out.
        EXPECT_EQ(QSet<QByteArray>(layout->folders.begin(), layout->folders.end()), QSet<QByteArray>(c.expected.keyBegin(), c.expected.keyEnd()));
        EXPECT_EQ(layout->folders.size(), c.expected.size());   // each folder once
        EXPECT_EQ(layout->descs.size(), c.paths.size());
    }
}

TEST(ZKFileListMonitor, AListedItemChangedOnDiskReachesTheDelegate)
{
    TestDir d;
    const QString listed = d.file(QStringLiteral("listed.txt"), "1");
    Counter counter;
    // The counter is declared before the monitor, so it is destroyed after it and the delegate
    // pointer stays valid for the monitor's whole life.
    auto monitor = ZKFileListMonitor::monitor(ZKFileListMonitor::layout(descs({QFile::encodeName(listed)})), &counter);
    EXPECT_EQ(monitor->watchCount(), 1);
    QFile f(listed);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("more");
    f.close();
    // Waiting this way keeps the event loop running, so a queued report can be delivered; it
    // returns at the first update and gives up after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.updates > 0; }, 10000));
}
