/*
 * Gives each test a real store on disk that it can close, change from outside and open again.
 * SetUp() redirects the alerts, but the test itself calls start(), which closes the store before
 * it and opens one in the configured folder; a second start() with the same configuration
 * therefore reopens the same file. openRaw(), exec(), count() and insertRaw() reach that file
 * through SQLite directly, for records the settings classes would not write themselves. TearDown()
 * closes the store while the temporary folder and the alert list still exist.
 */
#pragma once
// A settings store of the test's own in a temporary folder, installed as the shared store, with
// start-up alerts recorded instead of shown; and a small settings class to store.

#include "QOCoreDataManager.h"
#include "QOSettings.h"
#include "TestDir.h"
#include "ZKPropertyList.h"

#include <QList>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

// All five keys are both restorable and stored, and count is the one observed key. A new attribute
// has to be added to the declared attributes, the restorable keys and the defaults alike.
class QOTestSettings : public QOSettingsClass<QOTestSettings> {
public:
    static QString className() { return QStringLiteral("QOTestSettings"); }
    static QList<QOAttributeDescription> declaredAttributes()
    {
        return {{QStringLiteral("count"), QOAttributeType::Integer},
                {QStringLiteral("title"), QOAttributeType::String},
                {QStringLiteral("enabled"), QOAttributeType::Boolean},
                {QStringLiteral("names"), QOAttributeType::StringArray},
                {QStringLiteral("color"), QOAttributeType::Color}};
    }
    static QStringList restorableKeys()
    {
        return {QStringLiteral("count"), QStringLiteral("title"), QStringLiteral("enabled"), QStringLiteral("names"),
                QStringLiteral("color")};
    }
    static QStringList storedKeys() { return restorableKeys(); }
    static QStringList observedKeys() { return {QStringLiteral("count")}; }
    // In the order of restorableKeys(): count 3, title "untitled", enabled true, names with "a",
    // color red.
    static QVariantList defaults()
    {
        return {qint64(3), QStringLiteral("untitled"), true, QStringList{QStringLiteral("a")}, QColor(Qt::red)};
    }

    qint64 count() const { return valueForKey(QStringLiteral("count")).toLongLong(); }
    void setCount(qint64 v) { setValue(v, QStringLiteral("count")); }
    QString title() const { return valueForKey(QStringLiteral("title")).toString(); }
    void setTitle(const QString &v) { setValue(v, QStringLiteral("title")); }
};

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QOCoreDataManager::setAlertPresenter([this](const QOError &e) { alerts << e; });
    }
    void TearDown() override
    {
        // The store goes first, so that an alert raised while it closes still reaches the list.
        // The presenter holds this fixture's address and must be gone before the fixture is.
        QOCoreDataManager::setSharedManager(nullptr);
        QOCoreDataManager::setAlertPresenter({});
    }

    // Another folder gives a separate store, but the tag list path is the same for every folder
    // within a test.
    QOCoreDataManager::Configuration config(const QString &folder = QStringLiteral("data/Ombrix/Settings")) const
    {
        QOCoreDataManager::Configuration c;
        c.folderPath = dir.abs(folder);
        c.tagListPath = dir.abs(QStringLiteral("config/tags.plist"));
        return c;
    }
    // Starts a store and installs it as the shared one (the previous one is closed first).
    QOCoreDataManager *start(const QOCoreDataManager::Configuration &c)
    {
        // Closing before creating keeps two stores from having the same file open at once.
        QOCoreDataManager::setSharedManager(nullptr);
        std::unique_ptr<QOCoreDataManager> m = QOCoreDataManager::create(c);
        // The shared manager takes ownership, so the returned pointer is good until the next
        // start() or setSharedManager().
        QOCoreDataManager *raw = m.get();
        QOCoreDataManager::setSharedManager(std::move(m));
        return raw;
    }
    QOCoreDataManager *start() { return start(config()); }
    // The file name has to match the one the store uses in its folder, or the raw helpers would
    // open a different file.
    QString storePath() const { return config().folderPath + QStringLiteral("/settings10"); }

    // Runs SQL on the store file through a connection of the test's own.
    static sqlite3 *openRaw(const QString &path)
    {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        return db;
    }
    static int exec(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    static qint64 count(sqlite3 *db, const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        // A query that yields no row or can't be prepared gives -1, which keeps it apart from a
        // true count of 0.
        const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }

    // Writes a record straight into a closed store file: each value as its own property list.
    static void insertRaw(const QString &path, qint64 objectID, const char *entity, const QString &identifier,
                          const QVariantMap &values)
    {
        sqlite3 *db = openRaw(path);
        sqlite3_stmt *st = nullptr;
        // The entity is used twice: QOTestSettings fills one column as it is and the next as
        // "QOTestSettings QOSettings". The tables must already exist, so a store has to have been
        // started on this file before.
        sqlite3_prepare_v2(db, "INSERT INTO QOObjects VALUES (?1, ?2, ?2 || ' QOSettings', ?3, 0)", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, objectID);
        sqlite3_bind_text(st, 2, entity, -1, SQLITE_TRANSIENT);
        const QByteArray id = identifier.toUtf8();
        sqlite3_bind_text(st, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QByteArray data = ZKPropertyList::toData(it.value());
            const QByteArray key = it.key().toUtf8();
            sqlite3_prepare_v2(db, "INSERT INTO QOValues VALUES (?1, ?2, ?3)", -1, &st, nullptr);
            // The object's number ties each value row to the record inserted above.
            sqlite3_bind_int64(st, 1, objectID);
            sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(st, 3, data.constData(), int(data.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            // Finalized in each round because sqlite3_close() refuses to close a connection that
            // still has open statements.
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
    }

    // Handles events while it waits, so work queued for the main thread can run; a plain sleep
    // would hold it up. The result is false if the condition still fails after the given time, ten
    // seconds by default.
    static bool waitFor(const std::function<bool()> &condition, int msec = 10000) { return QTest::qWaitFor(condition, msec); }

    TestDir dir;
    QList<QOError> alerts;
};
