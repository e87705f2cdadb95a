// The nearby-sharing view plug-in: the radar's geometry, the archive it sends, this installation's
// key, the choice of address, what the browser lists, and the requests as a receiver sees them on
// the wire (a receiver of the tests' own, run as a separate process with its own key and folders).

#include "QOAirDropBrowser.h"
#include "QOAirDropBrowserView.h"
#include "QOAirDropConfig.h"
#include "QOAirDropConnenction.h"
#include "QOAirDropService.h"
#include "QOAirDropServiceView.h"
#include "QOAirDropImageView.h"
#include "QOAirDropViewController.h"
#include "QOAvahiPoll.h"
#include "QOCpioArchive.h"
#include "QOModulePlugin.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKPropertyList.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTest>

#include <archive.h>
#include <avahi-common/timeval.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The views start the browser: it must not reach the machine's own Avahi daemon (and through it the
// network). The receivers here are announced by the tests themselves.
const bool noSystemBus = [] {
    // This initialiser runs before main, so the address is in place before a test can create the
    // shared browser. Nothing is expected to exist at that socket path, so a connection to the
    // system bus fails.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ombrix-nearby-tests");
    return true;
}();

// ---- A receiver process ---------------------------------------------------------------------------

class Receiver {
public:
    // Starts the helper process in its own temporary folder and waits up to 20 seconds for it to
    // create a file called "ready". If that never happens, the port stays 0 and the pin empty, so
    // tests check ready() before they use the object.
    explicit Receiver(const QString &mode = QStringLiteral("accept"), const QString &name = QStringLiteral("Test Receiver"))
    {
        m_process.setProgram(QStringLiteral(NEARBY_TEST_RECEIVER));
        m_process.setArguments({QStringLiteral("--folder"), m_dir.path(), QStringLiteral("--mode"), mode, QStringLiteral("--name"), name});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        const bool up = QTest::qWaitFor([&] { return QFile::exists(m_dir.abs(QStringLiteral("ready"))); }, 20000);
        if (up) {
            // The file holds the port and the pin, separated by one space: "40123 abc=" gives port
            // 40123 and pin "abc=". value() yields an empty array for a missing part and toUInt()
            // yields 0 for text that is no number, so a malformed file leaves ready() false.
            const QList<QByteArray> parts = m_dir.read(QStringLiteral("ready")).trimmed().split(' ');
            m_port = quint16(parts.value(0).toUInt());
            m_pin = parts.value(1);
        }
    }
    // The process is killed and reaped here, while m_dir still exists: members are destroyed only
    // after this body, in reverse order of declaration. The helper therefore never outlives the
    // object that owns its folder.
    ~Receiver()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_port != 0 && !m_pin.isEmpty(); }
    quint16 port() const { return m_port; }
    const QByteArray &pin() const { return m_pin; }
    QString received() const { return m_dir.abs(QStringLiteral("received")); }
    QString certificate() const { return m_dir.abs(QStringLiteral("certificate.pem")); }
    // Reads the helper's log afresh on every call: one JSON object per line, in file order, which
    // the tests rely on when they take entry 0 as the Discover. No file yet means an empty list. A
    // line that does not parse still yields an (empty) object, so positions stay stable.
    QList<QJsonObject> log() const
    {
        QList<QJsonObject> out;
        if (!m_dir.exists(QStringLiteral("log")))
            return out;
        for (const QByteArray &line : m_dir.read(QStringLiteral("log")).split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QStringList paths() const
    {
        QStringList out;
        for (const QJsonObject &entry : log())
            out << entry.value(QStringLiteral("path")).toString();
        return out;
    }

private:
    TestDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_pin;
};

// A receiver found and resolved as DNS-SD would report it, on loopback.
std::shared_ptr<QOAirDropService> announce(const QString &name, const Receiver &receiver, const QByteArray &pin = {})
{
    QOAirDropBrowser &browser = QOAirDropBrowser::sharedBrowser();
    // The 1 and 0 identify the place where the service was seen. forget() must pass the same pair,
    // or the service would stay listed in the shared browser and leak into later tests.
    browser.foundService(name, 1, 0, QStringLiteral("local"), false);
    browser.resolvedService(name, {{QHostAddress(QHostAddress::LocalHost), receiver.port()}},
                            {QByteArrayLiteral("txtvers=1"), "pk=" + (pin.isEmpty() ? receiver.pin() : pin)});
    std::shared_ptr<QOAirDropService> found;
    // The service is listed only after its Discover has been answered, which needs the event loop
    // to run. After 15 seconds without a listing the result is null, so callers assert on it. The
    // shared pointer keeps the service alive even after the browser has dropped it.
    QTest::qWaitFor([&] {
        for (const auto &s : browser.services())
            if (s->identifier() == name)
                found = s;
        return found != nullptr;
    }, 15000);
    return found;
}

// Withdraws the one place that announce() reported, which takes the service off the list. The
// browser is a single shared object, so each test has to clean up what it announced.
void forget(const QString &name)
{
    QOAirDropBrowser::sharedBrowser().removedService(name, 1, 0);
}

// The two callbacks in send() fill this in: the finished signal sets delivered, the failure
// handler sets error and failureShown. The defaults therefore mean that neither has reported
// anything.
struct SendOutcome {
    bool delivered = false;
    QOError error;
    bool failureShown = false;
};

// Sends the paths and runs the event loop until the service reports the end, for at most 60
// seconds. The checks inside are EXPECT rather than ASSERT because a fatal assertion returns
// without a value, which only a void function allows.
SendOutcome send(const std::shared_ptr<QOAirDropService> &service, const QStringList &paths)
{
    SendOutcome outcome;
    bool finished = false;
    // The handler is static and so shared by all services. It captures locals by reference, which
    // is why it has to be replaced before this function returns.
    QOAirDropService::setFailureHandler([&](QOAirDropService *, const QOError &error) {
        outcome.failureShown = true;
        outcome.error = error;
    });
    // As the receiver of the connection, this object breaks it when it is destroyed at return. The
    // lambda below, which refers to locals, can then no longer be called by a later send of the
    // same service.
    QObject context;
    QObject::connect(service.get(), &QOAirDropService::sendFinished, &context, [&](bool delivered) {
        outcome.delivered = delivered;
        finished = true;
    });
    service->sendFiles(paths);
    // No event loop has run since sendFiles(), so the service must mark itself busy within the
    // call. Otherwise a second drop could slip in before the first request starts.
    EXPECT_TRUE(service->busy());
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    EXPECT_FALSE(service->busy());
    QOAirDropService::setFailureHandler([](QOAirDropService *, const QOError &) {});   // outcome goes out of scope
    return outcome;
}

// Every file, folder and link under a folder, with its contents or link target.
QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> out;
    // Hidden and System widen the listing: the first adds dot files, the second adds links whose
    // target does not exist. Without them such entries could get lost in a transfer and the
    // comparison would still succeed. Links are listed but not descended into.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        // Links are tested first because isDir() follows them: a link to a folder would otherwise
        // be recorded as "dir" and its target never compared.
        if (info.isSymLink()) {
            char target[4096];
            // readlink() gives the stored text, so a relative target stays relative and two trees
            // under different roots compare equal. It adds no terminating zero, hence the explicit
            // length, and a failure (-1) is recorded as an empty target.
            const ssize_t n = ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target);
            out.insert(rel, "-> " + QByteArray(target, n > 0 ? int(n) : 0));
        }
        else if (info.isDir())
            out.insert(rel, "dir");
        else {
            QFile f(info.filePath());
            f.open(QIODevice::ReadOnly);
            out.insert(rel, f.readAll());
        }
    }
    return out;
}

} // namespace

// ---- The radar --------------------------------------------------------------------------------------

TEST(NearsendRadar, CentreRingsAndPlacesFollowTheViewSize)
{
    // The expected height is 110 at both 400 and 465 and changes first at 466, so those two
    // neighbours pin down where the growth begins. The last row shows 240 for a tall view.
    const struct { int h; int centre; } heights[] = {{400, 110}, {465, 110}, {466, 111}, {955, 237}, {1000, 240}};
    for (const auto &c : heights)
        EXPECT_EQ(QOAirDropBrowserView::centerHeight(c.h), c.centre) << c.h;
    // The spacings fit 60 + min(ceil((w - 490) × 68 / 450), ceil((h - 335) × 68 / 260)). For 800 ×
    // 500 that is min(ceil(46.8), ceil(43.2)) = 44, so 104. At a width of 490 or a height of 335
    // one term is 0 and 60 remains; 940 × 595 reaches 68 on both sides, so 128.
    const struct { int w, h, spacing; } sizes[] = {{490, 600, 60}, {800, 335, 60}, {800, 500, 104}, {940, 595, 128}, {939, 595, 128 - 0}};
    for (const auto &c : sizes) {
        if (c.w == 939)   // one short of the widest: min(ceil(449 × 68 / 450), ceil(260 × 68 / 260)) + 60
            EXPECT_EQ(QOAirDropBrowserView::ringSpacing(c.w, c.h), 68 + 60);
        else
            EXPECT_EQ(QOAirDropBrowserView::ringSpacing(c.w, c.h), c.spacing) << c.w << "×" << c.h;
    }
    // One receiver stands straight above the centre; three at 45°, 90° and 135°, the first on the left.
    const QPointF centre(400, 110);
    // Placements use a y axis that grows upwards from the bottom of the view, so "above the
    // centre" adds to y. frameAt() takes the view's height as well, to turn the result into widget
    // coordinates, where y grows downwards.
    const QPointF one = QOAirDropBrowserView::placement(1, 1, centre, 312);
    EXPECT_NEAR(one.x(), 400, 1e-9);
    EXPECT_NEAR(one.y(), 110 + 312, 1e-9);
    // At 45° both offsets are 312 / √2, about 220.6, so the first of three stands near (179.4,
    // 330.6) and the third mirrors it at x = 620.6. The places are counted from 1, hence
    // expected[k - 1].
    const double d = 312 / std::sqrt(2.0);
    const QPointF expected[] = {{400 - d, 110 + d}, {400, 110 + 312}, {400 + d, 110 + d}};
    for (int k = 1; k <= 3; ++k) {
        const QPointF p = QOAirDropBrowserView::placement(k, 3, centre, 312);
        EXPECT_NEAR(p.x(), expected[k - 1].x(), 1e-9) << k;
        EXPECT_NEAR(p.y(), expected[k - 1].y(), 1e-9) << k;
    }
    // The frame is 82 × 98, 43 to the left of the point and reaching 28 above it.
    EXPECT_EQ(QOAirDropBrowserView::frameAt(QPointF(100, 200), 500), QRect(57, 500 - 228, 82, 98));
}

TEST(NearsendRadar, AnEmptyRadarShowsItsCaptionAndAReceiverSitsOnTheHalfCircle)
{
    QOAirDropBrowserView radar;
    radar.resize(800, 500);
    radar.show();
    // Lets the events queued by show() run before the forced repaint, so the geometry read below
    // belongs to a view that has been laid out.
    QTest::qWait(0);
    radar.repaint();
    // Here the centre is in widget coordinates: 120 above the bottom of a view 500 high gives y =
    // 380.
    EXPECT_EQ(radar.center(), QPointF(400, 500 - QOAirDropBrowserView::centerHeight(500)));
    // Three times the ring spacing for this size: 3 × 104 = 312.
    EXPECT_EQ(radar.radius(), 312);
    EXPECT_TRUE(radar.caption().contains(QStringLiteral("Nearby Sharing")));
    // The radar is its parent and deletes it, so the test must not.
    auto *view = new QOAirDropServiceView(&radar);
    radar.arrangeSubviews({view}, false);
    // The geometry is read straight after arrangeSubviews(), with no wait, so with false as the
    // second argument the view has to be in place when the call returns. The numbers come to x =
    // 357 and y = 40.
    EXPECT_EQ(view->geometry(), QRect(400 - 43, 500 - (120 + 312 + 28), 82, 98));   // centre 120 above the bottom
}

// ---- The archive ------------------------------------------------------------------------------------

TEST(NearsendArchive, TheStreamIsAPortableCpioOfTheTreeWithTheAnnouncedLength)
{
    TestDir d;
    // The tree holds one of each case: a file much larger than the read buffer, a nested folder,
    // an empty folder, a relative link and an empty file. An empty folder and an empty file have
    // no contents, so only their headers can carry them.
    d.file(QStringLiteral("photos/a.jpg"), QByteArray(70000, 'a'));
    d.file(QStringLiteral("photos/deep/b.txt"), "line\nbreak");
    d.dir(QStringLiteral("photos/empty"));
    d.link(QStringLiteral("photos/link"), QStringLiteral("a.jpg"));
    d.file(QStringLiteral("notes.txt"), "");
    QOError error;
    auto archive = QOCpioArchive::archiveWithPaths({d.abs(QStringLiteral("photos")), d.abs(QStringLiteral("notes.txt"))}, &error);
    ASSERT_TRUE(archive) << error.description().toStdString();
    QByteArray bytes;
    char buffer[777];   // an odd size: headers and contents are cut anywhere
    // Reading stops at 0, the end, and also at a negative result, an error. Comparing the length
    // with size() afterwards tells the two apart, since a read that broke off leaves too few
    // bytes.
    for (qint64 n; (n = archive->read(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    EXPECT_EQ(bytes.size(), archive->size());
    // "070707" is the magic number of the portable octal cpio header.
    EXPECT_TRUE(bytes.startsWith("070707"));

    struct archive *a = archive_read_new();
    // Only the cpio reader is enabled, so a stream in another format cannot be recognised. The
    // reader works on the memory of bytes, which therefore has to stay unchanged until
    // archive_read_free().
    archive_read_support_format_cpio(a);
    ASSERT_EQ(archive_read_open_memory(a, bytes.constData(), size_t(bytes.size())), ARCHIVE_OK);
    QMap<QString, QByteArray> seen;
    struct archive_entry *e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        // libarchive knows the exact variant only after it has read a header, so the name is
        // checked inside the loop and not after opening.
        EXPECT_STREQ(archive_format_name(a), "POSIX octet-oriented cpio");
        const QString name = QString::fromUtf8(archive_entry_pathname(e));
        QByteArray content;
        if (archive_entry_filetype(e) == AE_IFDIR)
            content = "dir";
        else if (archive_entry_filetype(e) == AE_IFLNK)
            content = "-> " + QByteArray(archive_entry_symlink(e));
        else {
            content.resize(archive_entry_size(e));
            archive_read_data(a, content.data(), size_t(content.size()));
        }
        seen.insert(name, content);
    }
    archive_read_free(a);
    // Each path starts with "./" and the name of the item that was passed in, not with its folder
    // on disk. The comparison is by name, so the order of the entries in the stream is left open.
    const QMap<QString, QByteArray> expected{
        {QStringLiteral("./photos"), "dir"}, {QStringLiteral("./photos/a.jpg"), QByteArray(70000, 'a')},
        {QStringLiteral("./photos/deep"), "dir"}, {QStringLiteral("./photos/deep/b.txt"), "line\nbreak"},
        {QStringLiteral("./photos/empty"), "dir"}, {QStringLiteral("./photos/link"), "-> a.jpg"},
        {QStringLiteral("./notes.txt"), ""},
    };
    EXPECT_EQ(seen, expected);
}

TEST(NearsendArchive, AFileThatChangesWhileSentKeepsTheAnnouncedLength)
{
    // The file has 1000 bytes when the archive is made. Setting it to 10 cuts it short, setting it
    // to 5000 extends it with zeros; in both cases the stream must be as long as size() said,
    // since that length has been announced to the receiver.
    for (const qint64 later : {10, 5000}) {
        TestDir d;
        const QString path = d.file(QStringLiteral("f"), QByteArray(1000, 'x'));
        auto archive = QOCpioArchive::archiveWithPaths({path}, nullptr);
        ASSERT_TRUE(archive);
        // The change comes after the archive has fixed its length and before the first read, so
        // the contents on disk no longer match what the header promises.
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), later), 0);
        // The 100 spare bytes give room to the final read, which starts at the end of the stream,
        // returns 0 and still offers space for 64 bytes.
        QByteArray bytes(int(archive->size()) + 100, '\0');
        qint64 total = 0;
        for (qint64 n; (n = archive->read(bytes.data() + total, 64)) > 0;)
            total += n;
        EXPECT_EQ(total, archive->size()) << later;
    }
}

TEST(NearsendArchive, AFileOfEightGigabytesIsRefusedByName)
{
    TestDir d;
    const QString big = d.abs(QStringLiteral("film.mkv"));
    const int fd = ::open(QFile::encodeName(big).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The portable cpio header stores the size in eleven octal digits, so 8^11 - 1 = 8589934591
    // bytes is the most it can express. A file of exactly kMaximumFileSize must already be
    // refused.
    ASSERT_EQ(::ftruncate(fd, QOCpioArchive::kMaximumFileSize), 0);   // sparse: no room taken
    ::close(fd);
    QOError error;
    EXPECT_FALSE(QOCpioArchive::archiveWithPaths({big}, &error));
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("film.mkv"))) << error.localizedDescription.toStdString();
    // One byte less is accepted, which shows that the limit itself is exclusive. Nothing is read
    // from the archive, so the test stays quick in spite of the size.
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), QOCpioArchive::kMaximumFileSize - 1), 0);
    EXPECT_TRUE(QOCpioArchive::archiveWithPaths({big}, &error));
}

TEST(NearsendArchive, AnItemTheUserMayNotReadIsRefusedBeforeAnythingIsSent)
{
    TestDir d;
    d.file(QStringLiteral("open.txt"), "free");
    d.file(QStringLiteral("secret.txt"), "mine");
    // Mode 0600 leaves the file to its owner, the user who runs the tests. The 0700 on "closed"
    // does the same for a folder, whose contents then cannot be listed. The enclosing folder is
    // opened to 0755, so that a refusal comes from the item itself and not from the path to it.
    d.setMode(QStringLiteral("secret.txt"), 0600);
    d.dir(QStringLiteral("closed/inside"));
    d.setMode(QStringLiteral("closed"), 0700);
    ::chmod(QFile::encodeName(d.path()).constData(), 0755);
    const QString path = d.path();
    // Root passes permission checks whatever the mode bits say, so the archive has to be made as a
    // user without privileges for the modes to count.
    runAsUnprivileged([path] {
        const struct { const char *item; bool taken; } cases[] = {{"open.txt", true}, {"secret.txt", false}, {"closed", false}};
        for (const auto &c : cases) {
            QOError error;
            const auto archive = QOCpioArchive::archiveWithPaths({path + QLatin1Char('/') + QLatin1String(c.item)}, &error);
            EXPECT_EQ(archive != nullptr, c.taken) << c.item;
            if (!c.taken)
                EXPECT_EQ(error.code, EACCES) << c.item;
        }
    });
}

// ---- Configuration ----------------------------------------------------------------------------------

TEST(NearsendConfig, TypesComeFromTheExtension)
{
    // Upper and lower case are equal, and only the last extension decides: "archive.tar.gz" is
    // typed by "gz". An unknown extension and a missing one both fall back to "public.content".
    // The folder /x/ need not exist, since the name alone is enough.
    const struct { const char *name; const char *type; } cases[] = {
        {"a.jpg", "public.jpeg"}, {"a.JPEG", "public.jpeg"}, {"b.png", "public.png"}, {"c.pdf", "com.adobe.pdf"},
        {"d.txt", "public.plain-text"}, {"e.zip", "public.zip-archive"}, {"f.mp4", "public.mpeg-4"},
        {"g.qqqzz", "public.content"}, {"Photos", "public.content"}, {"archive.tar.gz", "org.gnu.gnu-zip-archive"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QOAirDropConfig::UTITypeForFile(QStringLiteral("/x/") + QLatin1String(c.name)), QLatin1String(c.type)) << c.name;
}

TEST(NearsendConfig, EachInstallationMakesItsOwnPrivateKeyOnce)
{
    QOAirDropConfig &config = QOAirDropConfig::sharedConfig();
    QOError error;
    // Makes the key and certificate if they are missing. The paths and the pin are read only after
    // this has succeeded.
    ASSERT_TRUE(config.ensureIdentity(&error)) << error.description().toStdString();
    EXPECT_TRUE(config.keyFile().startsWith(QDir::homePath()) || config.keyFile().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(config.keyFile()).constData(), &st), 0);
    // Nobody but the owner may read or write the key; group and others get no bits at all.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray pin = config.publicKeyPin();
    // The pin is base64 text for 32 bytes, the length of a SHA-256 digest.
    EXPECT_EQ(QByteArray::fromBase64(pin).size(), 32);
    ASSERT_TRUE(config.ensureIdentity(&error));
    EXPECT_EQ(config.publicKeyPin(), pin);   // kept, not made again
    // Another installation (a receiver here) has a key of its own.
    Receiver other;
    ASSERT_TRUE(other.ready());
    EXPECT_NE(other.pin(), pin);
}

// ---- Addresses --------------------------------------------------------------------------------------

TEST(NearsendConnection, IPv6WinsAndTheLastOfAFamilyCounts)
{
    // These ranges are reserved for documentation. The test only reads the URL that was chosen and
    // never sends a request to it.
    const QHostAddress v4a(QStringLiteral("192.0.2.1")), v4b(QStringLiteral("192.0.2.2"));
    const QHostAddress v6a(QStringLiteral("2001:db8::1")), v6b(QStringLiteral("2001:db8::2"));
    QHostAddress linkLocal(QStringLiteral("fe80::1"));
    linkLocal.setScopeId(QStringLiteral("3"));
    // IPv6 is preferred wherever it stands in the list, and within a family a later entry replaces
    // an earlier one. In the third row the candidates are v6a, v4a and v6b: the IPv4 address is
    // passed over and v6b wins over v6a. IPv6 addresses stand in brackets, so that the port can be
    // told from the address.
    const struct { QList<QOAirDropAddress> addresses; QString url; } cases[] = {
        {{{v4a, 80}, {v6a, 80}}, QStringLiteral("https://[2001:db8::1]:80")},
        {{{v4a, 81}, {v4b, 81}}, QStringLiteral("https://192.0.2.2:81")},
        {{{v6a, 82}, {v4a, 82}, {v6b, 82}}, QStringLiteral("https://[2001:db8::2]:82")},
        {{{linkLocal, 83}}, QStringLiteral("https://[fe80::1]:83")},   // the scope goes to libcurl apart
    };
    for (const auto &c : cases) {
        QOError error;
        auto connection = QOAirDropConnenction::connectionWithAddresses(c.addresses, "pin", &error);
        ASSERT_TRUE(connection) << c.url.toStdString();
        EXPECT_EQ(connection->url().toString(), c.url);
    }
    QOError error;
    // An empty list yields no connection at all, only the error, so callers have to check the
    // result before they ask for a URL.
    EXPECT_FALSE(QOAirDropConnenction::connectionWithAddresses({}, "pin", &error));
    EXPECT_EQ(error.domain, QStringLiteral("ADErrorDomain"));
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("no valid IP address")));
}

// ---- The browser ------------------------------------------------------------------------------------

TEST(NearsendBrowser, OnlyAWellFormedPinIsTaken)
{
    // 32 bytes make 44 base64 characters ending in one "=".
    const QByteArray good = QByteArray(32, 'k').toBase64();
    // Besides the two good records, each row breaks one rule: no record, an empty value, a wrong
    // length, a character outside base64, a key in capitals. 31 bytes also encode to 44
    // characters, so only the decoded length reveals them. The "!" stands where the final "=" was.
    // A rejected record gives an empty pin.
    const struct { QList<QByteArray> txt; QByteArray pin; } cases[] = {
        {{"pk=" + good}, good},
        {{"txtvers=1", "pk=" + good}, good},
        {{}, {}},
        {{"pk="}, {}},
        {{"pk=" + QByteArray(31, 'k').toBase64()}, {}},
        {{"pk=" + good.left(43) + "!"}, {}},
        {{"PK=" + good}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QOAirDropBrowser::pinFromTxt(c.txt), c.pin) << c.txt.join(',').toStdString();
}

TEST(NearsendBrowser, OwnServicesAndUnpinnedReceiversAreNeverListedAndAServiceGoesWithItsLastPlace)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.ready());
    QOAirDropBrowser &browser = QOAirDropBrowser::sharedBrowser();
    const QString name = QStringLiteral("Places");
    // Our own host's service: not even looked at.
    browser.foundService(name, 1, 0, QStringLiteral("local"), true);
    EXPECT_FALSE(browser.pendingIdentifiers().contains(name));
    // A receiver that announces no key: found, never listed.
    browser.foundService(QStringLiteral("Unpinned"), 1, 0, QStringLiteral("local"), false);
    // The unpinned service points at the same running receiver as the pinned one. Had the browser
    // sent it a Discover, the receiver's log would show a second request.
    browser.resolvedService(QStringLiteral("Unpinned"), {{QHostAddress(QHostAddress::LocalHost), receiver.port()}}, {"txtvers=1"});
    // Seen on two interfaces: listed once, and still listed while one of them remains.
    auto service = announce(name, receiver);
    ASSERT_TRUE(service);
    // The second place differs in both numbers, so the browser has to count places for one name
    // instead of adding a second service.
    browser.foundService(name, 2, 1, QStringLiteral("local"), false);
    // The count covers the whole shared browser, so it also depends on the other tests having
    // withdrawn their services.
    EXPECT_EQ(browser.services().size(), 1);
    // Created only now, so that the signals of the listing are not counted. Of the two removals
    // below only the second changes the list, hence exactly one signal.
    QSignalSpy updated(&browser, &QOAirDropBrowser::updated);
    browser.removedService(name, 1, 0);
    EXPECT_EQ(browser.services().size(), 1);
    browser.removedService(name, 2, 1);
    EXPECT_TRUE(browser.services().isEmpty());
    EXPECT_EQ(updated.size(), 1);
    // A service without a pin is kept as pending rather than forgotten, so a key announced later
    // could still be used.
    EXPECT_TRUE(browser.pendingIdentifiers().contains(QStringLiteral("Unpinned")));
    EXPECT_EQ(receiver.paths().count(QStringLiteral("/Discover")), 1);   // the unpinned one was never asked
    forget(QStringLiteral("Unpinned"));
}

// ---- On the wire ------------------------------------------------------------------------------------

TEST(NearsendWire, DiscoverAnswersDecideNameAndWhetherFilesAreTaken)
{
    // The mode tells the helper how to answer. A reply without a usable name, or one that is an
    // array, leaves the receiver in the list, but under the fixed name "Contacts Only" and not
    // discoverable. In the first row markup and a line feed have to come through unchanged.
    const struct { const char *mode; QString name; bool discoverable; } cases[] = {
        {"accept", QStringLiteral("Ada's <b>desk</b>\nupstairs"), true},
        {"picture", QStringLiteral("Pictured"), true},
        {"nameless", QStringLiteral("Contacts Only"), false},
        {"array", QStringLiteral("Contacts Only"), false},
    };
    for (const auto &c : cases) {
        Receiver receiver(QLatin1String(c.mode), c.discoverable ? c.name : QStringLiteral("ignored"));
        ASSERT_TRUE(receiver.ready());
        const QString id = QStringLiteral("discover-") + QLatin1String(c.mode);
        auto service = announce(id, receiver);
        ASSERT_TRUE(service) << c.mode;
        EXPECT_EQ(service->name(), c.name) << c.mode;
        EXPECT_EQ(service->discoverable(), c.discoverable) << c.mode;
        // Only "picture" supplies an icon; in every other mode the service must show the shared
        // placeholder.
        EXPECT_EQ(service->icon() == QOAirDropService::placeholderIcon(), QLatin1String(c.mode) != QLatin1String("picture")) << c.mode;
        const QJsonObject discover = receiver.log().value(0);
        EXPECT_EQ(discover.value(QStringLiteral("path")).toString(), QStringLiteral("/Discover"));
        const QJsonObject headers = discover.value(QStringLiteral("headers")).toObject();
        EXPECT_EQ(headers.value(QStringLiteral("content-type")).toString(), QStringLiteral("application/octet-stream"));
        EXPECT_EQ(headers.value(QStringLiteral("user-agent")).toString(), QStringLiteral("AirDrop/1.0"));
        // The receiver sees this installation's own certificate.
        QFile ours(QOAirDropConfig::sharedConfig().certFile());
        ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
        // The helper logs the SHA-256 of the client certificate it was given in the handshake. A
        // handshake carries the DER form, so the PEM file is parsed and converted before it is
        // hashed; a hash of the file's text would never match.
        EXPECT_EQ(discover.value(QStringLiteral("clientCertificate")).toString().toLatin1(),
                  QCryptographicHash::hash(QSslCertificate(ours.readAll()).toDer(), QCryptographicHash::Sha256).toHex());
        forget(id);
    }
}

TEST(NearsendWire, AReceiverThatListsBothFamiliesIsReachedOverIPv6)
{
    QTcpServer probe;
    // Being able to listen on ::1 is the test for IPv6. Without it the receiver could not be
    // reached and the failure would say nothing about the choice of address. The probe is closed
    // at once, as the receiver uses a port of its own.
    if (!probe.listen(QHostAddress::LocalHostIPv6))
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    probe.close();
    Receiver receiver;
    ASSERT_TRUE(receiver.ready());
    QOAirDropBrowser &browser = QOAirDropBrowser::sharedBrowser();
    const QString id = QStringLiteral("both-families");
    browser.foundService(id, 1, 0, QStringLiteral("local"), false);
    // The IPv4 address is wrong on purpose: only the IPv6 one can lead to the receiver.
    browser.resolvedService(id, {{QHostAddress(QStringLiteral("192.0.2.1")), receiver.port()}, {QHostAddress(QHostAddress::LocalHostIPv6), receiver.port()}},
                            {"pk=" + receiver.pin()});
    // A resolved service can be looked up by identifier before it is listed, so the chosen address
    // can be checked without waiting for the Discover.
    const std::shared_ptr<QOAirDropService> service = browser.serviceWithIdentifier(id);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->connection()->url().toString(), QStringLiteral("https://[::1]:%1").arg(receiver.port()));
    // The listing needs a real answer, so it proves that the connection over ::1 works and not
    // just that the URL looks right.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.services().contains(service); }, 15000));
    forget(id);
}

TEST(NearsendWire, ReceiversThatCannotBeTrustedOrAnswerBadlyAreNeverListed)
{
    // Its pin is well formed and belongs to a real key, so it gets past the check of the TXT
    // record. The mismatch can only show during the TLS handshake.
    Receiver impostorKey;   // its key is not the one announced
    ASSERT_TRUE(impostorKey.ready());
    // Each Discover ends with its reason: the key, the answer's size, the time limit.
    const struct { const char *mode; bool wrongPin; const char *reason; } cases[] = {
        {"accept", true, "pinned public key"}, {"huge", false, "too long"}, {"silent", false, "timed out"}};
    for (const auto &c : cases) {
        Receiver receiver(QLatin1String(c.mode));
        ASSERT_TRUE(receiver.ready());
        const QString id = QStringLiteral("bad-") + QLatin1String(c.mode) + (c.wrongPin ? QStringLiteral("-pin") : QString());
        QOAirDropBrowser &browser = QOAirDropBrowser::sharedBrowser();
        browser.foundService(id, 1, 0, QStringLiteral("local"), false);
        browser.resolvedService(id, {{QHostAddress(QHostAddress::LocalHost), receiver.port()}},
                                {"pk=" + (c.wrongPin ? impostorKey.pin() : receiver.pin())});
        // announce() is of no use here because it waits for a listing that must not happen. The
        // service is fetched by name instead.
        const std::shared_ptr<QOAirDropService> service = browser.serviceWithIdentifier(id);
        ASSERT_TRUE(service);
        QString reason;
        QObject context;
        // Connecting after resolvedService() is early enough, because the failure is reported from
        // the event loop, which has not run in between.
        QObject::connect(service.get(), &QOAirDropService::discoverFailed, &context, [&](const QString &why) { reason = why; });
        // The limit is given in seconds and converted to milliseconds. The extra 5 seconds let the
        // "silent" case run into the Discover's own time limit before the test gives up.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !reason.isEmpty(); }, int(QOAirDropConnenction::kDiscoverTimeout * 1000 + 5000))) << c.mode;
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << c.mode << ": " << reason.toStdString();
        // Gives handlers queued by the failure a chance to run, so the list is looked at after the
        // browser has dealt with it.
        QTest::qWait(0);
        for (const auto &s : browser.services())
            EXPECT_NE(s->identifier(), id) << c.mode;
        // A failed Discover leaves the service pending: it is still known, only not shown.
        EXPECT_TRUE(browser.pendingIdentifiers().contains(id)) << c.mode;
        if (c.wrongPin)
            EXPECT_TRUE(receiver.log().isEmpty());   // no request got through the handshake
        forget(id);
    }
}

TEST(NearsendWire, ADroppedTreeArrivesWholeOverTheAcceptedAsksConnection)
{
    Receiver receiver;
    ASSERT_TRUE(receiver.ready());
    auto service = announce(QStringLiteral("tree"), receiver);
    ASSERT_TRUE(service);
    TestDir d;
    // The tree contains a file that needs many reads, an empty folder and a link to a file in
    // another folder, so each kind of entry crosses the wire once.
    d.file(QStringLiteral("Holiday/day1/beach.jpg"), QByteArray(300000, 'b'));
    d.file(QStringLiteral("Holiday/day1/notes"), "sand\n");
    d.dir(QStringLiteral("Holiday/day2"));
    d.link(QStringLiteral("Holiday/best"), QStringLiteral("day1/beach.jpg"));
    d.file(QStringLiteral("list.txt"), "a\nb\n");
    // Progress: -1 while the receiver decides, then the fraction sent, up to 1.
    QList<double> progress;
    QObject context;
    QObject::connect(service.get(), &QOAirDropService::progressChanged, &context, [&](double p) { progress << p; });
    const SendOutcome outcome = send(service, {d.abs(QStringLiteral("Holiday")), d.abs(QStringLiteral("list.txt"))});
    // first() and last() need a non-empty list, so this check has to stop the test.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), -1.0);
    EXPECT_EQ(progress.last(), 1.0);
    // Starts at 1 because the first value is the -1 that stands for waiting. From then on the
    // values lie between 0 and 1 and may repeat, but never fall.
    for (qsizetype i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress.at(i), 0.0);
        EXPECT_GE(progress.at(i), progress.at(i - 1)) << "the fraction only grows";
    }
    EXPECT_TRUE(outcome.delivered) << outcome.error.description().toStdString() << " "
                                   << QJsonDocument(receiver.log().value(2)).toJson().toStdString();
    EXPECT_FALSE(outcome.failureShown);
    // The archive drops the sender's folder from its paths, so both trees have the same relative
    // names: the receiver's folder corresponds to d itself.
    EXPECT_EQ(tree(receiver.received()), tree(d.path()));
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"), d.path(), receiver.received()});
    // diff is a second opinion, independent of tree(). Where it cannot be run, waitForFinished()
    // returns false and this check is left out. --no-dereference makes it compare links as links.
    if (diff.waitForFinished(20000))
        EXPECT_EQ(diff.exitCode(), 0) << diff.readAllStandardOutput().toStdString();

    const QList<QJsonObject> log = receiver.log();
    // The whole list is compared, so a repeated or additional request fails the test as well. The
    // fixed order also makes the indexes 1 and 2 below valid.
    ASSERT_EQ(receiver.paths(), QStringList({QStringLiteral("/Discover"), QStringLiteral("/Ask"), QStringLiteral("/Upload")}));
    const QJsonObject ask = log.at(1).value(QStringLiteral("ask")).toObject();
    EXPECT_EQ(ask.value(QStringLiteral("BundleID")).toString(), QStringLiteral("com.apple.finder"));
    EXPECT_EQ(ask.value(QStringLiteral("SenderID")).toString(), QStringLiteral("7f3e91b6c28d"));
    EXPECT_EQ(ask.value(QStringLiteral("ConvertMediaFormats")), QJsonValue(false));
    EXPECT_TRUE(ask.value(QStringLiteral("Items")).toArray().isEmpty());
    // One entry for each path passed to sendFiles(), in the same order. The contents of the folder
    // are not listed separately.
    const QJsonArray files = ask.value(QStringLiteral("Files")).toArray();
    ASSERT_EQ(files.size(), 2);
    const QJsonObject folder = files.at(0).toObject(), file = files.at(1).toObject();
    EXPECT_EQ(folder.value(QStringLiteral("FileName")).toString(), QStringLiteral("Holiday"));
    // This is the name the folder has inside the archive, "./" included, so the receiver can match
    // the question with the data that follows.
    EXPECT_EQ(folder.value(QStringLiteral("FileBomPath")).toString(), QStringLiteral("./Holiday"));
    EXPECT_EQ(folder.value(QStringLiteral("FileIsDirectory")), QJsonValue(true));
    EXPECT_EQ(folder.value(QStringLiteral("FileType")).toString(), QStringLiteral("public.content"));
    // In a file entry this is an object holding a number, while the request as a whole has a plain
    // false under the same name. The default of -1 keeps a missing value from passing as the
    // expected 0.
    EXPECT_EQ(folder.value(QStringLiteral("ConvertMediaFormats")).toObject().value(QStringLiteral("integer")).toInt(-1), 0);
    EXPECT_EQ(file.value(QStringLiteral("FileIsDirectory")), QJsonValue(false));
    EXPECT_EQ(file.value(QStringLiteral("FileType")).toString(), QStringLiteral("public.plain-text"));
    const QJsonObject upload = log.at(2);
    EXPECT_EQ(upload.value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-type")).toString(), QStringLiteral("application/x-cpio"));
    // The header is text and the logged length a number, so both are compared as 64-bit integers.
    // They agree only if the receiver got exactly as many bytes as were announced before the
    // upload began.
    EXPECT_EQ(upload.value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-length")).toString().toLongLong(),
              upload.value(QStringLiteral("length")).toInteger());
    // The Upload rides the accepted Ask's connection; Discover had its own.
    EXPECT_EQ(upload.value(QStringLiteral("connection")), log.at(1).value(QStringLiteral("connection")));
    EXPECT_NE(log.at(0).value(QStringLiteral("connection")), log.at(1).value(QStringLiteral("connection")));
    EXPECT_EQ(service->progress(), 1.0);
    forget(QStringLiteral("tree"));
}

TEST(NearsendWire, RefusalsAndBrokenUploadsAreShownAndBusyComesBack)
{
    // "decline" and "forbid" end the exchange at the Ask, so no Upload may follow. "full" and
    // "drop" fail during or after the Upload. When the connection breaks, the wording depends on
    // where it broke, so the empty description in that row means that some message is enough.
    const struct { const char *mode; QString description; QString suggestion; bool uploadSent; } cases[] = {
        {"decline", QStringLiteral("Nearby Sharing operation cancelled"), QStringLiteral("Receiver declined receiving files."), false},
        {"forbid", QStringLiteral("Unexpected HTTPS status 403"), QString(), false},
        {"full", QStringLiteral("Unexpected HTTPS status 507"), QString(), true},
        {"drop", QString(), QString(), true},
    };
    TestDir d;
    // 4 << 20 is 4194304 bytes, far more than one read can deliver.
    const QString file = d.file(QStringLiteral("report.pdf"), QByteArray(4 << 20, 'r'));
    for (const auto &c : cases) {
        Receiver receiver(QLatin1String(c.mode));
        ASSERT_TRUE(receiver.ready());
        auto service = announce(QLatin1String(c.mode), receiver);
        ASSERT_TRUE(service) << c.mode;
        const SendOutcome outcome = send(service, {file});
        EXPECT_FALSE(outcome.delivered) << c.mode;
        EXPECT_TRUE(outcome.failureShown) << c.mode;
        if (!c.description.isEmpty())
            EXPECT_EQ(outcome.error.localizedDescription, c.description) << c.mode;
        else
            EXPECT_FALSE(outcome.error.localizedDescription.isEmpty()) << c.mode;
        EXPECT_EQ(outcome.error.localizedRecoverySuggestion, c.suggestion) << c.mode;
        // The log settles whether contents left this machine: a refused Ask must not be followed
        // by an Upload.
        EXPECT_EQ(receiver.paths().contains(QStringLiteral("/Upload")), c.uploadSent) << c.mode;
        EXPECT_FALSE(QFileInfo::exists(receiver.received() + QStringLiteral("/report.pdf")) && !c.uploadSent) << c.mode;
        forget(QLatin1String(c.mode));
    }
}

// ---- The views --------------------------------------------------------------------------------------

namespace {
// Finds the view for an announced identifier, or returns null if there is none yet. Views without
// a service are skipped. The pointer remains the controller's, and comparing it later shows
// whether a view was kept or rebuilt.
QOAirDropServiceView *viewOf(QOAirDropViewController &controller, const QString &identifier)
{
    for (QOAirDropServiceView *view : controller.arrangedViews())
        if (view->service() && view->service()->identifier() == identifier)
            return view;
    return nullptr;
}

// Drag events as a drag of `mime` over the picture makes them.
bool dragEnterAccepted(QOAirDropImageView *picture, QMimeData *mime)
{
    // A drag event starts out not accepted, so a true result means that a widget took it. The
    // modifiers and position are arbitrary, but the data has to outlive the call, as the event
    // only points to it.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &enter);
    return enter.isAccepted();
}
} // namespace

TEST(NearsendView, ReceiversComeAndGoAndThoseThatStayKeepTheirView)
{
    Receiver first(QStringLiteral("accept"), QStringLiteral("First <i>one</i>\nline two"));
    Receiver second(QStringLiteral("accept"), QStringLiteral("Second"));
    Receiver contactsOnly(QStringLiteral("nameless"));
    ASSERT_TRUE(first.ready() && second.ready() && contactsOnly.ready());
    QOAirDropViewController controller;
    controller.resize(800, 500);
    controller.show();
    // Showing the controller starts the browser and hiding it at the end brings the count back to
    // 0. A start without its matching stop would leave the browser running for the next test.
    EXPECT_EQ(QOAirDropBrowser::sharedBrowser().startCount(), 1u);
    ASSERT_TRUE(announce(QStringLiteral("view-first"), first));
    // announce() waits for the browser's list only. The controller follows through the browser's
    // signals, so its own list needs a wait as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.receivers().size() == 1; }));
    QOAirDropServiceView *kept = viewOf(controller, QStringLiteral("view-first"));
    ASSERT_TRUE(kept);
    // The place of a sole receiver, kept to notice when the arrival of others moves it.
    const QRect alone = kept->geometry();
    // A name from the network is shown as it is: markup and line feed included.
    EXPECT_EQ(kept->textField()->text(), QStringLiteral("First <i>one</i>\nline two"));
    EXPECT_EQ(kept->textField()->textFormat(), Qt::PlainText);

    ASSERT_TRUE(announce(QStringLiteral("view-second"), second));
    ASSERT_TRUE(announce(QStringLiteral("view-contacts"), contactsOnly));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.receivers().size() == 3; }));
    EXPECT_EQ(viewOf(controller, QStringLiteral("view-first")), kept);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept->geometry() != alone; }));   // moved aside, not rebuilt

    // Drops: files are taken by a named receiver that is not busy, by no other.
    QOAirDropServiceView *contacts = viewOf(controller, QStringLiteral("view-contacts"));
    ASSERT_TRUE(contacts);
    // Only a receiver that does not take files has this button; for the others the pointer is
    // null.
    EXPECT_TRUE(contacts->infoButton());
    EXPECT_FALSE(kept->infoButton());
    QMimeData files;
    // Only the local file URL matters here. This data is used for entering drags and never
    // dropped, so nothing is sent.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))});
    EXPECT_TRUE(dragEnterAccepted(kept->imageView(), &files));
    // The picture is dimmed to 0.65 while an accepted drag is over it. The drop below has to set
    // it back to 1.0.
    EXPECT_EQ(kept->imageView()->pictureAlpha(), 0.65);
    EXPECT_FALSE(dragEnterAccepted(contacts->imageView(), &files));
    // A drop that holds no file restores the picture and sends nothing.
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kept->imageView(), &drop);
    EXPECT_EQ(kept->imageView()->pictureAlpha(), 1.0);
    EXPECT_FALSE(kept->service()->busy());
    // The receiver's own log confirms that not even a question was sent, which the busy flag alone
    // could not show.
    EXPECT_FALSE(first.paths().contains(QStringLiteral("/Ask")));

    forget(QStringLiteral("view-second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.receivers().size() == 2; }));
    QStringList left = controller.receivers();   // the browser lists in no defined order
    left.sort();
    EXPECT_EQ(left, QStringList({QStringLiteral("Contacts Only"), QStringLiteral("First <i>one</i>\nline two")}));
    forget(QStringLiteral("view-first"));
    forget(QStringLiteral("view-contacts"));
    controller.hide();
    EXPECT_EQ(QOAirDropBrowser::sharedBrowser().startCount(), 0u);
}

TEST(NearsendView, ABusyReceiverTurnsItsSpinnerAndTakesNoOtherDrop)
{
    // This mode answers the Discover, so the receiver gets listed, but leaves the Ask open. The
    // send therefore stays in its waiting phase while the test looks at the view.
    Receiver receiver(QStringLiteral("silent-ask"));
    ASSERT_TRUE(receiver.ready());
    QOAirDropViewController controller;
    controller.resize(600, 400);
    controller.show();
    auto service = announce(QStringLiteral("busy"), receiver);
    ASSERT_TRUE(service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.receivers().size() == 1; }));
    QOAirDropServiceView *view = viewOf(controller, QStringLiteral("busy"));
    TestDir d;
    QMimeData files;
    // This drop really starts a send, so the file has to exist, and d has to live until the send
    // is over.
    files.setUrls({QUrl::fromLocalFile(d.file(QStringLiteral("a.txt"), "a"))});
    ASSERT_TRUE(dragEnterAccepted(view->imageView(), &files));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->imageView(), &drop);
    // Must hold as soon as the drop has been delivered, with no event loop in between, or a second
    // drop could start another send.
    ASSERT_TRUE(service->busy());
    // While the receiver decides, the spinner turns without a figure; the picture stays dimmed.
    EXPECT_TRUE(view->imageView()->spinnerShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->imageView()->spinnerIndeterminate(); }));
    EXPECT_EQ(view->imageView()->pictureAlpha(), 0.65);
    EXPECT_FALSE(dragEnterAccepted(view->imageView(), &files));
    // Leaving the place ends the send: busy comes back, and the failure is shown once.
    int shown = 0;
    // Installed while the Ask is still open, so it sees the failure caused below. It refers to a
    // local and is replaced at the end of the test.
    QOAirDropService::setFailureHandler([&](QOAirDropService *, const QOError &) { ++shown; });
    // After this the browser no longer holds the service; the shared pointer taken above keeps it
    // alive for cancel() and the checks. The view may be gone, so it is not used again.
    forget(QStringLiteral("busy"));
    service->connection()->cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service->busy(); }, 10000));
    EXPECT_EQ(shown, 1);
    QOAirDropService::setFailureHandler([](QOAirDropService *, const QOError &) {});
}

// ---- The Avahi client's event loop --------------------------------------------------------------------

namespace {
// Avahi calls plain C functions, so the callbacks are lambdas without captures and get their state
// through the void pointer. With freeAfter at 0 nothing is ever freed, since calls is already at
// least 1 when the two are compared.
struct PollProbe {
    const AvahiPoll *api = nullptr;
    AvahiWatch *watch = nullptr;
    int calls = 0;
    AvahiWatchEvent seen = AvahiWatchEvent(0);
    int freeAfter = 0;   // frees its watch or timeout from inside the callback at this call
};
} // namespace

TEST(NearsendAvahiPoll, WatchesAndTimeoutsRunOnTheEventLoopAndMayBeFreedFromTheirCallbacks)
{
    QOAvahiPoll poll;
    const AvahiPoll *api = poll.poll();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);

    // Readable: called with IN, as often as there is something to read, until freed in its call.
    PollProbe reader;
    reader.api = api;
    reader.freeAfter = 2;
    // The read end of the pipe is watched. The callback takes one byte per call, which makes the
    // descriptor quiet again; left unread, the byte would cause call after call.
    reader.watch = api->watch_new(api, fds[0], AVAHI_WATCH_IN, [](AvahiWatch *w, int fd, AvahiWatchEvent event, void *data) {
        auto *p = static_cast<PollProbe *>(data);
        ++p->calls;
        // Asking for the events is allowed only within the callback, so the answer is stored here
        // and checked outside.
        p->seen = p->api->watch_get_events(w);
        EXPECT_EQ(event, AVAHI_WATCH_IN);
        char c;
        EXPECT_EQ(::read(fd, &c, 1), 1);
        // The watch is freed while its own callback is still running, so the poll must not touch
        // it after the callback returns. From here on reader.watch is a dangling pointer.
        if (p->calls == p->freeAfter)
            p->api->watch_free(w);
    }, &reader);
    ASSERT_EQ(::write(fds[1], "a", 1), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.calls == 1; }));
    EXPECT_EQ(reader.seen, AVAHI_WATCH_IN);
    ASSERT_EQ(::write(fds[1], "b", 1), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.calls == 2; }));
    ASSERT_EQ(::write(fds[1], "c", 1), 1);   // freed: no more calls
    // Something that must not happen can only be shown by waiting: the byte stays unread in the
    // pipe, and 50 ms would be plenty for an unwanted call.
    QTest::qWait(50);
    EXPECT_EQ(reader.calls, 2);

    // Writable only while asked for.
    PollProbe writer;
    writer.api = api;
    // The write end of a nearly empty pipe is always writable, so this watch would fire without
    // pause. Asking for no events in the first call silences it without freeing it.
    writer.watch = api->watch_new(api, fds[1], AVAHI_WATCH_OUT, [](AvahiWatch *w, int, AvahiWatchEvent, void *data) {
        auto *p = static_cast<PollProbe *>(data);
        ++p->calls;
        p->api->watch_update(w, AvahiWatchEvent(0));   // once is enough
    }, &writer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.calls == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(writer.calls, 1);
    api->watch_free(writer.watch);

    // Timeouts: a set one fires once; one without a time never; one freed in its callback is gone.
    PollProbe timed, never;
    timed.api = never.api = api;
    // One function serves both timeouts; the data pointer tells them apart.
    const auto fired = [](AvahiTimeout *t, void *data) {
        auto *p = static_cast<PollProbe *>(data);
        ++p->calls;
        if (p->calls == p->freeAfter)
            p->api->timeout_free(t);
    };
    struct timeval soon;
    // Gives the time 20 ms from now, with no random jitter added.
    avahi_elapse_time(&soon, 20, 0);
    // The first call leaves the timeout alive so that it can be set again. The second frees it,
    // after which t must no longer be used.
    timed.freeAfter = 2;
    AvahiTimeout *t = api->timeout_new(api, &soon, fired, &timed);
    // A null time makes a timeout that exists but is not running.
    AvahiTimeout *n = api->timeout_new(api, nullptr, fired, &never);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timed.calls == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(timed.calls, 1);
    avahi_elapse_time(&soon, 0, 0);   // already due
    // Shows that a timeout that has fired can be armed again, and that a time already reached
    // leads to a call from the event loop instead of being missed.
    api->timeout_update(t, &soon);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timed.calls == 2; }));
    EXPECT_EQ(never.calls, 0);
    // Only this one is left to free, since the other went in its second callback.
    api->timeout_free(n);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(NearsendView, AContactsOnlyReceiverExplainsItselfWithoutOfferingAnything)
{
    Receiver receiver(QStringLiteral("nameless"));
    ASSERT_TRUE(receiver.ready());
    QOAirDropViewController controller;
    controller.resize(600, 400);
    controller.show();
    ASSERT_TRUE(announce(QStringLiteral("contacts-info"), receiver));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.receivers().size() == 1; }));
    QOAirDropServiceView *view = viewOf(controller, QStringLiteral("contacts-info"));
    ASSERT_TRUE(view && view->infoButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->infoButton()->isVisible(); }));   // once the view has appeared
    view->infoButton()->click();
    QLabel *popover = nullptr;
    // The explanation is a window of its own and no child of the view, so it is looked for among
    // the top-level widgets by its object name. If it were no QLabel, the cast would give null and
    // the wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("nearbyInfoPopover") && w->isVisible())
                popover = qobject_cast<QLabel *>(w);
        return popover != nullptr;
    }));
    EXPECT_TRUE(popover->text().contains(QStringLiteral("contacts only")));
    EXPECT_TRUE(popover->findChildren<QAbstractButton *>().isEmpty());   // nothing to switch on here
    // The popover is closed here because it is a separate window and could otherwise outlast the
    // receiver it describes.
    popover->close();
    forget(QStringLiteral("contacts-info"));
}
