/*
 * Computes digests on a detached thread that spreads the items over workers, then posts the
 * finished rows to the main thread, where they are compared and coloured. The threads work on a
 * shared Job and never dereference the model; the posted call first checks that the model still
 * lives and that the job is still its current one. compareChecksums() derives colour and status
 * afresh from the typed text and the listed digests, so it can run after a change to either and in
 * whatever order they arrive. Reading a checksum file takes the same way out and back.
 */
#include "ZKChecksumModel.h"

#include "ZKCPUs.h"
#include "ZKChecksumFile.h"
#include "ZKSystemSound.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QPointer>

#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcChecksums, "ombrix.checksums")

// Each worker's read buffer: large reads, one allocation per worker.
constexpr size_t kReadSize = 1024 * 1024;
constexpr int kMaximumWorkers = 4;

QColor matchedColor() { return QColor::fromRgbF(0.3f, 0.8f, 0.3f, 1.0f); }
QColor mismatchedColor() { return QColor::fromRgbF(0.85f, 0.1f, 0.1f, 1.0f); }
QColor textColor() { return QGuiApplication::palette().color(QPalette::Active, QPalette::Text); }

// Whether the block device holding the path spins (its queue's "rotational" flag; a partition's
// flag is its disk's).
bool isOnRotationalDisk(const QByteArray &nativePath)
{
    struct stat st {};
    // stat() follows links to the disk that is really read; lstat() helps with a dangling link. If
    // both fail the disk counts as not rotational, which only affects the number of workers.
    if (::stat(nativePath.constData(), &st) != 0 && ::lstat(nativePath.constData(), &st) != 0)
        return false;
    const QString dev = QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
    // A whole disk has its own queue folder. A partition such as 8:1 has none, but its sysfs entry
    // lies inside the disk's, so "/../queue" reaches the right flag. Where neither file exists the
    // answer is false.
    for (const QString &candidate : {dev + QStringLiteral("/queue/rotational"), dev + QStringLiteral("/../queue/rotational")}) {
        QFile f(candidate);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
    }
    return false;
}

ZKChecksumModel::ItemDigester &itemDigester()
{
    static ZKChecksumModel::ItemDigester digester;
    return digester;
}

QString errorText(int error)
{
    char buf[256];
    // The returned pointer is used, not buf: the GNU strerror_r may return a constant string and
    // leave the buffer unfilled.
    return QString::fromLocal8Bit(strerror_r(error, buf, sizeof buf));
}

} // namespace

// What the workers share: the items, the flags the main thread sets, one result slot per item.
struct ZKChecksumModel::Job {
    ZKFileDescList descs;
    ZKDigester::Type type;
    int length;
    // Looked at between two items only, so an item already begun is finished.
    std::atomic<bool> stopped{false};
    // Handed to the digester itself, so that it can give up in the middle of an item.
    std::atomic<bool> abandoned{false};
    // The next item to hand out. It runs past the end of the list, as each worker takes one number
    // too many before it leaves.
    std::atomic<qsizetype> next{0};
    // Sized before the threads start and never resized after, and each slot is written by the one
    // worker that drew its index, so no lock is needed. A slot stays empty when its item was null
    // or never reached.
    std::vector<std::optional<ZKDigester::Result>> results;
};

ZKChecksumModel::ZKChecksumModel(QObject *parent) : QObject(parent)
{
    m_comparisonTimer.setSingleShot(true);
    connect(&m_comparisonTimer, &QTimer::timeout, this, &ZKChecksumModel::compareChecksums);
}

ZKChecksumModel::~ZKChecksumModel()
{
    // Does not wait for the threads. They keep the job alive through their own references and find
    // the flags there.
    if (m_job)
        m_job->abandoned = m_job->stopped = true;
}

ZKChecksumModel *ZKChecksumModel::checksumType(ZKDigester::Type type, int length, const ZKFileDescList &descs,
                                               QObject *parent)
{
    // Checked before anything is allocated, so the throw leaves no model behind.
    if (!ZKDigester::isValid(type, length))
        throw std::invalid_argument("ZKChecksumModel: no digest of this type and length");
    auto *model = new ZKChecksumModel(parent);
    model->m_type = type;
    model->m_length = length;
    model->m_name = ZKDigester::name(type, length);
    // Has to come after type and length are set, because start() copies both into the job.
    model->start(descs);
    return model;
}

void ZKChecksumModel::setItemDigester(ItemDigester digester)
{
    itemDigester() = std::move(digester);
}

int ZKChecksumModel::workerCount(const ZKFileDescList &descs)
{
    if (descs.isEmpty())
        return 0;
    // Several readers on a spinning disk would make it seek back and forth. Only the first item is
    // looked at, so a list across several disks is judged by that one.
    if (descs.first() && isOnRotationalDisk(descs.first()->nativePath()))
        return 1;
    // The smallest of the three limits: with 8 usable CPUs, 100 items get 4 workers and 3 items
    // get 3.
    return int(std::min<qsizetype>({kMaximumWorkers, ZKCPUs::usable(), descs.size()}));
}

void ZKChecksumModel::start(const ZKFileDescList &descs)
{
    setProcessing(true);
    auto job = std::make_shared<Job>();
    job->descs = descs;
    job->type = m_type;
    job->length = m_length;
    job->results.resize(size_t(descs.size()));
    m_job = job;
    const QPointer<ZKChecksumModel> self(this);
    // Copied here on the calling thread, so replacing the digester later does not disturb a run
    // under way.
    const ItemDigester digest = itemDigester() ? itemDigester() : ItemDigester(&ZKDigester::digestPath);
    std::thread([job, self, digest] {
        // Worked out on this thread because it touches the disk, which could hold up the main
        // thread.
        const int workers = workerCount(job->descs);
        std::atomic<bool> failed{false};
        if (workers > 0) {
            ZKCPUs::runOnThreads(workers, [&] {
                try {
                    std::unique_ptr<char[]> buffer(new char[kReadSize]);
                    for (;;) {
                        if (job->stopped || failed)
                            return;
                        // The atomic increment gives each index to a single worker, and a slow
                        // item holds back only the worker that has it.
                        const qsizetype i = job->next++;
                        if (i >= job->descs.size())
                            return;
                        const ZKFileDescPtr &desc = job->descs[i];
                        if (!desc)
                            continue;
                        job->results[size_t(i)] = digest(desc->nativePath(), job->type, job->length, &job->abandoned,
                                                         buffer.get(), kReadSize);
                    }
                } catch (const std::exception &e) {
                    // Keeps the other workers from taking further items. The results already
                    // stored are still turned into rows.
                    failed = true;
                    qCWarning(lcChecksums, "-[ZKChecksumModel checksumType:checksumLength:forDescs:] exception (worker): %s", e.what());
                } catch (...) {
                    failed = true;
                    qCWarning(lcChecksums, "-[ZKChecksumModel checksumType:checksumLength:forDescs:] exception (worker)");
                }
            });
        }
        // The rows, in item order, made here; their colours are the comparison's, on the main thread.
        QVariantList rows;
        for (qsizetype i = 0; i < job->descs.size(); ++i) {
            const auto &r = job->results[size_t(i)];
            // After a stop or a failure the unreached items have empty slots and get no row, so
            // rows can be fewer than items and their positions need not agree.
            if (!r || r->kind == ZKDigester::Result::NoDigest || r->kind == ZKDigester::Result::Abandoned)
                continue;
            QVariantMap row{{QStringLiteral("ZKName"), job->descs[i]->displayName()},
                            {QStringLiteral("ZKPath"), job->descs[i]->nativePath()}};
            if (r->kind == ZKDigester::Result::Digest)
                row.insert(QStringLiteral("ZKChecksum"), QString::fromLatin1(r->hex));
            else
                row.insert(QStringLiteral("ZKError"), errorText(r->error));
            rows << row;
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;   // the program is ending
        // Posted to the application and not to the model, which may be destroyed at any time on
        // the main thread. The pointer is therefore tested only there, where it cannot change
        // during the test.
        QMetaObject::invokeMethod(app, [self, job, rows] {
            if (self && self->m_job == job)
                self->deliver(rows);
        }, Qt::QueuedConnection);
    }).detach();
}

void ZKChecksumModel::deliver(const QVariantList &rows)
{
    // The job is dropped first, so a stop called from one of the signals below finds nothing to
    // flag. The rows are in place before processing turns false, and a listener to that signal can
    // read them; their colours follow with the comparison.
    m_job.reset();
    m_rows = rows;
    Q_EMIT checksumDictionariesChanged();
    setProcessing(false);
    compareChecksums();
}

void ZKChecksumModel::setProcessing(bool on)
{
    if (m_processing == on)
        return;
    m_processing = on;
    Q_EMIT processingChanged(on);
}

void ZKChecksumModel::stopProcessing()
{
    // The job is kept, so deliver() still accepts the rows finished so far. Processing turns false
    // here already, before those rows arrive.
    if (m_job)
        m_job->stopped = true;
    setProcessing(false);
}

void ZKChecksumModel::abandonProcessing()
{
    if (m_job)
        m_job->abandoned = m_job->stopped = true;
    setProcessing(false);
}

void ZKChecksumModel::setComparisonChecksum(const QString &text)
{
    // Setting the same text again neither signals nor restarts the delay.
    if (text == m_comparison)
        return;
    m_comparison = text;
    Q_EMIT comparisonChecksumChanged();
    m_comparisonTimer.start(kComparisonDelayMs);   // restarts: one comparison after the last edit
}

void ZKChecksumModel::compareChecksums()
{
    bool anyMatch = false;
    QVariantList rows;
    rows.reserve(m_rows.size());
    for (const QVariant &v : std::as_const(m_rows)) {
        QVariantMap row = v.toMap();
        const QString digest = row.value(QStringLiteral("ZKChecksum")).toString();
        const auto listed = m_listed.constFind(row.value(QStringLiteral("ZKPath")).toByteArray());
        QColor color = textColor();
        QString status;
        if (!digest.isEmpty()) {
            // An empty comparison text matches nothing. Case is ignored, so a checksum pasted in
            // capitals matches the lower-case digest.
            const bool typedMatch = !m_comparison.isEmpty() && digest.compare(m_comparison, Qt::CaseInsensitive) == 0;
            const bool listedMatch = listed != m_listed.cend() && digest.compare(QString::fromLatin1(*listed), Qt::CaseInsensitive) == 0;
            // Either source is enough: a row whose digest equals the typed text is green even if
            // the checksum file lists another one. Typed text that differs leaves the row in the
            // normal colour, as it may be meant for another item; only a listed digest can turn it
            // red.
            if (typedMatch || listedMatch) {
                color = matchedColor();
                status = tr("matches");
                anyMatch = true;
            } else if (listed != m_listed.cend()) {
                color = mismatchedColor();
                status = tr("does not match");
            }
        }
        row.insert(QStringLiteral("ZKMatched"), color);
        row.insert(QStringLiteral("ZKStatus"), status);
        rows << row;
    }
    m_rows = rows;
    Q_EMIT checksumDictionariesChanged();
    // Once per comparison, however many rows match.
    if (anyMatch) {
        ZKSystemSound::sharedInstance().playCompleteSound();
        Q_EMIT matched();
    }
}

void ZKChecksumModel::compareWithChecksumFile(const QString &path)
{
    const QPointer<ZKChecksumModel> self(this);
    const int hexLength = ZKDigester::hexLength(m_type, m_length);
    std::thread([self, path, hexLength] {
        QString error;
        const QList<ZKChecksumFile::Entry> entries = ZKChecksumFile::read(path, &error);
        // Names in the list are relative to the list's own folder, not to the program's current
        // one.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        QHash<QByteArray, QByteArray> listed = ZKChecksumFile::digestsByPath(entries, hexLength, folder);
        // An unreadable file already has its message. This branch is for one that was read but
        // gave no digest of the wanted length that could be assigned to a path.
        if (error.isEmpty() && listed.isEmpty()) {
            // Nothing of this length: name what the lengths found suggest.
            QHash<int, int> lengths;
            for (const ZKChecksumFile::Entry &e : entries)
                ++lengths[int(e.hex.size())];
            int common = 0;
            // Finds the most frequent length. With three digests of 64 digits and one of 32 it
            // ends at 64, and the message names SHA2 256. A tie goes to whichever the hash yields
            // first; without entries it stays 0, which suggests nothing and leads to the general
            // message.
            for (auto it = lengths.cbegin(); it != lengths.cend(); ++it)
                if (!common || it.value() > lengths.value(common))
                    common = it.key();
            const QString suggested = ZKChecksumFile::suggestedName(common);
            error = suggested.isEmpty()
                ? QCoreApplication::translate("ZKChecksumModel", "The file lists no checksums of this kind.")
                : QCoreApplication::translate("ZKChecksumModel", "The file lists %1 checksums, not these.").arg(suggested);
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [self, error, listed] {
            if (!self)
                return;
            // Replaces the digests of the previous file, also after a failure, when the new set is
            // empty and old red or green marks from a file disappear. Rows delivered later are
            // compared with this set too.
            self->m_listed = listed;
            self->compareChecksums();
            int count = 0;
            // Counts the rows the file mentions, whether their digests agree or not, and also rows
            // that hold an error.
            for (const QVariant &v : std::as_const(self->m_rows))
                count += listed.contains(v.toMap().value(QStringLiteral("ZKPath")).toByteArray());
            Q_EMIT self->checksumFileRead(error, count);
        }, Qt::QueuedConnection);
    }).detach();
}
