// The settings store's two costs: what a change costs the main thread (setting a value, the
// change notice, re-arming the save timer), with nobody listening and with the observers the
// program attaches (each terminal window listens to "QOSettingsChanged" of its own settings and
// watches the values it shows), and how long the writer takes to write 1,000 changed
// records (one value changed in each), and 1,000 new terminal records (every value). The changed
// records are compared with plain SQLite writing 1,000 rows holding the same value in one
// transaction on the same disk, with the same durability.

#include "BenchStats.h"
#include "QOCoreDataManager.h"
#include "QOSQLiteStore.h"
#include "QOTerminalSettings.h"
#include "ZKNotificationCenter.h"
#include "ZKPropertyList.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {
constexpr int kRecords = 1000;
constexpr int kRuns = 7;

// Plain SQLite: 1,000 rows of `blob` in one transaction (WAL, synchronous FULL), in milliseconds.
double plainSQLite(const QString &path, const QByteArray &blob)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, e TEXT, i TEXT, d BLOB)", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM t", nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, 'QOTerminalSettings', ?2, ?3)", -1, &s, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        const QByteArray id = QByteArray::number(i);
        sqlite3_bind_int(s, 1, i);
        sqlite3_bind_text(s, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    // Nothing of the real user's is read or written.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QOCoreDataManager::Configuration c;
    c.folderPath = root.filePath(QStringLiteral("data/Ombrix/Settings"));
    QOCoreDataManager::setSharedManager(QOCoreDataManager::create(c));
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    if (!m)
        return 1;

    std::vector<std::shared_ptr<QOTerminalSettings>> records;
    for (int i = 0; i < kRecords; ++i)
        records.push_back(QOTerminalSettings::create());
    m->saveMainContext();
    m->store()->waitForWrites(60000);
    const double newRecords = m->store()->lastWriteMicroseconds() / 1e3;

    // 1. One change on the main thread, per change (median of runs of 10,000 changes), first with
    // nobody listening, then with a window's observers on every record.
    qint64 n = 0;
    auto changes = [&] {
        std::vector<double> perChange;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < 10 * kRecords; ++i)
                records[size_t(i % kRecords)]->setCursorShape(++n);
            perChange.push_back(t.nsecsElapsed() / 1e3 / (10.0 * kRecords));
        }
        return perChange;
    };
    const std::vector<double> perChangeAlone = changes();
    struct WindowObserver : QOKeyValueObserver {
        qint64 seen = 0;
        void observeValueForKeyPath(const QString &, QOManagedObject *, const QVariantMap &, void *) override { ++seen; }
    };
    std::vector<WindowObserver> windows(records.size());
    std::vector<ZKObservation> notices;
    qint64 noticesSeen = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        notices.push_back(ZKNotificationCenter::defaultCenter().addObserver(
            kQOSettingsChangedNotification, records[i].get(), [&](const ZKNotification &) { ++noticesSeen; }));
        records[i]->addObserver(&windows[i], QStringLiteral("cursorShape"));
    }
    const std::vector<double> perChange = changes();
    for (size_t i = 0; i < records.size(); ++i)
        records[i]->removeObserver(&windows[i], QStringLiteral("cursorShape"));
    notices.clear();
    m->save();

    // 2. Writing 1,000 changed records: the writer's time, and the main thread's hand-off.
    std::vector<double> writer, handOff;
    for (int run = 0; run < kRuns; ++run) {
        for (auto &r : records)
            r->setStartupCommand(QStringLiteral("run %1").arg(run));
        QElapsedTimer t;
        t.start();
        m->saveMainContext();
        handOff.push_back(t.nsecsElapsed() / 1e6);
        m->store()->waitForWrites(60000);
        writer.push_back(m->store()->lastWriteMicroseconds() / 1e3);
    }

    // The same values through plain SQLite.
    const QByteArray blob = ZKPropertyList::toData(records.front()->startupCommand());
    std::vector<double> plain;
    for (int run = 0; run < kRuns; ++run)
        plain.push_back(plainSQLite(root.filePath(QStringLiteral("plain.sqlite")), blob));

    std::printf("main thread, one change, unobserved: %7.2f us (median of %d runs of %d changes)\n", median(perChangeAlone), kRuns, 10 * kRecords);
    std::printf("main thread, one change, observed:  %8.2f us (a window's observers on each of %d records; %lld notices)\n",
                median(perChange), kRecords, qlonglong(noticesSeen));
    std::printf("main thread, save hand-off of %d:  %8.2f ms\n", kRecords, median(handOff));
    std::printf("writer, %d changed records:        %8.2f ms (one %lld-byte value each)\n", kRecords, median(writer), qlonglong(blob.size()));
    std::printf("writer, %d new terminal records:   %8.2f ms (13 values each, one run)\n", kRecords, newRecords);
    std::printf("plain SQLite, %d rows:             %8.2f ms\n", kRecords, median(plain));
    std::printf("writer / plain SQLite:               %8.2f\n", median(writer) / median(plain));
    QOCoreDataManager::setSharedManager(nullptr);
    return 0;
}
