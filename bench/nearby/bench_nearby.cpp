// Sends one file of NEARBY_BENCH_BYTES (4 GiB by default) to the tests' receiver on loopback, first
// with Ombrix (Ask, then Upload of the cpio archive streamed from the disk), then with the curl
// tool (Ask, then Upload of the same archive written to a file beforehand, with --next), and prints
// both throughputs, their ratio and how far each end's peak memory grew. The file and the archive
// go to NEARBY_BENCH_DIR (default: the temporary folder); they need twice the size free there.

#include "BenchStats.h"
#include "QOAirDropBrowser.h"
#include "QOAirDropConfig.h"
#include "QOAirDropService.h"
#include "QOCpioArchive.h"
#include "ZKPropertyList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Peak resident memory of a process in KiB ("VmHWM"), 0 when unreadable.
qint64 peakKiB(qint64 pid)
{
    // A process that has ended has no such file, or no peak line in it, so the reading must be
    // taken while it still runs.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // "VmHWM:   12345 kB" loses its first six characters, is trimmed to "12345 kB" and gives
    // 12345.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Owns a receiver process and its folder for one transfer. The peak memory of a process never
// falls, so each sender gets a fresh receiver instead of inheriting the other's peak.
struct Receiver {
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
    QByteArray pin;
    bool start()
    {
        process.start(QStringLiteral(NEARBY_TEST_RECEIVER), {QStringLiteral("--folder"), dir.path()});
        // Polls for the ready file for at most 400 × 25 ms, about 10 seconds. If it never appears,
        // opening it below fails and start() answers false.
        for (int i = 0; i < 400 && !QFile::exists(dir.filePath(QStringLiteral("ready"))); ++i)
            QThread::msleep(25);
        QFile ready(dir.filePath(QStringLiteral("ready")));
        if (!ready.open(QIODevice::ReadOnly))
            return false;
        // The file holds the port and the pin with a space between: "40123 abc=" gives 40123 and
        // "abc=". A missing or unreadable port becomes 0, which counts as failure.
        const QList<QByteArray> parts = ready.readAll().trimmed().split(' ');
        port = quint16(parts.value(0).toUInt());
        pin = parts.value(1);
        return port != 0;
    }
    ~Receiver()
    {
        // The process is ended and waited for before the members go, so it is no longer writing
        // when its folder is removed.
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The LL suffix matters: 4 << 30 does not fit a 32-bit int. A value that is no number reads as
    // 0 and gives an empty file.
    const qint64 bytes = qEnvironmentVariableIsSet("NEARBY_BENCH_BYTES") ? qEnvironmentVariable("NEARBY_BENCH_BYTES").toLongLong() : (4LL << 30);
    const QString where = qEnvironmentVariableIsSet("NEARBY_BENCH_DIR") ? qEnvironmentVariable("NEARBY_BENCH_DIR") : QDir::tempPath();
    // Takes the big file, the archive and the Ask body with it when main returns, also on the
    // early returns.
    QTemporaryDir work(where + QStringLiteral("/nearby-bench-XXXXXX"));
    const QString file = work.filePath(QStringLiteral("big.bin"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        // One MiB block, written over and over. Its bytes step by 131 modulo 256 (0, 131, 6, 137
        // and so on), so the file is not a run of zeros.
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 131);
        // The last write is cut to what is left: 1.5 MiB is written as 1 MiB and then 0.5 MiB. The
        // closing brace then closes the file, so its data is flushed before anything reads it.
        for (qint64 left = bytes; left > 0; left -= block.size())
            f.write(block.constData(), qMin<qint64>(left, block.size()));
    }
    QOError error;
    // Comes before both transfers: the curl run reads its certificate and key files from this same
    // configuration.
    if (!QOAirDropConfig::sharedConfig().ensureIdentity(&error)) {
        std::fprintf(stderr, "no key: %s\n", qPrintable(error.localizedDescription));
        return 1;
    }

    // Ombrix.
    double ombrixSeconds = 0;
    qint64 ombrixGrowth = 0, receiverGrowth = 0;
    {
        Receiver receiver;
        if (!receiver.start())
            return 1;
        const qint64 receiverBefore = peakKiB(receiver.process.processId());
        QOAirDropBrowser &browser = QOAirDropBrowser::sharedBrowser();
        // The receiver is entered into the browser by hand, first as found and then as resolved,
        // both under the name "bench", with its loopback port and its pin as the "pk" record.
        browser.foundService(QStringLiteral("bench"), 1, 0, QStringLiteral("local"), false);
        browser.resolvedService(QStringLiteral("bench"), {{QHostAddress(QHostAddress::LocalHost), receiver.port}}, {"pk=" + receiver.pin});
        // The service may be listed only after events have run, so they are processed until it
        // appears. There is no time limit.
        while (browser.services().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const std::shared_ptr<QOAirDropService> service = browser.services().first();
        bool done = false, delivered = false;
        // Connected before sendFiles(), so even a send that ends at once is noticed and the wait
        // below can finish.
        QObject::connect(service.get(), &QOAirDropService::sendFinished, [&](bool ok) {
            done = true;
            delivered = ok;
        });
        QOAirDropService::setFailureHandler([](QOAirDropService *, const QOError &e) { std::fprintf(stderr, "failed: %s\n", qPrintable(e.description())); });
        // Read once the service is ready, so memory used for the key and for finding the service
        // is not counted as growth of the send.
        const qint64 before = peakKiB(QCoreApplication::applicationPid());
        QElapsedTimer timer;
        timer.start();
        service->sendFiles({file});
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ombrixSeconds = timer.elapsed() / 1000.0;
        ombrixGrowth = peakKiB(QCoreApplication::applicationPid()) - before;
        // Read while the receiver still runs; its destructor at the end of this block kills it.
        receiverGrowth = peakKiB(receiver.process.processId()) - receiverBefore;
        if (!delivered)
            return 1;
    }

    // The curl tool, with the same key, the same pin and the same archive (made into a file first).
    double curlSeconds = 0;
    {
        Receiver receiver;
        if (!receiver.start())
            return 1;
        const QString archivePath = work.filePath(QStringLiteral("archive.cpio"));
        {
            // The archive is made before the timer starts, so curl's time leaves out building it,
            // while Ombrix's time includes it.
            auto archive = QOCpioArchive::archiveWithPaths({file}, &error);
            QFile out(archivePath);
            out.open(QIODevice::WriteOnly);
            QByteArray buffer(1 << 20, '\0');
            // read() answers the bytes it delivered, which can be fewer than the buffer holds, so
            // just n are written. Zero or a negative answer ends the loop.
            for (qint64 n; (n = archive->read(buffer.data(), buffer.size())) > 0;)
                out.write(buffer.constData(), n);
        }
        const QString askPath = work.filePath(QStringLiteral("ask.plist"));
        ZKPropertyList::writeFile(askPath, QOAirDropService::askDictionary({file}, &error));
        QOAirDropConfig &config = QOAirDropConfig::sharedConfig();
        const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(receiver.port);
        // -k turns off the check of the certificate chain, but curl still refuses a server whose
        // public key does not match the pin.
        const QStringList common{QStringLiteral("-sS"), QStringLiteral("-k"), QStringLiteral("--pinnedpubkey"), QStringLiteral("sha256//") + QString::fromLatin1(receiver.pin),
                                 QStringLiteral("--cert"), config.certFile(), QStringLiteral("--key"), config.keyFile(), QStringLiteral("-o"), QStringLiteral("/dev/null")};
        QStringList arguments = common;
        // curl forgets the options of the first request at --next, so the common ones are given
        // again. -T would send a PUT, hence the explicit POST for Upload.
        arguments << QStringLiteral("-H") << QStringLiteral("Content-Type: application/octet-stream") << QStringLiteral("--data-binary")
                  << QStringLiteral("@") + askPath << base + QStringLiteral("Ask") << QStringLiteral("--next") << common << QStringLiteral("-H")
                  << QStringLiteral("Content-Type: application/x-cpio") << QStringLiteral("-T") << archivePath << QStringLiteral("-X")
                  << QStringLiteral("POST") << base + QStringLiteral("Upload");
        // Started before the process is, so launching curl counts towards its time.
        QElapsedTimer timer;
        timer.start();
        QProcess curl;
        curl.setProcessChannelMode(QProcess::ForwardedChannels);
        curl.start(QStringLiteral("curl"), arguments);
        // -1 waits without limit; the default of 30 seconds could give up in the middle of a large
        // transfer.
        curl.waitForFinished(-1);
        curlSeconds = timer.elapsed() / 1000.0;
        if (curl.exitCode() != 0)
            return 1;
    }

    const double mb = double(bytes) / (1 << 20);
    std::printf("nearby send of %.0f MiB over loopback\n", mb);
    std::printf("  ombrix: %.2f s, %.1f MiB/s; peak memory growth: sender %lld KiB, receiver %lld KiB\n", ombrixSeconds,
                mb / ombrixSeconds, ombrixGrowth, receiverGrowth);
    std::printf("  curl:   %.2f s, %.1f MiB/s\n", curlSeconds, mb / curlSeconds);
    // The size cancels out, so the throughput ratio is the times the other way round: 10 s for
    // Ombrix and 8 s for curl give 0.80, and above 1 Ombrix is faster.
    std::printf("  ratio (ombrix throughput / curl throughput): %.2f\n", curlSeconds / ombrixSeconds);
    return 0;
}
