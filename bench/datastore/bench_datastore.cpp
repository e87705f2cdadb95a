// Loading and saving a data store of 20,000 folder attribute records (the size a long-used
// "directoryAttributes.plist" reaches). Prints medians of several runs; no pass or fail.
//
// Figures: the snapshot a save takes on the main thread as the writer takes it while changes keep
// coming (the writer takes it once the write before has ended; target 1 ms), beside a snapshot
// taken with the previous one still held (which a write no longer does) and with none held; the
// encode-and-write that runs on the writer thread, opening the store (reading and decoding the
// file), and reading every record once.
// The anchors are decoding the same file with libplist (node tree built and freed) and encoding
// the same values with libplist's binary writer.

#include "ZKDataStore.h"
#include "ZKPropertyList.h"
#include "ZKPropertyListWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <plist/plist.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kRecords = 20000;
constexpr int kRuns = 7;
constexpr double kSnapshotTargetMs = 1;

double medianMs(const std::function<void()> &fn)
{
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void fill(ZKDataStore &store)
{
    auto sub = store.storeWithName(QStringLiteral("directoryAttributes"));
    for (int i = 0; i < kRecords; ++i) {
        const QString key = QStringLiteral("/home/user/Projects/folder-%1/sub:%2").arg(i, 5, 10, QLatin1Char('0')).arg(1 + i % 2);
        auto r = ZKDataStoreObject::object(key, QStringLiteral("directoryAttributesStore"));
        r->setObject(qint64(1 + i % 4), QStringLiteral("viewStyle"));
        r->setObject(i % 3 == 0, QStringLiteral("useDefaultViewOptions"));
        r->setObject(QStringLiteral("{0, %1}").arg(i * 17 % 5000), QStringLiteral("scrollPosition"));
        if (i % 5 == 0)
            r->setObject(QVariantList{QVariantMap{{QStringLiteral("dev"), 2049}, {QStringLiteral("ino"), 100000 + i},
                                                  {QStringLiteral("path"), QByteArray("/home/user/Projects/x")},
                                                  {QStringLiteral("name"), QStringLiteral("x")}}},
                         QStringLiteral("listViewExpandedDirectorySet"));
        sub->setObject(r, key);
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/directoryAttributes.plist");
    auto store = ZKDataStore::open(QStringLiteral("directoryAttributesStore"), path);
    fill(*store);
    store->synchronize();
    auto sub = store->storeWithName(QStringLiteral("directoryAttributes"));
    auto one = sub->recordForKey(QStringLiteral("/home/user/Projects/folder-00042/sub:1"));

    int turn = 0;
    // A save after one change: the main thread's part (snapshot) and the writer's part.
    const double snapshotMs = medianMs([&] {
        one->setObject(qint64(++turn), QStringLiteral("viewStyle"));
        (void)store->root()->propertyList();
    });
    // As it happens: the writer still holds the snapshot of the save before when the next is taken.
    std::vector<double> heldTimes;
    {
        QVariant previous = store->root()->propertyList();
        for (int i = 0; i < kRuns; ++i) {
            one->setObject(qint64(++turn), QStringLiteral("viewStyle"));
            QElapsedTimer timer;
            timer.start();
            QVariant next = store->root()->propertyList();
            heldTimes.push_back(timer.nsecsElapsed() / 1e6);
            previous = std::move(next);   // the writer lets the older one go, off the clock
        }
    }
    std::sort(heldTimes.begin(), heldTimes.end());
    const double snapshotHeldMs = heldTimes[heldTimes.size() / 2];
    // As it happens: a change every 2 ms while the writer encodes and writes, each snapshot timed
    // as the writer takes it. Kept under the store's own save delay, so its own writer (which
    // shares the values) stays out of the way.
    store->synchronize();
    std::vector<double> takenTimes;
    {
        ZKPropertyListWriter writer(dir.path() + QStringLiteral("/copy.plist"), 0, ZKPropertyList::Format::Binary, [&] {
            QElapsedTimer timer;
            timer.start();
            QVariant values = store->root()->propertyList();
            takenTimes.push_back(timer.nsecsElapsed() / 1e6);
            return values;
        }, "bench");
        QTimer change;
        change.setInterval(2);
        QObject::connect(&change, &QTimer::timeout, [&] {
            one->setObject(qint64(++turn), QStringLiteral("viewStyle"));
            writer.noteChange();
        });
        QElapsedTimer running;
        running.start();
        change.start();
        while (running.elapsed() < qint64(ZKDataStore::kSaveDelay * 1000 * 0.8))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        change.stop();
        // The last change goes out as the writer takes it too (synchronize() would not wait).
        while (writer.hasUnsavedChanges())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    std::sort(takenTimes.begin(), takenTimes.end());
    const double takenMs = takenTimes.empty() ? -1 : takenTimes[takenTimes.size() / 2];
    const double takenWorstMs = takenTimes.empty() ? -1 : takenTimes.back();
    const QVariant snapshot = store->root()->propertyList();
    const double encodeMs = medianMs([&] { (void)ZKPropertyList::toData(snapshot); });
    const double writeMs = medianMs([&] { ZKPropertyList::writeFile(path, snapshot); });
    const double saveMs = medianMs([&] {
        one->setObject(qint64(++turn), QStringLiteral("viewStyle"));
        store->synchronize();
    });

    const double loadMs = medianMs([&] { auto s = ZKDataStore::open(QStringLiteral("directoryAttributesStore"), path); });
    const double readAllMs = medianMs([&] {
        auto s = ZKDataStore::open(QStringLiteral("directoryAttributesStore"), path);
        auto d = s->storeWithName(QStringLiteral("directoryAttributes"));
        qint64 sum = 0;
        for (const QString &k : d->allKeys())
            sum += d->recordForKey(k)->objectForKey(QStringLiteral("viewStyle")).toLongLong();
        if (sum < 0)
            std::printf("?");
    });
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const double anchorReadMs = medianMs([&] {
        plist_t root = nullptr;
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
        plist_free(root);
    });
    plist_t tree = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &tree);
    const double anchorWriteMs = medianMs([&] {
        char *out = nullptr;
        uint32_t len = 0;
        plist_to_bin(tree, &out, &len);
        plist_to_bin_free(out);
    });
    plist_free(tree);

    std::printf("records                         %d\n", kRecords);
    std::printf("file size                       %.1f KiB\n", QFileInfo(path).size() / 1024.0);
    std::printf("save: snapshot as the writer takes it, changes every 2 ms  %.2f ms median, %.2f worst of %zu   "
                "(main thread; target %.0f ms: %s)\n",
                takenMs, takenWorstMs, takenTimes.size(), kSnapshotTargetMs,
                takenWorstMs >= 0 && takenWorstMs <= kSnapshotTargetMs ? "met" : "MISSED");
    std::printf("save: snapshot, previous held   %8.2f ms   (main thread; a write no longer takes it so)\n",
                snapshotHeldMs);
    std::printf("save: snapshot, none held       %8.2f ms   (main thread)\n", snapshotMs);
    std::printf("save: encode                    %8.2f ms   (writer thread)\n", encodeMs);
    std::printf("save: encode + atomic write     %8.2f ms   (writer thread)\n", writeMs);
    std::printf("save: whole (synchronize)       %8.2f ms\n", saveMs);
    std::printf("load: open the store            %8.2f ms\n", loadMs);
    std::printf("load: open + read every record  %8.2f ms\n", readAllMs);
    std::printf("anchor: libplist decode + free          %8.2f ms (open / anchor %.2f)\n", anchorReadMs, loadMs / anchorReadMs);
    std::printf("anchor: libplist binary encode          %8.2f ms (encode / anchor %.2f)\n", anchorWriteMs, encodeMs / anchorWriteMs);
    return 0;
}
