#pragma once
// The settings store's SQLite file and its writer.
//
// - open() opens (or creates) the file in WAL mode, checks that it is a sound store of ours and
//   reads every row; it never deletes, truncates or rewrites a file it cannot use.
// - Writes run on the store's own serial queue, each save in one transaction with prepared,
//   bound statements. A failed write is logged and its changes are kept: they are written with
//   the next save (later changes of the same record replace earlier ones).
// - The file: a table of records (row id, entity, superentities, identifier, preset flag), unique
//   per entity and identifier, and a table of their values, one binary property list per value.

#include "QOError.h"
#include "QOManagedObjectContext.h"

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;

class QOSQLiteStore {
public:
    static constexpr int kOpenBusyTimeoutMsec = 500;    // another holder of the file: give up soon at start-up
    static constexpr int kWriteBusyTimeoutMsec = 1000;  // a write waits this long for a lock before it is retried later
    static constexpr size_t kValuesPerEncodingThread = 512;   // below this a write encodes on one thread
    static constexpr size_t kRecordsPerEncodingThread = 64;   // below this a write encodes on one thread

    // Opens the store; nullptr with an error when the file cannot be used.
    static std::unique_ptr<QOSQLiteStore> open(const QString &path, QOError *error);
    ~QOSQLiteStore();   // waits for queued writes, then closes the file
    QOSQLiteStore(const QOSQLiteStore &) = delete;
    QOSQLiteStore &operator=(const QOSQLiteStore &) = delete;

    const QString &path() const { return m_path; }
    // The rows read at open (once).
    std::vector<QOStoredRow> takeLoadedRows() { return std::move(m_loaded); }

    // Queues a write of the changes (and of any kept from a failed write). `done` runs on the
    // writer's queue with the outcome.
    void save(std::vector<QOStoreChange> changes, std::function<void(bool ok)> done = {});
    // Waits at most `msec` for every queued write; false when the wait timed out.
    bool waitForWrites(int msec);

    quint64 writeCount() const { return m_writes; }              // transactions committed
    quint64 failedWriteCount() const { return m_failedWrites; }
    qint64 lastWriteMicroseconds() const { return m_lastWriteUsec; }
    size_t keptChangeCount() const { return m_keptCount; }       // changes waiting after a failed write

private:
    struct Writer;
    QOSQLiteStore(QString path, sqlite3 *db);
    bool writePending(QString *error);

    QString m_path;
    sqlite3 *m_db = nullptr;
    std::vector<QOStoredRow> m_loaded;
    std::map<qint64, QOStoreChange> m_pending;     // writer queue only
    std::atomic<quint64> m_writes{0};
    std::atomic<quint64> m_failedWrites{0};
    std::atomic<qint64> m_lastWriteUsec{0};
    std::atomic<size_t> m_keptCount{0};
    std::unique_ptr<Writer> m_writer;
};
