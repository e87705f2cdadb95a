#include "ZKThumbnailCache.h"

#include "ZKPathUtilities.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QApplication>
#include <QFileInfo>
#include <QElapsedTimer>
#include <array>
#include <atomic>
#include <cerrno>
#include <poppler-qt6.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef OMBRIX_VERSION
#define OMBRIX_VERSION "0"
#endif

namespace {
const char *const kURIKey = "Thumb::URI";
const char *const kMTimeKey = "Thumb::MTime";
const char *const kSizeKey = "Thumb::Size";
const char *const kMimetypeKey = "Thumb::Mimetype";
const char *const kSoftwareKey = "Software";

// One line in the log for a cache folder that cannot be written, not one per picture.
void reportUnwritable(const QString &folder, const QString &why)
{
    static QMutex mutex;
    static QSet<QString> reported;
    QMutexLocker lock(&mutex);
    if (!reported.contains(folder) && (reported.insert(folder), true))
        qWarning("Thumbnails cannot be stored in %s (%s); they are made again each time.", qPrintable(folder), qPrintable(why));
}

struct FileState {
    bool ok = false;
    bool regular = false;
    qint64 mtime = 0;
    qint64 size = 0;
};

FileState stateOf(const QByteArray &path)
{
    FileState s;
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return s;
    s.ok = true;
    s.regular = S_ISREG(st.st_mode);
    s.mtime = st.st_mtim.tv_sec;
    s.size = st.st_size;
    return s;
}

// Making pictures is background work: a worker thread yields the processors to the main thread
// and to the helpers painting draws on (Qt's own pool splits large fills across threads, and a
// paint waits for them). Raising a thread's niceness needs no privilege; the pool's threads only
// ever make pictures, so they stay this way.
void lowerThumbnailWorkerPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(tid));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, id_t(tid), std::min(nice + ZKThumbnailCache::kWorkerNiceness, 19));
}

// Makes the folder and the ones above it inside the cache, private to the user.
bool makePrivateFolder(const QString &folder)
{
    const QString root = ZKThumbnailCache::cacheRoot();
    QFileInfo info(folder);
    if (info.exists())
        return info.isDir() && info.isWritable();
    if (!QDir().mkpath(folder))
        return false;
    // Each folder we made from the cache's root down is for the user alone.
    for (QString f = folder; f.startsWith(root); f = QFileInfo(f).path()) {
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (f == root)
            break;
    }
    return true;
}

// A PNG chunk: length, type, data and the CRC-32 of type and data.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    QByteArray chunk;
    chunk.reserve(12 + data.size());
    const auto append32 = [&chunk](quint32 v) {
        chunk.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    append32(quint32(data.size()));
    chunk.append(type).append(data);
    quint32 crc = 0xffffffffu;
    for (qsizetype i = 4; i < chunk.size(); ++i)
        crc = table[(crc ^ quint8(chunk.at(i))) & 0xffu] ^ (crc >> 8);
    append32(crc ^ 0xffffffffu);
    return chunk;
}

// The image as PNG with the cache's keys as plain tEXt chunks right after the header (not the text
// the source picture carried). The cache's readers (GLib's and others) read only tEXt, where Qt
// would write a value of 40 characters or more (any URI of a real path) compressed as zTXt. Every
// value of these keys is ASCII.
QByteArray encodeEntry(const QImage &image)
{
    // The same pixels without the text, which Qt's writer would add in its own way.
    const QImage pixels(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Light compression: the pictures are small, and writing them is most of the cost of making them.
    writer.setQuality(90);
    if (!writer.write(pixels))
        return {};
    // The signature, then the header chunk: 4 bytes of length, "IHDR", 13 bytes, 4 of CRC.
    constexpr qsizetype kAfterHeader = 8 + 4 + 4 + 13 + 4;
    if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR")
        return {};
    QByteArray text;
    for (const char *key : {kURIKey, kMTimeKey, kSizeKey, kMimetypeKey, kSoftwareKey})
        if (const QString value = image.text(QString::fromLatin1(key)); !value.isEmpty())
            text += pngChunk("tEXt", QByteArray(key) + '\0' + value.toLatin1());
    return png.insert(kAfterHeader, text);
}

// Writes the image under a temporary name in the folder, then gives it its name: a reader
// never sees half a file.
bool writeAtomically(const QImage &image, const QString &folder, const QString &name)
{
    if (!makePrivateFolder(folder)) {
        reportUnwritable(folder, QStringLiteral("the folder cannot be made or written"));
        return false;
    }
    QTemporaryFile file(folder + QStringLiteral("/.ombrix-XXXXXX.png"));
    file.setAutoRemove(true);
    if (!file.open()) {
        reportUnwritable(folder, file.errorString());
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray png = encodeEntry(image);
    if (png.isEmpty())
        return false;
    if (file.write(png) != png.size() || !file.flush()) {
        reportUnwritable(folder, file.errorString());
        return false;
    }
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(folder + QLatin1Char('/') + name).constData()) != 0) {
        reportUnwritable(folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

bool keysMatch(const QImage &image, const QByteArray &uri, qint64 mtime)
{
    return !image.isNull() && image.text(QString::fromLatin1(kURIKey)).toUtf8() == uri
           && image.text(QString::fromLatin1(kMTimeKey)) == QString::number(mtime);
}

QImage readEntry(const QString &file)
{
    QImageReader reader(file, "png");
    return reader.read();
}

bool isPDF(const QString &mimeType, const QByteArray &path)
{
    if (mimeType == QLatin1String("application/pdf"))
        return true;
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

// The document's first page, scaled to fit a square of `size` pixels; null for a damaged,
// truncated or locked document.
QImage firstPageOfPDF(const QByteArray &path, int size)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(QFile::decodeName(path));
    if (!doc || doc->isLocked() || doc->numPages() < 1)
        return {};
    std::unique_ptr<Poppler::Page> page = doc->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    const double dpi = 72.0 * size / std::max(points.width(), points.height());
    return page->renderToImage(dpi, dpi);
}
} // namespace

ZKThumbnailCache &ZKThumbnailCache::sharedInstance()
{
    static ZKThumbnailCache *cache = [] {
        auto *c = new ZKThumbnailCache;
        // The pictures being made are finished before the program ends; none are started then.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, c, [c] {
                c->m_queue.clear();
                c->m_queued.clear();
                c->m_pool.waitForDone();
            });
        return c;
    }();
    return *cache;
}

ZKThumbnailCache::ZKThumbnailCache(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    m_memory.setMaxCost(int(kMemoryBytes / 1024));   // costs in KiB
}

ZKThumbnailCache::~ZKThumbnailCache()
{
    m_queue.clear();
    m_pool.waitForDone();
}

// ---- Names ------------------------------------------------------------------------------------------

QByteArray ZKThumbnailCache::uriForPath(const QByteArray &nativePath)
{
    return ZKPathUtilities::fileURIForPath(nativePath);
}

QString ZKThumbnailCache::fileNameForURI(const QByteArray &uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
}

QString ZKThumbnailCache::folderForPixels(int pixels)
{
    if (pixels <= 128)
        return QStringLiteral("normal");
    if (pixels <= 256)
        return QStringLiteral("large");
    if (pixels <= 512)
        return QStringLiteral("x-large");
    return QStringLiteral("xx-large");
}

int ZKThumbnailCache::pixelsForFolder(const QString &folder)
{
    if (folder == QLatin1String("normal"))
        return 128;
    if (folder == QLatin1String("large"))
        return 256;
    if (folder == QLatin1String("x-large"))
        return 512;
    return 1024;
}

QString ZKThumbnailCache::cacheRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
}

QString ZKThumbnailCache::failFolderName() { return QStringLiteral("fail/ombrix-") + QStringLiteral(OMBRIX_VERSION); }

bool ZKThumbnailCache::canThumbnailMimeType(const QString &mimeType)
{
    static const QSet<QByteArray> readable = [] {
        QSet<QByteArray> s;
        for (const QByteArray &m : QImageReader::supportedMimeTypes())
            s.insert(m);
        return s;
    }();
    return mimeType == QLatin1String("application/pdf") || readable.contains(mimeType.toLatin1());
}

// ---- Finding and making ---------------------------------------------------------------------------------

QImage ZKThumbnailCache::cachedThumbnail(const QByteArray &path, int pixels)
{
    const FileState state = stateOf(path);
    if (!state.ok || !state.regular)
        return {};
    const QByteArray uri = uriForPath(path);
    const QString name = fileNameForURI(uri);
    const QImage image = readEntry(cacheRoot() + QLatin1Char('/') + folderForPixels(pixels) + QLatin1Char('/') + name);
    return keysMatch(image, uri, state.mtime) ? image : QImage();
}

ZKThumbnailCache::Result ZKThumbnailCache::thumbnailForPath(const QByteArray &path, int pixels)
{
    Result result;
    const QString root = cacheRoot();
    const QByteArray rootBytes = QFile::encodeName(root) + '/';
    // Pictures of the cache itself would feed on themselves.
    if (path.startsWith(rootBytes))
        return result;
    const FileState before = stateOf(path);
    // A FIFO, a device or a folder is never opened.
    if (!before.ok || !before.regular)
        return result;
    const QByteArray uri = uriForPath(path);
    const QString name = fileNameForURI(uri);
    const QString folder = root + QLatin1Char('/') + folderForPixels(pixels);
    const int size = pixelsForFolder(folderForPixels(pixels));
    if (const QImage entry = readEntry(folder + QLatin1Char('/') + name); keysMatch(entry, uri, before.mtime)) {
        result.image = entry;
        return result;
    }
    const QString failFolder = root + QLatin1Char('/') + failFolderName();
    if (keysMatch(readEntry(failFolder + QLatin1Char('/') + name), uri, before.mtime)) {
        result.failed = true;
        return result;
    }
    // What the user cannot read is neither read nor cached.
    if (::access(path.constData(), R_OK) != 0)
        return result;
    const QString mimeType = QMimeDatabase().mimeTypeForFile(QFile::decodeName(path), QMimeDatabase::MatchExtension).name();

    QImage image;
    if (isPDF(mimeType, path)) {
        image = firstPageOfPDF(path, size);
    } else {
        QFile file(QFile::decodeName(path));
        if (file.open(QIODevice::ReadOnly)) {
            QImageReader reader(&file);
            reader.setAutoTransform(true);
            const QSize full = reader.size();
            if (full.isValid() && !full.isEmpty()) {
                const QSize scaled = full.width() <= size && full.height() <= size ? full : full.scaled(size, size, Qt::KeepAspectRatio);
                reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
            }
            image = reader.read();
        }
    }
    // The file changed while it was read: what was read may be neither the old nor the new.
    const FileState after = stateOf(path);
    if (after.mtime != before.mtime || after.size != before.size)
        return result;

    auto label = [&](QImage &img) {
        img.setText(QString::fromLatin1(kURIKey), QString::fromUtf8(uri));
        img.setText(QString::fromLatin1(kMTimeKey), QString::number(before.mtime));
        img.setText(QString::fromLatin1(kSizeKey), QString::number(before.size));
        img.setText(QString::fromLatin1(kMimetypeKey), mimeType);
        img.setText(QString::fromLatin1(kSoftwareKey), QStringLiteral("Ombrix ") + QStringLiteral(OMBRIX_VERSION));
    };
    if (image.isNull()) {
        QImage marker(1, 1, QImage::Format_ARGB32);
        marker.fill(Qt::transparent);
        label(marker);
        writeAtomically(marker, failFolder, name);
        result.failed = true;
        return result;
    }
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The standard's pictures are 8-bit RGBA, whatever the source (a JPEG has no alpha of its own).
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    label(image);
    writeAtomically(image, folder, name);
    result.image = image;
    return result;
}

// ---- The views' side -------------------------------------------------------------------------------------

QByteArray ZKThumbnailCache::keyFor(const QByteArray &path, int pixels, qint64 mtime)
{
    return path + '\0' + QByteArray::number(pixels) + '\0' + QByteArray::number(mtime);
}

QImage ZKThumbnailCache::displayImage(const QImage &entry, int pixels)
{
    if (entry.isNull())
        return entry;
    QImage image = entry;
    // The cache's sizes are steps (128, 256…): the picture is brought to the size it is drawn at
    // here, off the main thread, so that painting copies it instead of scaling it every time.
    if (pixels > 0 && (image.width() > pixels || image.height() > pixels))
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // And in the format the screen's pixmaps use, so that making the pixmap converts nothing.
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != format)
        image = image.convertToFormat(format);
    return image;
}

QPixmap ZKThumbnailCache::thumbnail(const ZKFileServerItem &item, int pixels, bool request)
{
    const ZKFileDescPtr &desc = item.desc();
    if (!desc)
        return {};
    // The modification time is part of the key: a changed file gets a new picture.
    const QDateTime modified = desc->modificationDate();
    const QByteArray key = keyFor(desc->nativePath(), pixels, modified.isValid() ? modified.toSecsSinceEpoch() : 0);
    if (const QPixmap *p = m_memory.object(key))
        return *p;
    if (!request || m_failed.contains(key) || m_running.contains(key))
        return {};
    if (!m_queued.contains(key)) {
        m_queue.append({desc->nativePath(), pixels, key});
        m_queued.insert(key);
    }
    // Asked for while a view paints: the work starts once the paint is over, not in its middle.
    if (!m_schedulePosted) {
        m_schedulePosted = true;
        QMetaObject::invokeMethod(this, [this] {
            m_schedulePosted = false;
            schedule();
        }, Qt::QueuedConnection);
    }
    return {};
}

void ZKThumbnailCache::setWanted(const QSet<QByteArray> &paths)
{
    // Work for items that left the screen is dropped before it starts.
    m_queue.removeIf([&](const Job &job) {
        if (paths.contains(job.path))
            return false;
        m_queued.remove(job.key);
        return true;
    });
}

void ZKThumbnailCache::clearMemory()
{
    m_memory.clear();
    m_failed.clear();
}

int ZKThumbnailCache::pendingCount() const { return int(m_queue.size() + m_running.size()); }

void ZKThumbnailCache::schedule()
{
    while (!m_queue.isEmpty() && m_running.size() < m_pool.maxThreadCount()) {
        // The most recently asked for go first: they are on screen now.
        const Job job = m_queue.takeLast();
        m_queued.remove(job.key);
        m_running.insert(job.key);
        // The pool is waited for before the cache goes, so the workers may hand results to it.
        m_pool.start([this, job] {
            lowerThumbnailWorkerPriority();
            finished(job, displayImage(thumbnailForPath(job.path, job.pixels).image, job.pixels));
        });
    }
}

void ZKThumbnailCache::finished(const Job &job, const QImage &image)
{
    QMutexLocker lock(&m_doneLock);
    m_done.append({job, image});
    // One call on the main thread takes in everything that finished before it runs.
    if (m_takePosted)
        return;
    m_takePosted = true;
    QMetaObject::invokeMethod(this, &ZKThumbnailCache::takeFinished, Qt::QueuedConnection);
}

void ZKThumbnailCache::takeFinished()
{
    QElapsedTimer clock;
    clock.start();
    QList<QByteArray> paths;
    for (;;) {
        Done done;
        {
            QMutexLocker lock(&m_doneLock);
            if (m_done.isEmpty()) {
                m_takePosted = false;
                break;
            }
            // The main thread is not held longer than a slice: the rest come in the next turn,
            // after painting and input.
            if (!paths.isEmpty() && clock.elapsed() >= kTakeInMs) {
                QMetaObject::invokeMethod(this, &ZKThumbnailCache::takeFinished, Qt::QueuedConnection);
                break;
            }
            done = m_done.takeFirst();
        }
        m_running.remove(done.job.key);
        if (!done.image.isNull()) {
            const qint64 cost = std::max<qint64>(1, qint64(done.image.sizeInBytes()) / 1024);
            // The picture is the pixmap's own now (nothing else holds it): taken over, not copied.
            auto *pixmap = new QPixmap(QPixmap::fromImage(std::move(done.image)));
            m_memory.insert(done.job.key, pixmap, cost);
        } else {
            // Not asked for again until the file changes (a new key) or the memory is cleared.
            m_failed.insert(done.job.key);
        }
        paths.append(done.job.path);
    }
    schedule();
    if (!paths.isEmpty())
        Q_EMIT thumbnailsReady(paths);
}
