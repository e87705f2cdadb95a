// Taking over the settings store of the previous format, on real SQLite files: the write-ahead
// log's content comes along, an existing new store is never touched, and a store that cannot be
// read or is not ours is left alone.

#include "ZKSettingsMigration.h"
#include "TestDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A settings store of the previous format, its connection left open so that the rows written
// after the first stay in its write-ahead log.
struct OldStore {
    explicit OldStore(const QString &path)
    {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA wal_autocheckpoint=0");
        exec("CREATE TABLE QOObjects (objectID INTEGER PRIMARY KEY, entity TEXT NOT NULL, lineage TEXT NOT NULL)");
        exec("CREATE TABLE QOValues (objectID INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL)");
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        exec("INSERT INTO QOObjects VALUES (1, 'QOSettings', 'in the log')");
    }
    ~OldStore() { sqlite3_close(db); }
    void exec(const char *sql) { EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    sqlite3 *db = nullptr;
};

QStringList lineages(const QString &path)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT lineage FROM QOObjects ORDER BY objectID", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

TEST(SettingsMigration, TheOldStoreWithItsLogBecomesTheNewStoreAndStaysAsItWas)
{
    TestDir d;
    const QString folder = d.dir(QStringLiteral("Settings"));
    OldStore old(d.abs(QStringLiteral("Settings/settings9")));
    ASSERT_GT(QFileInfo(d.abs(QStringLiteral("Settings/settings9-wal"))).size(), 0);
    const QByteArray oldBytes = d.read(QStringLiteral("Settings/settings9"));
    const QByteArray oldLog = d.read(QStringLiteral("Settings/settings9-wal"));

    EXPECT_EQ(ZKMigrateSettingsStore(folder), ZKSettingsMigrationResult::Migrated);
    EXPECT_EQ(lineages(d.abs(QStringLiteral("Settings/settings10"))), QStringList{QStringLiteral("in the log")});
    EXPECT_FALSE(d.exists(QStringLiteral("Settings/settings10-wal")));
    EXPECT_FALSE(d.exists(QStringLiteral("Settings/settings10.migrating")));
    EXPECT_EQ(d.read(QStringLiteral("Settings/settings9")), oldBytes);
    EXPECT_EQ(d.read(QStringLiteral("Settings/settings9-wal")), oldLog);

    // Once there, the new store is never replaced.
    EXPECT_EQ(ZKMigrateSettingsStore(folder), ZKSettingsMigrationResult::NothingToDo);
}

TEST(SettingsMigration, AnExistingNewStoreIsLeftByteForByteAndNoOldLogIsPlacedBesideIt)
{
    TestDir d;
    const QString folder = d.dir(QStringLiteral("Settings"));
    OldStore old(d.abs(QStringLiteral("Settings/settings9")));
    d.file(QStringLiteral("Settings/settings10"), "the newer store");
    EXPECT_EQ(ZKMigrateSettingsStore(folder), ZKSettingsMigrationResult::NothingToDo);
    EXPECT_EQ(d.read(QStringLiteral("Settings/settings10")), QByteArray("the newer store"));
    EXPECT_FALSE(d.exists(QStringLiteral("Settings/settings10-wal")));
    EXPECT_FALSE(d.exists(QStringLiteral("Settings/settings10-shm")));
}

TEST(SettingsMigration, NothingOrSomethingNotOursIsNotTakenOver)
{
    const struct {
        const char *name;
        QByteArray settings9;   // empty: none
        ZKSettingsMigrationResult result;
    } cases[] = {
        {"no old store", {}, ZKSettingsMigrationResult::NothingToDo},
        {"not a database", "plain text, not SQLite", ZKSettingsMigrationResult::Failed},
    };
    for (const auto &c : cases) {
        TestDir d;
        const QString folder = d.dir(QStringLiteral("Settings"));
        if (!c.settings9.isEmpty())
            d.file(QStringLiteral("Settings/settings9"), c.settings9);
        EXPECT_EQ(ZKMigrateSettingsStore(folder), c.result) << c.name;
        EXPECT_FALSE(d.exists(QStringLiteral("Settings/settings10"))) << c.name;
        if (!c.settings9.isEmpty()) {
            EXPECT_EQ(d.read(QStringLiteral("Settings/settings9")), c.settings9) << c.name;
        }
    }

    // A database of another program.
    TestDir d;
    const QString folder = d.dir(QStringLiteral("Settings"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(d.abs(QStringLiteral("Settings/settings9"))).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const QByteArray before = d.read(QStringLiteral("Settings/settings9"));
    EXPECT_EQ(ZKMigrateSettingsStore(folder), ZKSettingsMigrationResult::Failed);
    EXPECT_FALSE(d.exists(QStringLiteral("Settings/settings10")));
    EXPECT_EQ(d.read(QStringLiteral("Settings/settings9")), before);
}

} // namespace
