/*
 * Exercises the settings store against real SQLite files: start-up and its failures, delayed and
 * explicit saves, reopening, shared identifiers, refused values and calls from another thread. A
 * typical test creates records through their classes, saves through the manager, and then checks
 * the result either over a second, raw SQLite connection or by calling start() again and reading
 * the records back. The fixture supplies the folder, the configuration and the list of alerts
 * raised. Only the alert text test needs no store.
 */
#include "StoreFixture.h"

#include "QOManagedObject.h"
#include "QOSQLiteStore.h"
#include "QOTagsGroup.h"
#include "QOTerminalSettings.h"
#include "ZKException.h"
#include "ZKPropertyList.h"
#include "Unprivileged.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <cerrno>
#include <unistd.h>

// Registers the tests' own record kind, as QOWindowSettings is registered in its source file. Rows
// of a kind without a class are not made into objects.
QO_REGISTER_ENTITY(QOTestSettings)

namespace {
using StoreTest = StoreFixture;

// A file that is missing or cannot be opened reads as empty, so the comparisons below treat it
// like an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST_F(StoreTest, MissingFolderIsCreatedWithItsParentsAndTheStoreIsWal)
{
    QOCoreDataManager *m = start();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(QOCoreDataManager::sharedManager(), m);
    auto s = QOTestSettings::create();
    ASSERT_TRUE(s);
    ASSERT_TRUE(m->save());
    EXPECT_TRUE(QFile::exists(storePath()));
    // SQLite normally removes the -wal and -shm files when the last connection closes, so they are
    // looked for while the store is still open, and before the raw connection below could have
    // made them.
    EXPECT_TRUE(QFile::exists(storePath() + QStringLiteral("-wal")));
    EXPECT_TRUE(QFile::exists(storePath() + QStringLiteral("-shm")));
    sqlite3 *db = openRaw(storePath());
    EXPECT_EQ(count(db, "SELECT count(*) FROM QOObjects WHERE entity = 'QOTestSettings'"), 1);
    sqlite3_close(db);
}

TEST_F(StoreTest, StandardLocationIsTheDataFolder)
{
    // No store is started here; only the two paths are compared, both under the test's own home
    // folder.
    const auto c = QOCoreDataManager::Configuration::standard();
    EXPECT_EQ(c.folderPath, testRoot() + QStringLiteral("/home/.local/share/Ombrix/Settings"));
    EXPECT_EQ(c.tagListPath, testRoot() + QStringLiteral("/home/.config/Ombrix/SyncedPreferences/com.velnor.Ombrix.tags.plist"));
}

// Every way the store can fail to start: the reason, the alert, the user's files untouched, and
// record operations that do nothing.
TEST_F(StoreTest, StartUpFailuresAlertKeepTheFileAndLeaveNoStore)
{
    struct Case {
        const char *what;
        std::function<void(TestDir &)> prepare;
        QString reasonStart;
        // -2 asks for an underlying error without comparing its code. Values from 0 up are
        // compared.
        int underlyingCode;   // -1: none
        bool asOrdinaryUser = false;   // refused by the permissions, which do not stop root
    };
    const QString folder = QStringLiteral("data/Ombrix/Settings");
    // The store does not start, with one alert that says why.
    auto tryToStart = [&](const Case &c, const QOCoreDataManager::Configuration &cfg) {
        // Cases share the fixture's list, so it is emptied for the count of exactly one alert to
        // hold.
        alerts.clear();
        QOError error;
        std::unique_ptr<QOCoreDataManager> m = QOCoreDataManager::create(cfg, &error);
        EXPECT_EQ(m, nullptr);
        // A failing ASSERT leaves only this lambda, so the caller still compares the file's
        // contents afterwards.
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].domain, QStringLiteral("QOCoreDataErrorDomain"));
        EXPECT_EQ(alerts[0].code, 9999);
        EXPECT_EQ(alerts[0].localizedDescription, QStringLiteral("Failed to initialize the application's saved data"));
        EXPECT_TRUE(alerts[0].localizedRecoverySuggestion.startsWith(c.reasonStart)) << alerts[0].localizedRecoverySuggestion.toStdString();
        if (c.underlyingCode == -1) {
            EXPECT_FALSE(alerts[0].underlyingError);
        } else {
            ASSERT_TRUE(alerts[0].underlyingError);
            EXPECT_TRUE(alerts[0].localizedRecoverySuggestion.contains(QStringLiteral("(underlying error: ")));
            if (c.underlyingCode >= 0) {
                // SQLite's extended result codes keep the primary code in the low byte:
                // SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR. The errno values
                // used here are below 256 and pass through the mask unchanged.
                EXPECT_EQ(alerts[0].underlyingError->code & 0xff, c.underlyingCode);
            }
        }
    };
    // Each row builds one obstacle in an empty folder. The rows differ in how far start-up gets:
    // some stop at creating the folder, others at opening the file "settings10" inside it.
    const Case cases[] = {
        {"a file where the folder should be", [&](TestDir &d) { d.file(folder, "my notes"); },
         QStringLiteral("Expected a folder, found a file \""), -1},
        {"a corrupt store file", [&](TestDir &d) { d.file(folder + QStringLiteral("/settings10"), QByteArray(4096, 'x')); },
         QStringLiteral("Failed to add persistent store at \""), SQLITE_NOTADB},
        {"an SQLite file of another kind", [&](TestDir &d) {
             // This is a valid database, so SQLite itself opens it. The SQLITE_NOTADB expected
             // here has to come from the store's own check of the content.
             d.dir(folder);
             sqlite3 *db = openRaw(d.abs(folder + QStringLiteral("/settings10")));
             exec(db, "CREATE TABLE mine (x); INSERT INTO mine VALUES (42)");
             sqlite3_close(db);
         }, QStringLiteral("Failed to add persistent store at \""), SQLITE_NOTADB},
        {"a folder where the store file should be", [&](TestDir &d) { d.dir(folder + QStringLiteral("/settings10")); },
         QStringLiteral("Failed to add persistent store at \""), -2},
        {"a parent that is a dangling link", [&](TestDir &d) { d.link(QStringLiteral("data"), QStringLiteral("nowhere")); },
         QStringLiteral("Failed to create directory \""), ENOENT},
        {"a parent that is a file", [&](TestDir &d) { d.file(QStringLiteral("data/Ombrix"), "x"); },
         QStringLiteral("There was an error creating or loading the application's saved data."), ENOTDIR},
        {"a parent that cannot be written", [&](TestDir &d) { d.dir(QStringLiteral("data/Ombrix")); d.setMode(QStringLiteral("data/Ombrix"), 0555); },
         QStringLiteral("Failed to create directory \""), EACCES, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps one obstacle from reaching the next.
        TestDir d;
        c.prepare(d);
        QOCoreDataManager::Configuration cfg;
        cfg.folderPath = d.abs(folder);
        // The user's file is either in the folder's place or at the store's path inside it. Where
        // neither exists, both readings are empty and the comparison holds trivially.
        const QByteArray before = QFileInfo(cfg.folderPath).isFile() ? readAll(cfg.folderPath) : readAll(cfg.folderPath + QStringLiteral("/settings10"));
        if (c.asOrdinaryUser)
            runAsUnprivileged([&] { tryToStart(c, cfg); });
        else
            tryToStart(c, cfg);
        const QByteArray after = QFileInfo(cfg.folderPath).isFile() ? readAll(cfg.folderPath) : readAll(cfg.folderPath + QStringLiteral("/settings10"));
        EXPECT_EQ(after, before);
        // Gives back the write permission that the last case takes away. Cases where this path is
        // an ordinary folder pass through here too, while those with a file or a dangling link do
        // not.
        if (QFileInfo(d.abs(QStringLiteral("data/Ombrix"))).isDir())
            d.setMode(QStringLiteral("data/Ombrix"), 0700);
    }
}

TEST_F(StoreTest, WithoutAStoreRecordOperationsDoNothing)
{
    // A file where the folder belongs makes start() fail, which is the state the remaining checks
    // need.
    dir.file(QStringLiteral("data/Ombrix/Settings"), "in the way");
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(QOCoreDataManager::sharedManager(), nullptr);
    EXPECT_FALSE(QOTestSettings::create());
    EXPECT_FALSE(QOTestSettings::settingsWithIdentifier(QStringLiteral("x")));
    EXPECT_FALSE(QOTestSettings::emptySettings());
    // Returns nothing to check: the call only has to come back without a manager to work on.
    QOSettings::deleteAllWithIdentifier(QStringLiteral("x"));
    EXPECT_TRUE(QOTagsGroup::groups().empty());
    EXPECT_TRUE(QOTagsGroup::allTags().isEmpty());
    EXPECT_FALSE(QOTagsGroup::addGroup(QStringLiteral("g")));
    EXPECT_EQ(dir.read(QStringLiteral("data/Ombrix/Settings")), QByteArray("in the way"));
}

TEST_F(StoreTest, LockedStoreFailsToStartAndIsLeftAlone)
{
    // SQLite creates a missing database file but not its folder, so the folder has to exist before
    // openRaw().
    dir.dir(QStringLiteral("data/Ombrix/Settings"));
    sqlite3 *holder = openRaw(storePath());
    // The table gives the file the store's own layout, so that the lock, and not foreign content,
    // is what stands in the way.
    ASSERT_EQ(exec(holder, "CREATE TABLE QOObjects (objectID INTEGER PRIMARY KEY, entity TEXT NOT NULL, lineage TEXT NOT NULL,"
                           " identifier TEXT, preset INTEGER NOT NULL DEFAULT 0)"), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock at once and holds it until COMMIT, so start() below runs
    // entirely against a locked file.
    ASSERT_EQ(exec(holder, "BEGIN EXCLUSIVE; INSERT INTO QOObjects VALUES (1, 'QOTestSettings', 'QOTestSettings QOSettings', 'x', 0)"), SQLITE_OK);
    EXPECT_EQ(start(), nullptr);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].localizedRecoverySuggestion.startsWith(QStringLiteral("Failed to add persistent store at \"")));
    // The holder's transaction still commits and its single row is there, so the failed start
    // neither disturbed it nor added anything.
    EXPECT_EQ(exec(holder, "COMMIT"), SQLITE_OK);
    EXPECT_EQ(count(holder, "SELECT count(*) FROM QOObjects"), 1);
    sqlite3_close(holder);
}

TEST_F(StoreTest, RecordsComeBackAfterReopeningWithTheirTypes)
{
    start();
    auto s = QOTestSettings::create();
    s->setCount(42);
    // Quotes and SQL in a value must come back as plain text, which shows that values do not
    // become part of a statement.
    s->setTitle(QStringLiteral("O'Brien; DROP TABLE QOObjects; --"));
    s->setValue(QColor(10, 20, 30), QStringLiteral("color"));
    auto t = QOTerminalSettings::create();
    QFont f(QStringLiteral("DejaVu Sans Mono"), 13);
    t->setFont(f);
    t->setStartupCommand(QStringLiteral("ls -l"));
    // The identifiers are copied first because the records are let go before the store is
    // reopened. What is read afterwards then comes from the new store and not from these objects.
    const QString sid = s->identifier();
    const QString tid = t->identifier();
    s.reset();
    t.reset();

    start();   // the previous store is saved and closed first
    auto s2 = QOTestSettings::settingsWithIdentifier(sid);
    ASSERT_TRUE(s2);
    EXPECT_EQ(s2->count(), 42);
    EXPECT_EQ(s2->title(), QStringLiteral("O'Brien; DROP TABLE QOObjects; --"));
    EXPECT_EQ(s2->valueForKey(QStringLiteral("color")).value<QColor>(), QColor(10, 20, 30));
    auto t2 = QOTerminalSettings::settingsWithIdentifier(tid);
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->font().family(), f.family());
    EXPECT_EQ(t2->font().pointSizeF(), 13.0);
    EXPECT_EQ(t2->startupCommand(), QStringLiteral("ls -l"));
    // Asking for the base class finds records of both kinds, one QOTestSettings and one
    // QOTerminalSettings.
    EXPECT_EQ(QOCoreDataManager::sharedManager()->objectsWithClass(QStringLiteral("QOSettings")).size(), 2u);
}

// Ten changes 100 ms apart: one save, after the last change (not before the delay has passed).
TEST_F(StoreTest, ChangesInABurstMakeOneSaveAfterTheLast)
{
    QOCoreDataManager *m = start();
    auto s = QOTestSettings::create();
    // Creating the record already schedules a save. Writing it now means that the burst starts
    // with nothing pending.
    ASSERT_TRUE(m->save());
    ASSERT_FALSE(m->isSavePending());
    const quint64 writesBefore = m->storeWriteCount();
    // Left undelivered, this report would reach the spy attached below and writes.count() would be
    // 2.
    QCoreApplication::sendPostedEvents();   // the report of that write

    QSignalSpy saves(m, &QOCoreDataManager::mainManagedContextDidSave);
    QSignalSpy writes(m, &QOCoreDataManager::storeDidWrite);
    QElapsedTimer clock;
    qint64 saveAt = -1;
    QObject::connect(m, &QOCoreDataManager::mainManagedContextDidSave, m, [&] {
        // Keeps the time of the first save only. If a save came too early, a later one could not
        // hide it.
        if (saveAt < 0)
            saveAt = clock.elapsed();
    });
    QList<qint64> changeAt;
    QTimer ticker;
    ticker.setInterval(100);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The values run from 0 to 9, so each tick is a real change: the first replaces the
        // default 3, and the others differ from the one before.
        s->setCount(changeAt.size());
        changeAt << clock.elapsed();
        if (changeAt.size() == 10)
            ticker.stop();
    });
    clock.start();
    ticker.start();
    // Waits for the burst to end, for nothing to be pending, and for the write to be both counted
    // and reported. Stopping at an earlier sign could read the counters too soon.
    ASSERT_TRUE(waitFor([&] { return changeAt.size() == 10 && !m->isSavePending() && m->storeWriteCount() > writesBefore && writes.count() >= 1; }));
    // Uses the times recorded, not the 100 ms asked for, since timers may fire late. A gap as long
    // as the save delay would let a save run in mid-burst, and a correct store would then save
    // twice.
    for (int i = 1; i < changeAt.size(); ++i) {
        if (changeAt[i] - changeAt[i - 1] >= QOCoreDataManager::kSaveDelayMsec)
            GTEST_SKIP() << "the machine stalled between two changes; the burst did not happen";
    }
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_TRUE(writes.at(0).at(0).toBool());
    EXPECT_EQ(m->storeWriteCount(), writesBefore + 1);
    // The change time is taken just after setCount() and in whole milliseconds, so the measured
    // gap can come out slightly under the delay. Five milliseconds cover that.
    EXPECT_GE(saveAt - changeAt.last(), QOCoreDataManager::kSaveDelayMsec - 5);
}

TEST_F(StoreTest, DelayIsInjectable)
{
    auto c = config();
    // Nothing calls save() in this test, so the write that is waited for can only come from the
    // shortened delay. Creating the record and changing it follow each other directly and share
    // one write.
    c.saveDelayMsec = 20;
    QOCoreDataManager *m = start(c);
    QSignalSpy writes(m, &QOCoreDataManager::storeDidWrite);
    auto s = QOTestSettings::create();
    s->setCount(7);
    ASSERT_TRUE(waitFor([&] { return writes.count() == 1; }));
    sqlite3 *db = openRaw(storePath());
    EXPECT_EQ(count(db, "SELECT count(*) FROM QOObjects"), 1);
    sqlite3_close(db);
}

// A write that fails (here: another holder of the write lock) keeps its changes; the next save
// writes them together with the newer ones.
TEST_F(StoreTest, FailedWriteIsKeptAndRetriedWithTheNextSave)
{
    QOCoreDataManager *m = start();
    auto a = QOTestSettings::create();
    ASSERT_TRUE(m->save());
    sqlite3 *holder = openRaw(storePath());
    // BEGIN IMMEDIATE takes the write lock without changing anything, so the manager's next write
    // finds it held.
    ASSERT_EQ(exec(holder, "BEGIN IMMEDIATE"), SQLITE_OK);
    // The failing save carries two kinds of change, a new value on a stored record and a whole new
    // record. Both have to survive it.
    a->setCount(100);
    auto b = QOTestSettings::create();
    EXPECT_FALSE(m->save());
    EXPECT_GT(m->store()->keptChangeCount(), 0u);
    ASSERT_EQ(exec(holder, "COMMIT"), SQLITE_OK);
    // A change made after the failure, to the same record as one of the kept changes. The retry
    // has to merge the two and lose neither.
    a->setTitle(QStringLiteral("second"));
    EXPECT_TRUE(m->save());
    EXPECT_EQ(m->store()->keptChangeCount(), 0u);
    EXPECT_EQ(count(holder, "SELECT count(*) FROM QOObjects"), 2);
    sqlite3_close(holder);

    const QString aid = a->identifier();
    a.reset();
    b.reset();
    start();
    // The count of 100 comes from the write that failed and the title from the one after it, so
    // finding both proves the merge reached the file.
    auto again = QOTestSettings::settingsWithIdentifier(aid);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->count(), 100);
    EXPECT_EQ(again->title(), QStringLiteral("second"));
    EXPECT_EQ(again->valueForKey(QStringLiteral("names")).toStringList(), QStringList{QStringLiteral("a")});   // unchanged values stay
}

// At quit the changes are written before save() returns, not merely started.
TEST_F(StoreTest, FinalSaveWritesBeforeReturning)
{
    QOCoreDataManager *m = start();
    // Each record's pointer is dropped at the end of its statement, yet all 50 must be written:
    // pending changes do not depend on the caller keeping the record.
    for (int i = 0; i < 50; ++i)
        QOTestSettings::create()->setCount(i);
    EXPECT_TRUE(m->isSavePending());
    EXPECT_TRUE(m->save());
    EXPECT_FALSE(m->isSavePending());
    // The test waits for nothing between save() and this count, so rows still on their way to the
    // file would be missed and the count would fall short of 50.
    sqlite3 *db = openRaw(storePath());
    EXPECT_EQ(count(db, "SELECT count(*) FROM QOObjects"), 50);
    sqlite3_close(db);
}

TEST_F(StoreTest, IdentifiersAreUniquePerEntityTheNewestWins)
{
    QOCoreDataManager *m = start();
    auto older = QOTestSettings::create();
    older->setCount(1);
    auto newer = QOTestSettings::create();
    newer->setCount(2);
    auto otherKind = QOTerminalSettings::create();
    otherKind->setIdentifier(QStringLiteral("window-1"));
    // The older record takes the identifier first and the newer one after it, at which point the
    // older is deleted. The lookup below therefore finds a count of 2, not 1.
    older->setIdentifier(QStringLiteral("window-1"));
    newer->setIdentifier(QStringLiteral("window-1"));
    EXPECT_TRUE(older->hasBeenDeleted());
    EXPECT_FALSE(otherKind->hasBeenDeleted());   // records of other kinds may share it
    auto found = QOTestSettings::settingsWithIdentifier(QStringLiteral("window-1"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->count(), 2);
    ASSERT_TRUE(m->save());

    // Repeated on a reopened store, because the deletion must have reached the file as well as the
    // objects in memory.
    start();
    found = QOTestSettings::settingsWithIdentifier(QStringLiteral("window-1"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->count(), 2);
    EXPECT_TRUE(QOTerminalSettings::settingsWithIdentifier(QStringLiteral("window-1")));
}

TEST_F(StoreTest, DeletingWithoutAClassRemovesEveryKindAlsoUnknownOnes)
{
    start();
    QOTestSettings::create()->setIdentifier(QStringLiteral("shared"));
    QOTerminalSettings::create()->setIdentifier(QStringLiteral("shared"));
    auto keep = QOTestSettings::create();
    QOCoreDataManager::sharedManager()->save();
    // A record of a kind this process has no class for (a module that is not loaded).
    insertRaw(storePath(), 900, "QOAbsentModuleSettings", QStringLiteral("shared"), {{QStringLiteral("zoom"), 2.5}});
    // The counterpart to record 900: the same unknown kind under another identifier, which the
    // deletion must leave alone.
    insertRaw(storePath(), 901, "QOAbsentModuleSettings", QStringLiteral("other"), {{QStringLiteral("zoom"), 3.0}});
    sqlite3 *db = nullptr;
    const QString keepID = keep->identifier();
    keep.reset();

    QOCoreDataManager *m = start();
    // The three are the two records named "shared" and the one kept.
    EXPECT_EQ(m->objectsWithClass(QStringLiteral("QOSettings")).size(), 3u);   // unknown kinds are not made
    // Called on QOSettings itself and not on a record class, so the deletion is not limited to one
    // kind.
    QOSettings::deleteAllWithIdentifier(QStringLiteral("shared"));
    EXPECT_FALSE(QOTestSettings::settingsWithIdentifier(QStringLiteral("shared")));
    EXPECT_FALSE(QOTerminalSettings::settingsWithIdentifier(QStringLiteral("shared")));
    ASSERT_TRUE(m->save());
    db = openRaw(storePath());
    EXPECT_EQ(count(db, "SELECT count(*) FROM QOObjects WHERE identifier = 'shared'"), 0);
    EXPECT_EQ(count(db, "SELECT count(*) FROM QOObjects WHERE objectID = 901"), 1);   // kept as it was
    EXPECT_EQ(count(db, "SELECT count(*) FROM QOValues WHERE objectID = 901"), 1);
    // The values sit in a table of their own, so deleting the object's row is not enough; its
    // values must go with it.
    EXPECT_EQ(count(db, "SELECT count(*) FROM QOValues WHERE objectID = 900"), 0);
    sqlite3_close(db);
    EXPECT_TRUE(QOTestSettings::settingsWithIdentifier(keepID));
}

// Stored values are decoded only as the types the record declares; anything else is dropped and
// the default takes its place.
TEST_F(StoreTest, StoredValuesOfTheWrongTypeAreNotTrusted)
{
    // The first start creates the store file. The shared manager is then cleared before the forged
    // rows go in, so they are read by a fresh manager that has not seen the record before.
    start();
    QOCoreDataManager::setSharedManager(nullptr);
    QVariantMap forged;
    forged.insert(QStringLiteral("count"), QStringLiteral("not a number"));
    forged.insert(QStringLiteral("title"), QStringLiteral("fine"));
    // A well-formed dictionary that names another class. A colour is read only from an archive
    // whose class is NSColor, so this one is refused whatever else it holds.
    forged.insert(QStringLiteral("color"), QVariantMap{{QStringLiteral("$class"), QStringLiteral("NSTask")},
                                                       {QStringLiteral("launchPath"), QStringLiteral("/bin/sh")}});
    // One number among the strings spoils the whole list: the result below is the default list,
    // not a list holding just "x".
    forged.insert(QStringLiteral("names"), QVariantList{QStringLiteral("x"), qint64(5)});
    insertRaw(storePath(), 5, "QOTestSettings", QStringLiteral("forged"), forged);

    start();
    auto s = QOTestSettings::settingsWithIdentifier(QStringLiteral("forged"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title(), QStringLiteral("fine"));
    EXPECT_EQ(s->count(), 3);                                       // the default
    EXPECT_EQ(s->valueForKey(QStringLiteral("color")).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(s->valueForKey(QStringLiteral("names")).toStringList(), QStringList{QStringLiteral("a")});

    // The user is told once, after the read, of the three refused values.
    EXPECT_TRUE(alerts.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 5000));
    // Gives a second alert time to appear, so that the count of one means something.
    QTest::qWait(20);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].domain, kQOCocoaErrorDomain);
    EXPECT_EQ(alerts[0].code, kQOValidationMultipleErrorsCode);
    const QStringList lines = alerts[0].localizedDescription.split(QLatin1Char('\n'));
    // One heading, three errors and an empty last piece, because the text ends in a newline and
    // split() keeps empty parts.
    ASSERT_EQ(lines.size(), 5) << alerts[0].localizedDescription.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("3 validation errors have occurred:"));
    // Pins the order count, names, color, which is neither alphabetical nor the order in which the
    // values were inserted above.
    for (const auto &[line, key] : {std::pair{1, "count"}, std::pair{2, "names"}, std::pair{3, "color"}})
        EXPECT_TRUE(lines[line].startsWith(QStringLiteral("The value \"%1\" of a \"QOTestSettings\" record is not valid: ").arg(QLatin1String(key))))
            << lines[line].toStdString();
    EXPECT_EQ(lines[4], QString());
    // Read again from the same store: nothing new to tell.
    s.reset();
    ASSERT_TRUE(QOTestSettings::settingsWithIdentifier(QStringLiteral("forged")));
    // Alerts arrive after the read, so the unchanged count is checked only after a pause.
    QTest::qWait(50);
    EXPECT_EQ(alerts.size(), 1);
}

TEST(QOCoreDataManagerAlert, SeveralValidationErrorsAreCountedAndTheFirstTenListed)
{
    // Bundles n errors with the keys k1 to kn. With n = 1 the result carries the code of a single
    // validation error, as the last check of this test confirms.
    const auto several = [](int n) {
        std::vector<QOError> errors;
        for (int i = 1; i <= n; ++i)
            errors.push_back(QOError::validationError(QStringLiteral("QOTestSettings"), QStringLiteral("k%1").arg(i), QStringLiteral("bad")));
        return QOError::validationErrors(std::move(errors));
    };
    const auto line = [](int i) {
        return QStringLiteral("The value \"k%1\" of a \"QOTestSettings\" record is not valid: bad\n").arg(i);
    };
    // The expected listing: one line per error, each ending in a newline, the last one included.
    const auto lines = [&](int n) {
        QString s;
        for (int i = 1; i <= n; ++i)
            s += line(i);
        return s;
    };
    struct Case {
        const char *what;
        QOError error;
        QString shown;
    };
    QOError posix = QOError::posixError(EACCES);
    // Only the code now matches a bundle of validation errors, so the text stays unchanged only if
    // the domain is checked as well.
    posix.code = kQOValidationMultipleErrorsCode;   // another domain: shown as it is
    const QOError one = several(1);
    // Ten and eleven are the two sides of the limit. At ten the heading ends in a colon and
    // everything is listed; at eleven the heading gives the full number and a second line
    // announces the first 10.
    const Case cases[] = {
        {"one error is shown as it is", one, one.localizedDescription},
        {"another domain is shown as it is", posix, posix.localizedDescription},
        {"two", several(2), QStringLiteral("2 validation errors have occurred:\n") + lines(2)},
        {"ten: all listed after a colon", several(10), QStringLiteral("10 validation errors have occurred:\n") + lines(10)},
        {"eleven: the first ten", several(11), QStringLiteral("11 validation errors have occurred.\nThe first 10 are:\n") + lines(10)},
        {"twenty-five: the first ten", several(25), QStringLiteral("25 validation errors have occurred.\nThe first 10 are:\n") + lines(10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QOError shown = QOCoreDataManager::errorForPresentation(c.error);
        EXPECT_EQ(shown.localizedDescription, c.shown);
        // Only the description is rewritten. With 25 errors the text lists ten, but all 25 remain
        // in detailedErrors.
        EXPECT_EQ(shown.domain, c.error.domain);
        EXPECT_EQ(shown.code, c.error.code);
        EXPECT_EQ(shown.detailedErrors.size(), c.error.detailedErrors.size());
    }
    EXPECT_EQ(one.code, kQOValidationErrorCode);
}

TEST_F(StoreTest, WrongTypesAndUnknownKeysAreProgrammingErrors)
{
    start();
    auto s = QOTestSettings::create();
    // A string is not converted to the declared integer type; the setter throws.
    EXPECT_THROW(s->setValue(QStringLiteral("seven"), QStringLiteral("count")), ZKException);
    EXPECT_THROW(s->setValue(1, QStringLiteral("noSuchKey")), ZKException);
    EXPECT_THROW(s->valueForKey(QStringLiteral("noSuchKey")), ZKException);
    // The refused calls left the record as it was, with the default count of 3.
    EXPECT_EQ(s->count(), 3);
}

TEST_F(StoreTest, ObjectsWithClassFromAnotherThreadWaitsForTheMainThread)
{
    QOCoreDataManager *m = start();
    QOTestSettings::create();
    QOTestSettings::create();
    // Both are written by the worker and read by the main thread. The result is stored before the
    // flag, so once done is seen, found is ready.
    std::atomic<size_t> found{0};
    std::atomic<bool> done{false};
    std::thread t([&] {
        found = m->objectsWithClass(QStringLiteral("QOTestSettings")).size();
        done = true;
    });
    // The main thread must keep processing events here, because the worker's call waits for it.
    // Joining the thread at this point would leave each waiting for the other.
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    t.join();
    EXPECT_EQ(found, 2u);
}
