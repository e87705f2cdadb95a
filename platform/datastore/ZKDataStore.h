#pragma once
// Named stores of records, each kept in one property-list file in the data-store folder
// ($XDG_DATA_HOME/Ombrix/DataStore).
//
// - store() opens a store once per file and answers the same store for later calls in the process;
//   open() makes a separate instance (tests and tools that read a file afresh).
// - A store holds named sub-stores (storeWithName()), each a record, made empty when first asked
//   for and the same object every time.
// - Changes persist without an explicit save: a change anywhere in the store schedules one write
//   kSaveDelay later (more changes join it); the write takes a snapshot on the main thread and
//   encodes and writes it atomically (temporary file, flush, rename) on a serial queue. Every open
//   store writes what is left at quit (QCoreApplication::aboutToQuit), and synchronize() writes now.
// - A file that is corrupt, truncated or not shaped like a store is moved aside (kept, with a log
//   line) and the store starts empty. Values of an unexpected type inside a good file read as
//   absent where the reader expects a type (the records answer what is stored).
// Stores are used on the main thread only; only their writes run elsewhere.
//
// File form (binary property list): {"$version": 1, "$record": store name, "$key": store name,
// sub-store name: record, …}, each record {"$record": store name, "$key": its key, key: value or
// record, …}. Keys that begin with "$" are the form's own (ZKDataStoreObject::isReservedKey).

#include "ZKDataStoreObject.h"

#include <QString>
#include <memory>

class ZKPropertyListWriter;

class ZKDataStore {
public:
    // Many changes in a burst make one write (scroll positions and expansions change often).
    static constexpr double kSaveDelay = 1.0;   // seconds
    static constexpr qint64 kFileVersion = 1;

    static QString pathToDataStoreFolder();
    // The store named `name` in the file at `filePath`, opened on first use and kept for the process.
    static std::shared_ptr<ZKDataStore> store(const QString &name, const QString &filePath);
    // A separate store on the file, not shared and not written at quit (its destructor writes).
    static std::unique_ptr<ZKDataStore> open(const QString &name, const QString &filePath);
    // Writes every store opened with store() (done at quit by itself).
    static void synchronizeAll();

    ~ZKDataStore();   // writes what is unsaved
    ZKDataStore(const ZKDataStore &) = delete;
    ZKDataStore &operator=(const ZKDataStore &) = delete;

    const QString &name() const { return m_name; }
    QString filePath() const;
    // Where an unusable file was moved at load, or empty.
    const QString &movedAsidePath() const { return m_movedAside; }

    ZKDataStoreObjectPtr storeWithName(const QString &name);
    // Removes everything from the store; sub-stores stay the same (now empty) objects.
    void clearStore();
    // The root record (its values are the sub-stores).
    const ZKDataStoreObjectPtr &root() const { return m_root; }

    bool synchronize();
    bool hasUnsavedChanges() const;

private:
    friend class ZKDataStoreObject;
    ZKDataStore(const QString &name, const QString &filePath);
    void load(const QString &filePath);
    void recordsChanged();
    QVariant snapshot() const;

    QString m_name;
    QString m_movedAside;
    ZKDataStoreObjectPtr m_root;
    std::unique_ptr<ZKPropertyListWriter> m_writer;
};
