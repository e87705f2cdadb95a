#include "ZKPropertyListWriter.h"
#include "ZKAtomicFile.h"
#include "ZKLog.h"
#include "ZKSerialQueue.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <utility>

struct ZKPropertyListWriter::Private {
    Private(const QString &p, double s, ZKPropertyList::Format f, Snapshot snap, const char *cls)
        : path(p), delay(s), format(f), snapshot(std::move(snap)), logClass(cls),
          writer(QStringLiteral("ombrix-plist"))
    {
    }

    mutable std::mutex mutex;
    QString path;                 // guarded by mutex
    const double delay;
    const ZKPropertyList::Format format;
    const Snapshot snapshot;
    const char *logClass;
    std::atomic<quint64> changeCount{0};
    quint64 savedCount = 0;       // guarded by mutex
    bool lastWriteOk = true;      // guarded by mutex
    std::atomic<bool> saveScheduled{false};
    bool writing = false;         // a write queued and not yet done; guarded by mutex
    bool writeAgain = false;      // a write asked for meanwhile; guarded by mutex
    bool writingBinary = false;   // an XML file written in the binary form; on the serial queue only
    QObject context;              // timers and queued calls die with the writer
    ZKSerialQueue writer;

    // Takes a snapshot of everything counted so far and queues its write. While an earlier write
    // is still going on, its snapshot is still held: the values it shares would all be copied by
    // the first change the new snapshot makes (a big store's whole sub-store on the main thread),
    // so the write waits for it to end unless `now` (synchronize()).
    void queueWrite(bool now = false)
    {
        // The count is read before the snapshot: every change it counts is already in the values.
        const quint64 count = changeCount.load();
        QString target;
        {
            std::lock_guard lock(mutex);
            target = path;
            if (writing && !now && !target.isEmpty()) {
                writeAgain = true;
                return;
            }
            if (!target.isEmpty())
                writing = true;
        }
        if (target.isEmpty())
            return;
        QVariant values = snapshot();
        writer.async([this, target, values = std::move(values), count]() mutable {
            QString why;
            const QByteArray data = encode(target, values, &why);
            const bool ok = !data.isEmpty() && ZKAtomicFile::write(target, data, &why);
            values = QVariant();   // let the snapshot go before the next is taken
            {
                std::lock_guard lock(mutex);
                lastWriteOk = ok;
                if (ok)
                    savedCount = std::max(savedCount, count);
                else
                    ZKLog(logClass, "synchronize", why);
            }
            QMetaObject::invokeMethod(&context, [this] { writeDone(); }, Qt::QueuedConnection);
        });
    }

    // The file's bytes in the writer's form. Values the XML form cannot hold (text with a NUL or a
    // lone surrogate, a date beyond the years XML spells) are written in the binary form, which
    // holds every value and is read back the same way: one odd value, set here or by another
    // program, must not stop every later save. Said once each time the form changes.
    QByteArray encode(const QString &target, const QVariant &values, QString *why)
    {
        QByteArray data = ZKPropertyList::toData(values, format, why);
        if (format != ZKPropertyList::Format::Xml)
            return data;
        const bool binary = data.isEmpty();
        if (binary) {
            QString binaryWhy;
            data = ZKPropertyList::toData(values, ZKPropertyList::Format::Binary, &binaryWhy);
            if (data.isEmpty())
                return data;   // no form holds them: the XML form's reason is told
        }
        if (std::exchange(writingBinary, binary) != binary && binary)
            ZKLog(logClass, "synchronize",
                  QStringLiteral("%1: %2; written in the binary form").arg(target, *why));
        return data;
    }

    // On the writer's own thread once a write is done: a write asked for meanwhile goes now.
    void writeDone()
    {
        bool again = false;
        {
            std::lock_guard lock(mutex);
            writing = false;
            again = std::exchange(writeAgain, false) && savedCount != changeCount.load();
        }
        if (again)
            queueWrite();
    }
};

ZKPropertyListWriter::ZKPropertyListWriter(const QString &path, double delaySeconds, ZKPropertyList::Format format,
                                           Snapshot snapshot, const char *logClass)
    : d(std::make_unique<Private>(path, delaySeconds, format, std::move(snapshot), logClass))
{
}

ZKPropertyListWriter::~ZKPropertyListWriter()
{
    d->writer.drain();
}

void ZKPropertyListWriter::noteChange()
{
    ++d->changeCount;
    if (d->saveScheduled.exchange(true))
        return;
    if (!QCoreApplication::instance()) {
        d->saveScheduled = false;   // no event loop: synchronize() writes
        return;
    }
    // Queued to the writer's own thread, so noteChange() may be called from any thread.
    QMetaObject::invokeMethod(&d->context, [this] {
        QTimer::singleShot(int(d->delay * 1000), &d->context, [this] {
            d->saveScheduled = false;
            d->queueWrite();
        });
    }, Qt::QueuedConnection);
}

bool ZKPropertyListWriter::synchronize()
{
    {
        std::lock_guard lock(d->mutex);
        if (d->path.isEmpty())
            return false;
        if (d->savedCount == d->changeCount.load())
            return d->lastWriteOk;
    }
    d->queueWrite(true);
    d->writer.drain();
    std::lock_guard lock(d->mutex);
    return d->lastWriteOk && d->savedCount == d->changeCount.load();
}

bool ZKPropertyListWriter::hasUnsavedChanges() const
{
    std::lock_guard lock(d->mutex);
    return d->savedCount != d->changeCount.load();
}

QString ZKPropertyListWriter::path() const
{
    std::lock_guard lock(d->mutex);
    return d->path;
}

void ZKPropertyListWriter::setPath(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->path = path;
    if (path.isEmpty())
        d->lastWriteOk = false;
}

double ZKPropertyListWriter::delay() const
{
    return d->delay;
}
