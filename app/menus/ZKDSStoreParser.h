#pragma once
// Reads the put-back records that the file browser of another system leaves in the ".DS_Store"
// file of a trash folder (a disk carried over from that system): for each item it moved there, a
// record with the structure code "ptbL" naming the folder it came from. Each location found is
// checked and copied into the put-back store (ZKTrashAttributesStore) under the item's path.
//
// The reader takes only what it understands of the "Bud1" layout and tests every bound on full
// 64-bit values, so truncated, oversized or hostile files give no records and never read past
// their data. Stores over kMaxStoreSize are not read (real ones are kilobytes).
//
// A parser keeps a cache of the stores it has read (device, inode, size and change time) and
// reads a store again only when it changed. parse() may be called from any thread; one parser
// runs one parse() at a time.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>

class ZKDSStoreParser {
public:
    static constexpr qint64 kMaxStoreSize = 16 * 1024 * 1024;

    static std::shared_ptr<ZKDSStoreParser> parser() { return std::make_shared<ZKDSStoreParser>(); }

    // Reads `folder`/.DS_Store when it is new or changed and records the put-back locations it
    // holds for the items of `folder`.
    void parse(const QString &folder);
    // Whether the store at this path must be read (not read yet, or changed since).
    bool shouldScanStore(const QString &storePath) const;

    // Record name → structure code → value (QByteArray for "blob", bool, int for "long" and
    // "shor", QString for "ustr"); an empty map when the data is no store or ends before an
    // offset word.
    using Records = QMap<QString, QMap<QString, QVariant>>;
    static Records parseDSStore(const QByteArray &data);
    // The put-back location a "ptbL" value names: only text, given without its leading "/", one
    // trailing "/" dropped when present; null for empty values, non-text values, values with a
    // ".." component or a NUL.
    static QString putBackLocationFromValue(const QVariant &value);

    // How many stores were read (tests).
    int readCount() const { return m_reads; }

private:
    struct Stamp {
        quint64 dev = 0, ino = 0;
        qint64 size = -1, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    static bool stampOf(const QString &path, Stamp *stamp);

    mutable std::mutex m_parseLock;     // one parse() at a time
    QHash<QString, Stamp> m_cache;      // read under m_parseLock
    int m_reads = 0;
};
