#pragma once
// ZKChecksumModel: the digests of a list of items, computed off the main thread, as rows that the
// checksum sheet shows, and their comparison with a checksum the user pastes or with a checksum
// file.
//
// A row is a QVariantMap:
//   "ZKName"      the item's display name
//   "ZKPath"      the item's path (native bytes, QByteArray)
//   "ZKChecksum"  the digest in lower-case hex (absent when the item could not be read)
//   "ZKError"     why the item could not be read ("Permission denied"); such a row never matches
//   "ZKMatched"   the text colour the last comparison gave: green for a match, red for a digest a
//                 checksum file lists otherwise, the palette's text colour else; absent before
//   "ZKStatus"    "matches", "does not match" or empty, from the last comparison
// Rows come in the order of the items; folders, FIFOs, sockets and devices have none.
//
// At most min(4, CPUs) workers digest the items at once, one when the first item lies on a
// rotational disk; the rows are published once, when every worker is done. Main thread only,
// except for the workers, which see nothing of the object.

#include "ZKDigester.h"
#include "ZKFileDesc.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

class ZKChecksumModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool processing READ processing NOTIFY processingChanged)
    Q_PROPERTY(QVariantList checksumDictionaries READ checksumDictionaries NOTIFY checksumDictionariesChanged)
    Q_PROPERTY(QString checksumName READ checksumName NOTIFY checksumNameChanged)
    Q_PROPERTY(QString comparisonChecksum READ comparisonChecksum WRITE setComparisonChecksum NOTIFY
                   comparisonChecksumChanged)

public:
    // How long after the last change of the comparison text the rows are compared again.
    static constexpr int kComparisonDelayMs = 500;

    // A model whose computation has started. An invalid type and length throw
    // std::invalid_argument.
    static ZKChecksumModel *checksumType(ZKDigester::Type type, int length, const ZKFileDescList &descs,
                                         QObject *parent = nullptr);
    ~ZKChecksumModel() override;

    bool processing() const { return m_processing; }
    QVariantList checksumDictionaries() const { return m_rows; }
    QString checksumName() const { return m_name; }
    QString comparisonChecksum() const { return m_comparison; }
    void setComparisonChecksum(const QString &text);
    ZKDigester::Type type() const { return m_type; }
    int length() const { return m_length; }

    // No further item starts; the items being read are finished and delivered.
    void stopProcessing();
    // No further item starts and the items being read are dropped between two reads: for a sheet
    // that goes away.
    void abandonProcessing();
    // Compares the rows with the comparison text and the checksum file read last.
    void compareChecksums();
    // The comparison timer, for tests that drive it.
    QTimer *comparisonTimer() { return &m_comparisonTimer; }

    // Reads a checksum file off the main thread (coreutils lines, plain or --tag) and compares the
    // rows with the digests it lists for them; checksumFileRead() tells how it went.
    void compareWithChecksumFile(const QString &path);

    // Workers a computation over these items would use.
    static int workerCount(const ZKFileDescList &descs);

    // What digests one item on a worker: ZKDigester::digestPath unless a test puts another in its
    // place (null: back to it). Set it before a model starts.
    using ItemDigester = std::function<ZKDigester::Result(const QByteArray &nativePath, ZKDigester::Type type, int length,
                                                          const std::atomic<bool> *abandon, char *buffer, size_t bufferSize)>;
    static void setItemDigester(ItemDigester digester);

Q_SIGNALS:
    void processingChanged(bool processing);
    void checksumDictionariesChanged();
    void checksumNameChanged();
    void comparisonChecksumChanged();
    // After compareWithChecksumFile(): an empty message when the file was read, else why not.
    // `listed` is the number of rows the file lists.
    void checksumFileRead(const QString &message, int listed);
    // A comparison found a matching row (the sound is played then too).
    void matched();

private:
    struct Job;
    explicit ZKChecksumModel(QObject *parent);
    void start(const ZKFileDescList &descs);
    void deliver(const QVariantList &rows);
    void setProcessing(bool on);

    ZKDigester::Type m_type = ZKDigester::MD5;
    int m_length = 0;
    bool m_processing = false;
    QVariantList m_rows;
    QString m_name;
    QString m_comparison;
    QTimer m_comparisonTimer;
    // From the last checksum file: the digests it lists, by native path.
    QHash<QByteArray, QByteArray> m_listed;
    std::shared_ptr<Job> m_job;
};
