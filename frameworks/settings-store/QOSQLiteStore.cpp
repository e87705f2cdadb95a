/*
 * Keeps settings records in an SQLite file: open() validates the file and loads its rows, and
 * save() writes later changes from a serial queue. Each save merges its changes into m_pending,
 * then writePending() tries to write the whole of it in one transaction. m_pending is emptied only
 * after a commit, so a failed write is carried into the next save. That map belongs to the queue
 * alone, while the counters are atomic so that other threads can read them. The connection is
 * opened on the caller's thread and used on the queue's, and it must outlive the queue.
 */
#include "QOSQLiteStore.h"

#include "ZKCPUs.h"
#include "ZKLog.h"
#include "ZKPropertyList.h"
#include "ZKSerialQueue.h"

#include <QElapsedTimer>
#include <QFile>
#include <future>
#include <thread>
#include <unordered_map>
#include <thread>
#include <sqlite3.h>

namespace {
constexpr int kSchemaVersion = 1;
const QString kSQLiteErrorDomain = QStringLiteral("NSSQLiteErrorDomain");
const QString kIdentifierKey = QStringLiteral("identifier");

QOError sqliteError(sqlite3 *db, int rc, const QString &detail = {})
{
    QOError e;
    e.domain = kSQLiteErrorDomain;
    e.code = rc;
    // With a connection the text is that of its latest failed call, so this has to run before
    // another statement replaces it. Without one, the text is the general one for the code.
    e.localizedDescription = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!detail.isEmpty())
        e.localizedDescription += QStringLiteral(" (%1)").arg(detail);
    return e;
}

// A prepared statement that finalizes itself.
class Statement {
public:
    // When preparing fails m_stmt stays null and ok() is false; finalizing a null statement does
    // nothing, so the destructor needs no test.
    Statement(sqlite3 *db, const char *sql) : m_db(db) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_rc == SQLITE_OK; }
    int rc() const { return m_rc; }
    sqlite3_stmt *get() const { return m_stmt; }
    int step() { return m_rc = sqlite3_step(m_stmt); }
    // Makes the statement ready for another record. Clearing the bindings also drops pointers
    // bound with SQLITE_STATIC, whose buffers may be gone by the next use.
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    QString text(int col) const
    {
        // The text is fetched before its length: sqlite3_column_bytes then counts the bytes of the
        // UTF-8 form. SQL NULL becomes a null string, and an empty text stays empty but not null.
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, col)) : QString();
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc;
};

// Runs a statement that gives no rows (or whose rows don't matter); SQLITE_OK or the error code.
int run(sqlite3 *db, const char *sql)
{
    Statement s(db, sql);
    if (!s.ok())
        return s.rc();
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int bindText(sqlite3_stmt *s, int i, const QString &text)
{
    // A null string is stored as NULL, of which a unique index accepts several; an empty string is
    // a value like others and may occur once per entity.
    if (text.isNull())
        return sqlite3_bind_null(s, i);
    const QByteArray u = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because u is gone before the statement is
    // stepped.
    return sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}
} // namespace

struct QOSQLiteStore::Writer {
    ZKSerialQueue queue{QStringLiteral("com.velnor.Ombrix.OmbrixCoreData.SaveQueue")};
};

QOSQLiteStore::QOSQLiteStore(QString path, sqlite3 *db) : m_path(std::move(path)), m_db(db), m_writer(std::make_unique<Writer>()) {}

QOSQLiteStore::~QOSQLiteStore()
{
    // The queued writes use m_db and m_pending, so the queue has to finish before the connection
    // closes.
    m_writer.reset();   // runs what is queued, then stops
    sqlite3_close_v2(m_db);
}

std::unique_ptr<QOSQLiteStore> QOSQLiteStore::open(const QString &path, QOError *error)
{
    sqlite3 *db = nullptr;
    // SQLite usually hands back a connection even when opening fails, which is why fail closes db
    // in that case too. SQLITE_OPEN_FULLMUTEX has SQLite serialise the use of the connection
    // between threads.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    auto fail = [&](const QOError &e) -> std::unique_ptr<QOSQLiteStore> {
        if (error)
            *error = e;
        sqlite3_close_v2(db);
        return nullptr;
    };
    if (rc != SQLITE_OK)
        return fail(sqliteError(db, rc));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kOpenBusyTimeoutMsec);

    // Only reads until the file is known to be a sound store of ours (or a new, empty one): a file
    // we cannot use stays exactly as the user had it.
    QStringList tables;
    {
        // The underscore is escaped because LIKE takes a bare one as a wildcard. The list decides
        // two things below: no tables means a new file that gets the schema, and tables without
        // QOObjects mean a foreign file.
        Statement s(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        if (!s.ok())
            return fail(sqliteError(db, s.rc()));
        while ((rc = s.step()) == SQLITE_ROW)
            tables << s.text(0);
        if (rc != SQLITE_DONE)
            return fail(sqliteError(db, rc));
    }
    {
        // This runs before the switch to write-ahead logging, which itself changes the file. A
        // sound file gives the single row "ok"; otherwise the first row describes damage and goes
        // into the error.
        Statement s(db, "PRAGMA quick_check");
        if (!s.ok())
            return fail(sqliteError(db, s.rc()));
        rc = s.step();
        if (rc != SQLITE_ROW)
            return fail(sqliteError(db, rc));
        const QString verdict = s.text(0);
        if (verdict != QLatin1String("ok")) {
            QOError e = sqliteError(nullptr, SQLITE_CORRUPT, verdict);
            return fail(e);
        }
    }
    if (!tables.isEmpty() && !tables.contains(QStringLiteral("QOObjects"))) {
        QOError e = sqliteError(nullptr, SQLITE_NOTADB, QStringLiteral("an SQLite database of another kind"));
        return fail(e);
    }
    {
        Statement s(db, "PRAGMA journal_mode = WAL");
        if (!s.ok())
            return fail(sqliteError(db, s.rc()));
        rc = s.step();
        if (rc != SQLITE_ROW)
            return fail(sqliteError(db, rc));
        // SQLite does not report a refused mode change as an error: it answers with the mode in
        // force, so the answer itself is compared.
        if (s.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(sqliteError(nullptr, SQLITE_CANTOPEN, QStringLiteral("write-ahead logging is not available")));
    }
    // Every commit reaches the disk: a save is rare (one per burst of changes) and must survive a crash.
    if ((rc = run(db, "PRAGMA synchronous = FULL")) != SQLITE_OK)
        return fail(sqliteError(db, rc));
    if (tables.isEmpty()) {
        if ((rc = run(db, "BEGIN IMMEDIATE")) != SQLITE_OK)
            return fail(sqliteError(db, rc));
        // The tables, the index and the version are made in one transaction that ends with the
        // last entry, so an interrupted creation leaves no half-made store that the table test
        // above would accept.
        const char *schema[] = {
            "CREATE TABLE QOObjects (objectID INTEGER PRIMARY KEY, entity TEXT NOT NULL, lineage TEXT NOT NULL,"
            " identifier TEXT, preset INTEGER NOT NULL DEFAULT 0)",
            "CREATE UNIQUE INDEX QOObjectsEntityIdentifier ON QOObjects (entity, identifier)",
            "CREATE TABLE QOValues (objectID INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
            " PRIMARY KEY (objectID, key)) WITHOUT ROWID",
            "PRAGMA user_version = 1",
            "COMMIT",
        };
        // The version is written out in the SQL text, so raising the constant alone stops the
        // build here.
        static_assert(kSchemaVersion == 1);
        for (const char *sql : schema) {
            if ((rc = run(db, sql)) != SQLITE_OK) {
                run(db, "ROLLBACK");
                return fail(sqliteError(db, rc));
            }
        }
    }

    std::unique_ptr<QOSQLiteStore> store(new QOSQLiteStore(path, db));
    auto failLoading = [&](int code) {
        // The store already owns the connection, and fail closes it. Clearing the member keeps the
        // store's destructor from closing it a second time.
        store->m_db = nullptr;
        return fail(sqliteError(db, code));
    };
    // Maps a row id to its position in m_loaded. Positions stay correct while the vector grows,
    // where pointers to its elements would not.
    std::unordered_map<qint64, size_t> index;
    {
        Statement s(db, "SELECT objectID, entity, lineage, identifier, preset FROM QOObjects ORDER BY objectID");
        if (!s.ok())
            return failLoading(s.rc());
        while ((rc = s.step()) == SQLITE_ROW) {
            QOStoredRow row;
            row.objectID = sqlite3_column_int64(s.get(), 0);
            row.entity = s.text(1);
            // The inverse of the join in writePending: the names are separated by spaces, so an
            // entity name must not contain one.
            row.lineage = s.text(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (sqlite3_column_type(s.get(), 3) != SQLITE_NULL)
                row.identifier = s.text(3);
            row.preset = sqlite3_column_int(s.get(), 4) != 0;
            index.emplace(row.objectID, store->m_loaded.size());
            store->m_loaded.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE)
            return failLoading(rc);
    }
    {
        Statement s(db, "SELECT objectID, key, value FROM QOValues");
        if (!s.ok())
            return failLoading(s.rc());
        while ((rc = s.step()) == SQLITE_ROW) {
            const auto it = index.find(sqlite3_column_int64(s.get(), 0));
            // Values whose record row is absent are skipped, not treated as an error.
            if (it == index.end())
                continue;
            store->m_loaded[it->second].encodedValues.insert(
                s.text(1), QByteArray(static_cast<const char *>(sqlite3_column_blob(s.get(), 2)), sqlite3_column_bytes(s.get(), 2)));
        }
        if (rc != SQLITE_DONE)
            return failLoading(rc);
    }
    // Start-up should not hang on a locked file, but a write on the queue can afford to wait
    // longer.
    sqlite3_busy_timeout(db, kWriteBusyTimeoutMsec);
    return store;
}

void QOSQLiteStore::save(std::vector<QOStoreChange> changes, std::function<void(bool)> done)
{
    // Capturing this is sound because the destructor drains the queue before it lets go of the
    // members.
    m_writer->queue.async([this, changes = std::move(changes), done = std::move(done)]() mutable {
        for (QOStoreChange &c : changes) {
            // Changes are keyed by row id, so a record changed in three saves while the file was
            // locked is still one entry, merged in the order of the saves.
            const auto it = m_pending.find(c.objectID);
            if (it == m_pending.end())
                m_pending.emplace(c.objectID, std::move(c));
            else
                it->second.merge(std::move(c));
        }
        QString why;
        const bool ok = writePending(&why);
        if (!ok)
            ZKLog("QOCoreDataManager", "mainManagedContextDidSave:",
                  QStringLiteral("%1; the %2 changed records are kept for the next save").arg(why).arg(m_pending.size()));
        m_keptCount = m_pending.size();
        if (done)
            done(ok);
    });
}

bool QOSQLiteStore::writePending(QString *error)
{
    // Nothing to write counts as success, but not as a transaction, so writeCount() stays as it
    // was.
    if (m_pending.empty())
        return true;
    QElapsedTimer timer;
    timer.start();
    auto failWith = [&](int rc) {
        *error = sqliteError(m_db, rc).description();
        run(m_db, "ROLLBACK");
        ++m_failedWrites;
        return false;
    };
    // IMMEDIATE takes the write lock at once, so another writer is met here, after the busy
    // timeout, and not halfway through. No transaction is open if this fails, hence no rollback.
    int rc = run(m_db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        *error = sqliteError(m_db, rc).description();
        ++m_failedWrites;
        return false;
    }
    // Each value is its own small property list, so a change writes only the values that changed.
    // Encoding is most of a large write's cost; big writes share it among threads.
    struct Value {
        qint64 objectID;
        QString key;
        QVariant plist;        // invalid: the key has no value any more
        QByteArray data;
        QString reason;
    };
    std::vector<Value> values;
    for (const auto &[id, c] : m_pending) {
        if (c.kind != QOStoreChange::Kind::Upsert || !c.entity)
            continue;
        for (auto it = c.values.cbegin(); it != c.values.cend(); ++it) {
            const QOAttributeDescription *a = c.entity->attribute(it.key());
            // The identifier is kept in its own column of QOObjects, and a key the entity does not
            // declare has no encoder.
            if (!a || it.key() == kIdentifierKey)
                continue;
            values.push_back(Value{id, it.key(), a->encode(it.value()), {}, {}});
        }
    }
    // Each call touches only the elements from `from` up to `to`. The ranges do not overlap and
    // the vector no longer grows, so the threads need no lock.
    auto encode = [&values](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (values[i].plist.isValid())
                values[i].data = ZKPropertyList::toData(values[i].plist, ZKPropertyList::Format::Binary, &values[i].reason);
        }
    };
    // The division rounds down, so a second thread starts at 1024 values, not at 513. 2000 values
    // give 3 threads if that many processors are usable.
    const size_t threads = std::clamp<size_t>(values.size() / kValuesPerEncodingThread, 1, size_t(ZKCPUs::usable()));
    if (threads == 1) {
        encode(0, values.size());
    } else {
        std::vector<std::thread> workers;
        // Rounded up so that the chunks cover everything: 2000 values on 3 threads give chunks of
        // 667. Workers take 667 to 1333 and 1334 to 1999, and this thread takes the first 667.
        const size_t chunk = (values.size() + threads - 1) / threads;
        for (size_t from = chunk; from < values.size(); from += chunk)
            workers.emplace_back(encode, from, std::min(values.size(), from + chunk));
        encode(0, std::min(values.size(), chunk));
        for (std::thread &w : workers)
            w.join();
    }

    Statement delObject(m_db, "DELETE FROM QOObjects WHERE objectID = ?1");
    Statement delValues(m_db, "DELETE FROM QOValues WHERE objectID = ?1");
    Statement delValue(m_db, "DELETE FROM QOValues WHERE objectID = ?1 AND key = ?2");
    Statement insObject(m_db, "INSERT INTO QOObjects (objectID, entity, lineage, identifier, preset) VALUES (?1, ?2, ?3, ?4, ?5)");
    Statement putValue(m_db, "INSERT OR REPLACE INTO QOValues (objectID, key, value) VALUES (?1, ?2, ?3)");
    for (Statement *st : {&delObject, &delValues, &delValue, &insObject, &putValue}) {
        if (!st->ok())
            return failWith(st->rc());
    }
    auto step = [&](Statement &st) {
        const int r = st.step();
        // The reset comes after the result is saved, and leaves the statement ready on failure as
        // well.
        st.reset();
        return r;
    };
    // Every changed record's row goes first and comes back after, which keeps the (entity,
    // identifier) index unique at every step, whatever order the identifiers changed in.
    for (const auto &[id, c] : m_pending) {
        if (c.kind == QOStoreChange::Kind::Upsert && !c.rowChanged)
            continue;   // only values changed
        // If two records swap the names "A" and "B", updating the first in place would collide
        // with the second. With both rows deleted first, neither insert does.
        sqlite3_bind_int64(delObject.get(), 1, id);
        if ((rc = step(delObject)) != SQLITE_DONE)
            return failWith(rc);
        // For a changed row alone the values stay: they hang on the row id, and the row comes back
        // under the same id.
        if (c.kind == QOStoreChange::Kind::Delete || c.wholeRecord) {
            sqlite3_bind_int64(delValues.get(), 1, id);
            if ((rc = step(delValues)) != SQLITE_DONE)
                return failWith(rc);
        }
    }
    for (const auto &[id, c] : m_pending) {
        if (c.kind != QOStoreChange::Kind::Upsert || !c.entity || !c.rowChanged)
            continue;
        sqlite3_bind_int64(insObject.get(), 1, id);
        bindText(insObject.get(), 2, c.entity->name);
        bindText(insObject.get(), 3, c.entity->lineage.join(QLatin1Char(' ')));
        bindText(insObject.get(), 4, c.identifier);
        sqlite3_bind_int(insObject.get(), 5, c.preset ? 1 : 0);
        if ((rc = step(insObject)) != SQLITE_DONE)
            return failWith(rc);
    }
    for (const Value &v : values) {
        const QByteArray key = v.key.toUtf8();
        // An invalid encoding means the value was cleared, so its stored row is removed and a
        // later load finds none.
        if (!v.plist.isValid()) {
            sqlite3_bind_int64(delValue.get(), 1, v.objectID);
            sqlite3_bind_text(delValue.get(), 2, key.constData(), int(key.size()), SQLITE_STATIC);
            if ((rc = step(delValue)) != SQLITE_DONE)
                return failWith(rc);
            continue;
        }
        if (v.data.isEmpty()) {
            // A value with no stored form would fail every later save too: it is left out.
            ZKLog("QOCoreDataManager", "mainManagedContextDidSave:",
                  QStringLiteral("the value \"%1\" cannot be stored: %2").arg(v.key, v.reason));
            continue;
        }
        sqlite3_bind_int64(putValue.get(), 1, v.objectID);
        // SQLITE_STATIC spares a copy here: key and v.data live until step() has run and dropped
        // the bindings.
        sqlite3_bind_text(putValue.get(), 2, key.constData(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_blob(putValue.get(), 3, v.data.constData(), int(v.data.size()), SQLITE_STATIC);
        if ((rc = step(putValue)) != SQLITE_DONE)
            return failWith(rc);
    }
    if ((rc = run(m_db, "COMMIT")) != SQLITE_OK)
        return failWith(rc);
    m_pending.clear();
    ++m_writes;
    m_lastWriteUsec = timer.nsecsElapsed() / 1000;
    return true;
}

bool QOSQLiteStore::waitForWrites(int msec)
{
    // The promise is shared with the queued task because a wait that times out returns before the
    // task runs, and the task must still find it alive.
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> f = reached->get_future();
    // The queue is serial, so this marker runs after everything queued before it. The result tells
    // only that those writes were tried, not that they succeeded. Called from a `done` callback it
    // can only time out, as the marker waits behind that callback.
    m_writer->queue.async([reached] { reached->set_value(); });
    return f.wait_for(std::chrono::milliseconds(msec)) == std::future_status::ready;
}
