// Type-to-select and selection restore in a 100,000-item folder: building the search cache (keys,
// name order, prefix index), one match, and restoring a selection of 10,000 items after a reload,
// each the median of several rounds, beside the targets (50 ms, 1 ms, 50 ms). Prints figures; no
// pass or fail.
//
// Usage: bench_browser [folder for the test folder, default /tmp/obb]

#include "BenchStats.h"
#include "TestBrowserController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kItems = 100000;
constexpr int kSelected = 10000;
constexpr int kRounds = 5;
constexpr int kMatches = 2000;

QString nameFor(int i)
{
    static const char *words[] = {"Report", "photo", "Élan", "notes", "draft", "IMG_", "backup", "zeta", "Ünit", "data"};
    return QStringLiteral("%1 %2.txt").arg(QString::fromUtf8(words[i % 10])).arg(i);
}

// Makes the folder once; later runs reuse it.
void makeFolder(const QString &dir)
{
    QDir().mkpath(dir);
    if (QDir(dir).entryList(QDir::Files).size() == kItems)
        return;
    for (int i = 0; i < kItems; ++i) {
        const QByteArray p = (dir + QLatin1Char('/') + nameFor(i)).toUtf8();
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString dir = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/obb")) + QStringLiteral("/big");
    makeFolder(dir);

    TestBrowserController vc(1);
    vc.setNewRequestAndViewOptions(requestFor(dir), nullptr);
    if (!waitUntil([&] { return vc.rows.size() == kItems; }, 120000)) {
        std::printf("listing did not arrive (%lld items)\n", (long long)vc.rows.size());
        return 1;
    }

    // Type-to-select.
    std::vector<double> build, match;
    QRandomGenerator rng(7);
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        ZKKeyDownSearchCache cache(vc.serverRequest(), vc.rows, 0, true, 1, true, true);
        cache.matchingSearchItem(QStringLiteral("a"));   // keys, name order and prefix index
        build.push_back(t.nsecsElapsed() / 1e6);

        QStringList typed;
        for (int i = 0; i < kMatches; ++i) {
            const QString n = nameFor(int(rng.bounded(kItems))).toLower();
            typed << n.left(1 + int(rng.bounded(8)));
        }
        t.restart();
        int found = 0;
        for (const QString &s : typed)
            found += cache.matchingSearchItem(s) != nullptr;
        match.push_back(t.nsecsElapsed() / 1e6 / kMatches);
        if (found != kMatches)
            std::printf("only %d of %d typed words matched\n", found, kMatches);
    }
    std::printf("type-to-select, %d items: cache %.1f ms (target 50), one match %.4f ms (target 1)\n", kItems,
                median(build), median(match));

    // Selection restore: 10,000 selected items, saved as a reload saves them, restored.
    QList<qsizetype> every;
    for (int i = 0; i < kSelected; ++i)
        every << qsizetype(i) * (kItems / kSelected);
    vc.selectVisibleIndexes(every, false);
    const QVariant saved = vc.saveSelectionState();
    std::vector<double> restore;
    bool exact = true;
    for (int r = 0; r < kRounds; ++r) {
        vc.deselectAll();
        QElapsedTimer t;
        t.start();
        exact = vc.restoreSelectionState(saved) && exact;
        restore.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("restoring %d selected of %d items: %.1f ms (target 50), %s, %lld selected\n", kSelected, kItems,
                median(restore), exact ? "all by node" : "NOT all by node", (long long)vc.numItemsSelected());
    return 0;
}
