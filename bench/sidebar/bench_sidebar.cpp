// The sidebar. 1. Rebuilding 100 favourites of which 50 were renamed (each found again in its
// folder) against a bare loop of ZKAlias::resolve over the same records (aim: at most 2).
// 2. Installing 100 rows in the tree on the main thread against filling a QStandardItemModel
// alike (aim: at most 2). 3. With one favourite on a server that never answers, the longest slice
// of the main thread while a worker rebuilds the favourites (aim: at most 16 ms).
//   bench_sidebar [rounds]

#include "BenchStats.h"
#include "QOSidebarMainViewController.h"
#include "QOSidebarOutlineModel.h"
#include "QOSidebarSettings.h"
#include "TemporaryHome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>

#include <clocale>
#include <cstdio>
#include <future>

namespace {
constexpr int kFavourites = 100;

double ms(qint64 ns) { return double(ns) / 1e6; }
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    pointHomeAndXdgFoldersAt(QFile::encodeName(home.path()));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    // At least 3 rounds are run: an argument of 1, or one that is not a number and so reads as 0,
    // becomes 3.
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;

    // 100 folders recorded as favourites, then half of them renamed.
    const QString root = home.path() + QStringLiteral("/places");
    QVariantList bookmarks;
    for (int i = 0; i < kFavourites; ++i) {
        const QString path = root + QStringLiteral("/folder %1").arg(i);
        QDir().mkpath(path);
        // The record is made while the folder exists under its first name; the renaming below must
        // come after this loop, or there would be nothing to find again.
        bookmarks << ZKAlias::aliasWithDesc(ZKFileDesc::descNoResolve(path))->propertyList();
    }
    // Even numbers are renamed, folder 0 to folder 98, which makes 50; odd ones keep their names,
    // and part 3 relies on that for folder 1.
    for (int i = 0; i < kFavourites; i += 2)
        QDir().rename(root + QStringLiteral("/folder %1").arg(i), root + QStringLiteral("/renamed %1").arg(i));

    // 1. Rebuild against resolving alone.
    std::vector<double> rebuild, bare;
    // Declared outside the loop because the rows of the last round are what part 2 installs.
    QList<QOSidebarItemPtr> rows;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        int found = 0;
        // Each alias is built anew from its stored record in every round, so nothing remembered by
        // an earlier alias object shortens the loop.
        for (const QVariant &b : bookmarks)
            if (const ZKFileDescPtr d = ZKAlias::fromPropertyList(b)->resolve(); d && d->isValid())
                ++found;
        bare.push_back(ms(t.nsecsElapsed()));
        t.restart();
        QList<std::pair<QVariant, QVariant>> stale;
        rows = QOSidebarMainViewController::favoriteRows(bookmarks, false, &stale);
        rebuild.push_back(ms(t.nsecsElapsed()));
        // Times are worth comparing only if both sides did the whole job: 100 resolved, 50
        // reported as renamed and 100 rows built. Anything else ends the run with status 1.
        if (found != kFavourites || stale.size() != kFavourites / 2 || rows.size() != kFavourites) {
            std::fprintf(stderr, "unexpected: %d found, %d renamed, %d rows\n", found, int(stale.size()), int(rows.size()));
            return 1;
        }
    }
    std::printf("rebuild of %d favourites (%d renamed): %.2f ms, bare resolve loop %.2f ms, ratio %.2f (aim <= 2)\n", kFavourites,
                kFavourites / 2, median(rebuild), median(bare), median(rebuild) / median(bare));

    // 2. Installing the rows against a standard model.
    QTreeView ours, standard;
    QOSidebarOutlineModel model;
    model.setGroups({QVariantMap{{QOSidebarGroupTypeKey, int(QOSidebarGroupTypeFavorites)}, {QOSidebarGroupShownKey, true},
                                 {QOSidebarGroupExpandedKey, true}}});
    ours.setModel(&model);
    // Both views get the same size so that they paint equal areas. The height gives 101 rows, the
    // group and its 100 children, about 23 pixels each before any header is taken off.
    ours.resize(260, 2400);
    standard.resize(260, 2400);
    // The views must be shown, since repaint() does nothing on a hidden widget.
    ours.show();
    standard.show();
    ours.expandAll();
    QStandardItemModel plain;
    standard.setModel(&plain);
    std::vector<double> install, fill;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        // Emptying the group first makes each round install all 100 rows instead of handing over a
        // list the model already holds. The clearing is timed, as is plain.clear() on the other
        // side.
        model.setItems(QOSidebarGroupTypeFavorites, {});
        model.setItems(QOSidebarGroupTypeFavorites, rows);
        ours.expandAll();
        // repaint() paints at once, whereas update() would leave the painting to a later event
        // outside the measured time.
        ours.repaint();
        install.push_back(ms(t.nsecsElapsed()));
        t.restart();
        plain.clear();
        // clear() has deleted the previous round's items, so a new group is needed. The model owns
        // it once appended, and the group owns its children.
        auto *group = new QStandardItem(QStringLiteral("Favorites"));
        plain.appendRow(group);
        for (const QOSidebarItemPtr &row : rows)
            group->appendRow(new QStandardItem(QIcon::fromTheme(row->iconName()), row->name()));
        standard.expandAll();
        standard.repaint();
        fill.push_back(ms(t.nsecsElapsed()));
    }
    std::printf("install of %d rows: %.2f ms, QStandardItemModel alike %.2f ms, ratio %.2f (aim <= 2)\n", kFavourites, median(install),
                median(fill), median(install) / median(fill));

    // 3. The main thread while a silent server is checked.
    auto release = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the callback and waited on by more than one thread.
    std::shared_future<void> released = release->get_future().share();
    QOSidebarMainViewController::FavoriteChecks checks;
    // Folder 1 was not renamed, so its recorded path still names a real folder and resolving it
    // succeeds once released.
    const QByteArray silent = ZKAlias::fromPropertyList(bookmarks.at(1))->path();
    checks.isOnNetwork = [silent](const QByteArray &path) { return path == silent; };
    // Resolving this one favourite blocks until the promise is fulfilled, which happens only after
    // the event loop below has ended. The rebuild therefore has to return without waiting for it;
    // if it did wait, done would never become true.
    checks.resolve = [released, silent](const ZKAliasPtr &alias) {
        if (alias->path() == silent)
            released.wait();
        return alias->resolve();
    };
    std::atomic<bool> done{false};
    // The worker uses bookmarks, checks and done by reference, so they must outlive it;
    // waitForDone() at the end sees to that.
    QThreadPool::globalInstance()->start([&] {
        QOSidebarMainViewController::favoriteRows(bookmarks, false, nullptr, checks);
        done = true;
    });
    QElapsedTimer slice;
    slice.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    // The time between two ticks shows how long the main thread was kept from its events: if
    // something holds it for 12 ms, the next tick reads about 12. An idle thread still reads about
    // 1 ms, the timer's own interval.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, slice.nsecsElapsed());
        slice.restart();
    });
    tick.start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The release must come before waitForDone(), which would otherwise wait forever for a pool
    // thread still blocked in resolve.
    release->set_value();
    QThreadPool::globalInstance()->waitForDone();
    std::printf("longest main-thread slice while a silent server is checked: %.2f ms (aim <= 16)\n", ms(longest));
    return 0;
}
