// Thumbnails in the freedesktop cache: names as GLib makes them, the keys and modes of the
// entries, entries GLib's own check takes as valid, entries of other programs, making again after
// a change, and bad files that must neither crash nor block.

#include "ZKThumbnailCache.h"

#include "LogCapture.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QFileInfo>
#include <QDateTime>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// One flat colour, so a test can check any pixel after scaling without caring about interpolation.
QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The CRC of a PNG chunk (type and data).
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// Computes where the entry belongs without looking at the disk. It uses the cache's own naming
// functions, so it is only as good as the test of names below.
QString entryPath(const QString &file, const QString &folder = QStringLiteral("normal"))
{
    const QByteArray uri = ZKThumbnailCache::uriForPath(QFile::encodeName(file));
    return ZKThumbnailCache::cacheRoot() + '/' + folder + '/' + ZKThumbnailCache::fileNameForURI(uri);
}

unsigned modeOf(const QString &path)
{
    // Zeroed first, so a failed stat gives mode 0, which matches none of the expected modes.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    return st.st_mode & 07777;
}

// A PDF with one page of each colour, drawn by Qt's own writer.
QByteArray pdfOf(std::initializer_list<QColor> pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the writer's width and height are those of the whole page, so the fill below
    // reaches its edges.
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    bool first = true;
    for (const QColor &color : pages) {
        // The writer starts with a page already open. A new one is begun only between colours, so
        // two colours give two pages and no blank one.
        if (!first)
            writer.newPage();
        first = false;
        painter.fillRect(QRect(QPoint(), QSize(writer.width(), writer.height())), color);
    }
    // Ending the painter finishes the document; bytes returned before that would lack the end of
    // the PDF.
    painter.end();
    return bytes;
}

// A PDF locked with a password that is not empty (the standard handler's keys do not match the
// empty password, so no reader can open it without one).
QByteArray lockedPDF()
{
    // 64 hex digits make the 32 bytes that /O and /U each hold.
    const QByteArray key(64, 'a');
    return "%PDF-1.4\n"
           "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
           "4 0 obj << /Filter /Standard /V 1 /R 2 /O <" + key + "> /U <" + key + "> /P -4 >> endobj\n"
           "trailer << /Root 1 0 R /Size 5 /Encrypt 4 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] >>\n"
           "%%EOF\n";
}

// Removes the whole cache root at both ends: before, because an earlier test may have left
// entries, and after, also when an ASSERT returns early. It is declared ahead of the TestDir and
// the cache object, so its destructor runs after theirs.
struct CleanCache {
    CleanCache() { QDir(ZKThumbnailCache::cacheRoot()).removeRecursively(); }
    ~CleanCache() { QDir(ZKThumbnailCache::cacheRoot()).removeRecursively(); }
};
} // namespace

TEST(ThumbnailCache, NamesAreGLibsURIsAndTheirMD5)
{
    struct Case { QByteArray path; QByteArray uri; };
    const Case cases[] = {
        // As `gio info` shows it: QUrl would leave [ ] and ; alone.
        {"/tmp/a[b];c \xc3\xa9#%.png", "file:///tmp/a%5Bb%5D%3Bc%20%C3%A9%23%25.png"},
        {"/x/!$&'()*+,=:@~-._/y", "file:///x/!$&'()*+,=:@~-._/y"},
        {"/x/\xff\xfe name?", "file:///x/%FF%FE%20name%3F"},   // not UTF-8: the raw bytes
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZKThumbnailCache::uriForPath(c.path), c.uri);
        // The entry's name is the MD5 of the URI's bytes in hex, so a single character escaped
        // differently would lead to another file and the entry would not be shared.
        EXPECT_EQ(ZKThumbnailCache::fileNameForURI(c.uri),
                  QString::fromLatin1(QCryptographicHash::hash(c.uri, QCryptographicHash::Md5).toHex()) + ".png");
    }
    // The loop above computes its expected names with Qt's hash; this literal pins one name
    // independently of it.
    EXPECT_EQ(ZKThumbnailCache::fileNameForURI("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    struct Size { int pixels; const char *folder; };
    // The limits are inclusive: 128 is still "normal" and 129 already "large". A request as big as
    // 2048 still gets a folder.
    for (const Size &s : {Size{48, "normal"}, {128, "normal"}, {129, "large"}, {256, "large"}, {512, "x-large"}, {2048, "xx-large"}})
        EXPECT_EQ(ZKThumbnailCache::folderForPixels(s.pixels), s.folder) << s.pixels;
}

TEST(ThumbnailCache, EntriesCarryTheirKeysWithPrivateModesAndAreMadeAgainAfterAChange)
{
    CleanCache clean;
    TestDir d;
    const QString file = d.file("a[b];c \xc3\xa9#%.png", pngOf({300, 200}, Qt::green));
    const QByteArray path = QFile::encodeName(file);
    const auto made = ZKThumbnailCache::thumbnailForPath(path, 100);
    ASSERT_FALSE(made.image.isNull());
    // The result has the size of the cache folder, not the 100 asked for: 300 × 200 fitted into
    // 128 gives 128 wide and 200 × 128 / 300 = 85.3, cut to 85.
    EXPECT_EQ(made.image.size(), QSize(128, 85));
    const QString entry = entryPath(file);
    ASSERT_TRUE(QFile::exists(entry));
    QImageReader reader(entry);
    const QImage stored = reader.read();
    struct stat st {};
    ::stat(path.constData(), &st);
    EXPECT_EQ(stored.text("Thumb::URI").toUtf8(), ZKThumbnailCache::uriForPath(path));
    // The key holds whole seconds; the nanoseconds of the file's time are left out.
    EXPECT_EQ(stored.text("Thumb::MTime"), QString::number(st.st_mtim.tv_sec));
    EXPECT_EQ(stored.text("Thumb::Size"), QString::number(st.st_size));
    EXPECT_EQ(stored.text("Thumb::Mimetype"), "image/png");
    EXPECT_TRUE(stored.text("Software").startsWith("Ombrix"));
    EXPECT_EQ(modeOf(entry), 0600u);
    EXPECT_EQ(modeOf(ZKThumbnailCache::cacheRoot()), 0700u);
    EXPECT_EQ(modeOf(ZKThumbnailCache::cacheRoot() + "/normal"), 0700u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(ZKThumbnailCache::cacheRoot() + "/normal").entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The file changes: the entry's time no longer matches, so it is made again.
    d.setTime("a[b];c \xc3\xa9#%.png", QDateTime::currentDateTime().addSecs(-3600));
    ::stat(path.constData(), &st);
    ASSERT_FALSE(ZKThumbnailCache::thumbnailForPath(path, 100).image.isNull());
    // The entry's name depends on the path alone, so the new entry replaces the old one at the
    // same place and only its time key tells them apart.
    EXPECT_EQ(QImageReader(entry).read().text("Thumb::MTime"), QString::number(st.st_mtim.tv_sec));
    // The large size has its own entry.
    ASSERT_FALSE(ZKThumbnailCache::thumbnailForPath(path, 200).image.isNull());
    // 200 is above 128 and goes to "large": 256 wide and 200 × 256 / 300 = 170.7, cut to 170.
    EXPECT_EQ(QImageReader(entryPath(file, "large")).read().size(), QSize(256, 170));
}

TEST(ThumbnailCache, GLibTakesTheEntriesAsValidAndTheyAreRGBAWithPlainText)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    CleanCache clean;
    TestDir d;
    // What GLib says of the file's thumbnail in this test's cache.
    const auto gioSays = [&](const QString &file) {
        QProcess process;
        // Starts from the test's own environment, so that gio looks in the same cache as the code
        // under test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Makes gio read the file through GLib's local file code instead of a separate file system
        // service.
        env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
        process.setProcessEnvironment(env);
        process.start(gio, {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("thumbnail::is-valid,thumbnail::path"), file});
        process.waitForFinished(-1);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    QByteArray jpeg;
    {
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(photo.save(&buffer, "JPEG"));
    }
    // A picture with text of its own, which the entry does not take over.
    QByteArray commented;
    {
        QImage picture(300, 200, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        picture.setText(QStringLiteral("Comment"), QStringLiteral("caf\u00e9 \u2603 and a comment long enough to be compressed"));
        QBuffer buffer(&commented);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    struct Case { const char *what; QString file; };
    const Case cases[] = {
        {"a picture with a name of some length", d.file("a picture with a rather long name [1].png", commented)},
        {"a JPEG", d.file("photo.jpg", jpeg)},
    };
    for (const Case &c : cases) {
        // A condition on the test data: the URI must be long enough that a PNG writer might choose
        // to compress it. With a short one, finding no zTXt chunk would prove little.
        ASSERT_GE(ZKThumbnailCache::uriForPath(QFile::encodeName(c.file)).size(), 40) << c.what;
        // The sizes go upwards on purpose. In the second round the "normal" entry exists as well,
        // and gio must name the "large" one.
        for (const auto &[pixels, folder] : {std::pair{128, "normal"}, std::pair{256, "large"}}) {
            ASSERT_FALSE(ZKThumbnailCache::thumbnailForPath(QFile::encodeName(c.file), pixels).image.isNull()) << c.what;
            const QString entry = entryPath(c.file, QString::fromLatin1(folder));
            const QString said = gioSays(c.file);
            EXPECT_TRUE(said.contains(QStringLiteral("thumbnail::path: ") + entry)) << c.what << "\n" << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("thumbnail::is-valid: TRUE"))) << c.what << "\n" << said.toStdString();

            // 8-bit RGBA; the keys in plain text chunks before the pixels, none compressed.
            QFile f(entry);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray png = f.readAll();
            // 33 bytes are the 8-byte signature and the whole IHDR chunk: 4 for the length, 4 for
            // the type, 13 of data and 4 of CRC. The fixed offsets below lie inside them.
            ASSERT_GT(png.size(), 33);
            // IHDR's data starts at 16; width and height take 8 bytes, so the bit depth is at 24
            // and the colour type at 25.
            EXPECT_EQ(int(png.at(24)), 8) << c.what;   // bit depth
            EXPECT_EQ(int(png.at(25)), 6) << c.what;   // colour type: RGB with alpha
            QStringList chunks, keys;
            // Walks the chunks after the signature. A chunk takes 12 bytes besides its data, so
            // the loop runs only while a length, a type and a CRC can still fit.
            for (qsizetype at = 8; at + 12 <= png.size();) {
                const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
                const QByteArray type = png.mid(at + 4, 4);
                const QByteArray data = png.mid(at + 8, length);
                // Each type is noted once, at its first appearance, so the positions compared
                // below are those of the first tEXt and the first IDAT.
                if (!chunks.contains(QString::fromLatin1(type)))
                    chunks << QString::fromLatin1(type);
                if (type == "tEXt")
                    keys << QString::fromLatin1(data.left(data.indexOf('\0')));
                // The CRC covers type and data but not the length, hence 4 + length bytes from at
                // + 4; the stored value follows the data.
                EXPECT_EQ(crc32(png.mid(at + 4, 4 + length)), qFromBigEndian<quint32>(png.constData() + at + 8 + length)) << type.constData();
                at += 12 + length;
            }
            EXPECT_FALSE(chunks.contains("zTXt")) << c.what;
            EXPECT_FALSE(chunks.contains("iTXt")) << c.what;
            // A missing tEXt would give index -1 and pass here; the exact list of keys below
            // catches that case.
            EXPECT_LT(chunks.indexOf("tEXt"), chunks.indexOf("IDAT")) << c.what;
            keys.sort();
            // An exact list, so the picture's own "Comment" must be gone as well as the five keys
            // present.
            EXPECT_EQ(keys, QStringList({"Software", "Thumb::MTime", "Thumb::Mimetype", "Thumb::Size", "Thumb::URI"})) << c.what;
        }
    }
}

TEST(ThumbnailCache, AnotherProgramsValidEntryIsUsedAndOneWithWrongKeysIsNot)
{
    CleanCache clean;
    TestDir d;
    // The content is plain text, so no picture can be made from it, and one that comes back must
    // be the entry written below.
    const QString film = d.file("film.mp4", "not really a film");
    const QByteArray path = QFile::encodeName(film);
    struct stat st {};
    ::stat(path.constData(), &st);
    // CleanCache has removed the folder, and saving an image does not create it.
    QDir().mkpath(ZKThumbnailCache::cacheRoot() + "/normal");
    // Writes to the film's own place in the cache whatever URI is given, so an entry can lie under
    // the right name and still carry the keys of another file.
    auto writeEntry = [&](const QByteArray &uri, qint64 mtime) {
        QImage image(128, 72, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.setText("Thumb::URI", QString::fromUtf8(uri));
        image.setText("Thumb::MTime", QString::number(mtime));
        image.setText("Software", "GNOME::ThumbnailFactory");
        ASSERT_TRUE(image.save(entryPath(film), "PNG"));
    };
    writeEntry(ZKThumbnailCache::uriForPath(path), st.st_mtim.tv_sec);
    const auto found = ZKThumbnailCache::thumbnailForPath(path, 128);
    ASSERT_FALSE(found.image.isNull());
    EXPECT_EQ(found.image.size(), QSize(128, 72));
    // The red is the stand-alone entry's colour, which shows that its pixels were used.
    EXPECT_EQ(found.image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(ZKThumbnailCache::cachedThumbnail(path, 128).size(), QSize(128, 72));
    // Wrong time or wrong URI: not this file's picture. We cannot make one of a film here, so
    // the answer is none (and a marker of the failure).
    for (const auto &[uri, mtime] : {std::pair{ZKThumbnailCache::uriForPath(path), qint64(st.st_mtim.tv_sec) + 1},
                                     std::pair{QByteArray("file:///elsewhere/film.mp4"), qint64(st.st_mtim.tv_sec)}}) {
        // Overwrites the valid entry. The first round is one second off in time with the right
        // URI, the second has the right time with a foreign URI, so each key is tested alone.
        writeEntry(uri, mtime);
        EXPECT_TRUE(ZKThumbnailCache::cachedThumbnail(path, 128).isNull());
        EXPECT_TRUE(ZKThumbnailCache::thumbnailForPath(path, 128).image.isNull());
    }
}

TEST(ThumbnailCache, BadFilesGiveNoPictureNeverACrashOrAWait)
{
    CleanCache clean;
    TestDir d;
    const QString failFolder = ZKThumbnailCache::cacheRoot() + '/' + ZKThumbnailCache::failFolderName();
    struct Case {
        const char *what;
        QString file;
        bool marker;   // a failure marker is written
    };
    // A PNG whose header claims 50,000 × 50,000 pixels.
    QByteArray huge = pngOf({1, 1}, Qt::blue);
    // Bytes 16 to 23 are width and height, and 0xc350 is 50,000. At four bytes a pixel the image
    // would need 10 GB, while the file stays tiny.
    huge.replace(16, 8, QByteArray::fromHex("0000c3500000c350"));
    // The checksum has to fit the changed header, or a reader would refuse the file for its CRC
    // and the size would never matter.
    const quint32 crc = crc32(huge.mid(12, 17));   // "IHDR" and its 13 bytes
    // The CRC is stored with its highest byte first, right after the 13 bytes of IHDR data, at 29
    // to 32.
    huge[29] = char(crc >> 24);
    huge[30] = char(crc >> 16);
    huge[31] = char(crc >> 8);
    huge[32] = char(crc);
    const QString fifo = d.abs("pipe.jpg");
    // Nobody writes to this pipe, so an ordinary open for reading would wait forever and hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString inCache = ZKThumbnailCache::cacheRoot() + "/normal/own.png";
    QDir().mkpath(ZKThumbnailCache::cacheRoot() + "/normal");
    QFile own(inCache);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(pngOf({10, 10}, Qt::red));
    own.close();
    // A marker is expected for regular files whose content gives no picture. The pipe, the folder
    // and the file inside the cache are turned down for what or where they are, and leave none.
    const Case cases[] = {
        {"a corrupt picture", d.file("corrupt.png", "\x89PNG\r\n\x1a\nrubbish"), true},
        {"a truncated picture", d.file("cut.png", pngOf({64, 64}, Qt::red).left(60)), true},
        {"a header claiming 50,000 × 50,000 pixels", d.file("huge.png", huge), true},
        {"a FIFO named .jpg is never opened", fifo, false},
        {"a folder", d.dir("folder.png"), false},
        {"a picture inside the cache", inCache, false},
        {"a corrupt PDF", d.file("corrupt.pdf", "%PDF-1.4\nrubbish\n%%EOF\n"), true},
        {"a truncated PDF", d.file("cut.pdf", pdfOf({Qt::red}).left(200)), true},
        {"a PDF locked with a password", d.file("locked.pdf", lockedPDF()), true},
    };
    for (const Case &c : cases) {
        const auto result = ZKThumbnailCache::thumbnailForPath(QFile::encodeName(c.file), 128);
        EXPECT_TRUE(result.image.isNull()) << c.what;
        EXPECT_EQ(result.failed, c.marker) << c.what;
        // The marker has the same file name as the entry would have, but lies in the fail folder.
        EXPECT_EQ(QFile::exists(failFolder + '/' + QFileInfo(entryPath(c.file)).fileName()), c.marker) << c.what;
    }
    // A marked failure is not tried again until the file changes.
    const QString corrupt = d.abs("corrupt.png");
    EXPECT_TRUE(ZKThumbnailCache::thumbnailForPath(QFile::encodeName(corrupt), 128).failed);
}

TEST(ThumbnailCache, APDFShowsItsFirstPage)
{
    CleanCache clean;
    TestDir d;
    // Named as a PDF, and a PDF under another name (its content says what it is).
    for (const QString &name : {QStringLiteral("two pages.pdf"), QStringLiteral("report.bin")}) {
        // The pages differ in colour, so red in the middle proves that the first one was drawn and
        // not the last.
        const QString file = d.file(name, pdfOf({Qt::red, Qt::blue}));
        const auto made = ZKThumbnailCache::thumbnailForPath(QFile::encodeName(file), 128);
        ASSERT_FALSE(made.image.isNull()) << qPrintable(name);
        EXPECT_FALSE(made.failed);
        // A4 upright: as tall as the size, about 0.7 of it wide.
        EXPECT_NEAR(made.image.height(), 128, 1) << qPrintable(name);
        // A4 is 210 × 297 mm, and 128 × 210 / 297 is 90.5; the tolerance of 1 allows rounding
        // either way.
        EXPECT_NEAR(made.image.width(), 91, 1) << qPrintable(name);
        EXPECT_EQ(made.image.pixelColor(made.image.rect().center()), QColor(Qt::red)) << qPrintable(name);
        // Reads the stored entry too, so that the returned picture and the one on disk are both
        // checked.
        const QImage stored = QImageReader(entryPath(file)).read();
        ASSERT_FALSE(stored.isNull()) << qPrintable(name);
        EXPECT_EQ(stored.pixelColor(stored.rect().center()), QColor(Qt::red)) << qPrintable(name);
    }
    EXPECT_TRUE(ZKThumbnailCache::canThumbnailMimeType("application/pdf"));
}

TEST(ThumbnailCache, AFileTheUserCannotReadIsNeitherReadNorCached)
{
    CleanCache clean;
    TestDir d;
    const QString secret = d.file("secret.png", pngOf({20, 20}, Qt::red));
    d.setMode("secret.png", 0);
    // Root may read a file whatever its mode, so the check only means something under an ordinary
    // user.
    runAsUnprivileged([&] {
        const auto result = ZKThumbnailCache::thumbnailForPath(QFile::encodeName(secret), 128);
        EXPECT_TRUE(result.image.isNull());
        // Being unable to read a file says nothing about its content, so it does not count as a
        // failure to make a picture.
        EXPECT_FALSE(result.failed);
    });
    EXPECT_FALSE(QFile::exists(entryPath(secret)));
}

TEST(ThumbnailCache, AnUnwritableCacheStillGivesPicturesAndSaysSoOnce)
{
    CleanCache clean;
    TestDir d;
    QDir().mkpath(ZKThumbnailCache::cacheRoot());
    // A file in the folder's place also stops root from storing entries, which a read-only folder
    // would not.
    QFile blocker(ZKThumbnailCache::cacheRoot() + "/normal");   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Set up before the first request, since the message is expected only once and could otherwise
    // be missed.
    LogCapture log;
    for (const char *name : {"one.png", "two.png"}) {
        const auto result = ZKThumbnailCache::thumbnailForPath(QFile::encodeName(d.file(name, pngOf({40, 40}, Qt::red))), 128);
        EXPECT_FALSE(result.image.isNull()) << name;
    }
    qsizetype lines = 0;
    for (const QString &line : log.lines())
        lines += line.contains("Thumbnails cannot be stored");
    EXPECT_EQ(lines, 1);
}

TEST(ThumbnailCache, TheViewsGetEveryPictureOnceAndFailuresAreNotAskedForAgain)
{
    CleanCache clean;
    TestDir d;
    ZKThumbnailCache cache;
    QList<ZKFileServerItemPtr> items;
    for (int i = 0; i < 40; ++i)
        items << ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.file(QStringLiteral("p%1.png").arg(i), pngOf({64, 48}, Qt::green))));
    const auto bad = ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.file("bad.png", "not a picture")));
    items << bad;
    QHash<QByteArray, int> reported;
    // The signal carries a list, so several finished pictures may come in one call; counting by
    // path shows a repeated report whichever way they are grouped.
    QObject::connect(&cache, &ZKThumbnailCache::thumbnailsReady, [&](const QList<QByteArray> &paths) {
        for (const QByteArray &p : paths)
            ++reported[p];
    });
    // The first request returns an empty pixmap at once and leaves the work for later, so a view
    // can go on drawing meanwhile.
    for (const auto &item : items)
        EXPECT_TRUE(cache.thumbnail(*item, 128).isNull());
    // qWaitFor runs the event loop while it waits, so that results can be delivered to this
    // thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 20000));
    // All 41 paths are reported, the bad one included: a view learns that its request is over even
    // when there is no picture.
    EXPECT_EQ(reported.size(), items.size());
    for (const auto &item : items) {
        EXPECT_EQ(reported.value(item->desc()->nativePath()), 1) << item->desc()->name().toStdString();
        EXPECT_EQ(cache.thumbnail(*item, 128).isNull(), item == bad) << item->desc()->name().toStdString();
    }
    // Asked again, the failure starts no work.
    EXPECT_EQ(cache.pendingCount(), 0);
}

TEST(ThumbnailCache, TheViewsGetPicturesAtTheSizeTheyAreDrawn)
{
    CleanCache clean;
    TestDir d;
    ZKThumbnailCache cache;
    struct Case {
        const char *name;
        QSize picture;
        int pixels;
        QSize shown;
    };
    // The longer side is fitted to the pixels asked for: 400 × 300 at 100 gives 100 × 75, and 300
    // × 400 at 200 gives 150 × 200.
    const Case cases[] = {
        {"wide.png", {400, 300}, 64, {64, 48}},     // below the smallest size of the cache
        {"wide.png", {400, 300}, 100, {100, 75}},   // between two of its sizes
        {"wide.png", {400, 300}, 128, {128, 96}},   // one of them
        {"tall.png", {300, 400}, 200, {150, 200}},
        {"small.png", {40, 30}, 128, {40, 30}},     // never enlarged
    };
    // Each file written once: a second write could move its modification time on.
    for (const Case &c : cases)
        if (!d.exists(c.name))
            d.file(c.name, pngOf(c.picture, Qt::green));
    for (const Case &c : cases) {
        const auto item = ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.abs(c.name)));
        // Empty at first for each size, even for wide.png, whose picture at another size is
        // already loaded: a picture of the wrong size is not handed out in its place.
        EXPECT_TRUE(cache.thumbnail(*item, c.pixels).isNull()) << c.name << " " << c.pixels;
        ASSERT_TRUE(QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 20000));
        const QPixmap shown = cache.thumbnail(*item, c.pixels);
        EXPECT_EQ(shown.size(), c.shown) << c.name << " " << c.pixels;
        EXPECT_EQ(shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::green)) << c.name;
    }
    // The same file at two sizes is kept at both.
    const auto wide = ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.abs("wide.png")));
    // No wait is needed here, and the item is a new object, so the pictures are not tied to the
    // item they were first requested for.
    EXPECT_EQ(cache.thumbnail(*wide, 64, false).size(), QSize(64, 48));
    EXPECT_EQ(cache.thumbnail(*wide, 100, false).size(), QSize(100, 75));
}
