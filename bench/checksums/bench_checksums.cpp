// The checksum sheet's digests against the standard tools, on the same files in the same run.
// Run it pinned with a warm cache, for instance `taskset -c 0-3 bench_checksums`; the tools run
// with the same CPUs (they inherit the affinity). Each first run warms the cache and is not counted.
//  - SHA-256 of a 1 GiB file on one worker: at least 0.95 times the speed of `openssl dgst -sha256`
//    (time ≤ 1/0.95 of its time); `sha256sum` shown beside it.
//  - MD5: at least 0.95 times the faster of `md5sum` and `openssl dgst -md5`.
//  - BLAKE2b-512: at least 0.85 times `b2sum`.
//  - Eight 256 MiB files on the workers (min(4, CPUs)): at most 0.4 times the same files digested
//    one after another. They lie in a folder of their own, on /dev/shm by default: on a disk that
//    says it is rotational (as many virtual disks do) the sheet reads one file at a time.
//  - RSS growth per worker while a 2 GiB file is digested: below 16 MiB; the main thread's longest
//    stall meanwhile: at most 16 ms.
//
//   bench_checksums [scratch] [parallel]   defaults /tmp/ombrix-bench-checksums and
//                                          /dev/shm/ombrix-bench-checksums (removed afterwards)

#include "ZKCPUs.h"
#include "ZKChecksumModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kRuns = 3;

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// A file of `size` bytes of pseudo-random data (made once).
QString dataFile(const QString &dir, const QString &name, qint64 size)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (QFileInfo(path).size() == size)
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint64 x = 0x9e3779b97f4a7c15ull ^ quint64(qHash(name));
    for (qint64 written = 0; written < size; written += block.size()) {
        auto *w = reinterpret_cast<quint64 *>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i) {
            x ^= x << 13; x ^= x >> 7; x ^= x << 17;
            w[i] = x;
        }
        f.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
    return path;
}

// The model's time over the items (rows delivered).
double modelSeconds(ZKDigester::Type type, int length, const ZKFileDescList &descs, QString *first = nullptr)
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(type, length, descs));
    QSignalSpy done(model.get(), &ZKChecksumModel::processingChanged);
    done.wait(600000);
    const double s = seconds(t);
    if (first)
        *first = model->checksumDictionaries().value(0).toMap().value(QStringLiteral("ZKChecksum")).toString();
    return s;
}

double toolSeconds(const QString &tool, const QStringList &arguments, QString *output = nullptr)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(tool, arguments);
    p.waitForFinished(-1);
    const double s = seconds(t);
    if (output)
        *output = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    return p.exitCode() == 0 ? s : -1;
}

// The best of kRuns after one warm-up.
template<class F> double best(F run)
{
    run();
    double b = 1e9;
    for (int i = 0; i < kRuns; ++i)
        b = std::min(b, run());
    return b;
}

qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void ratio(const char *what, double ours, double theirs, double atMost)
{
    const double r = ours / theirs;
    std::printf("%-52s ours %7.3f s  theirs %7.3f s  ratio %5.2f  target ≤ %.2f  %s\n", what, ours, theirs, r, atMost,
                r <= atMost ? "met" : "MISSED");
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString scratch = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/ombrix-bench-checksums");
    QDir().mkpath(scratch);
    std::printf("CPUs usable: %d\n", ZKCPUs::usable());

    const QString big = dataFile(scratch, QStringLiteral("one-gib.bin"), qint64(1) << 30);
    const ZKFileDescList one{ZKFileDesc::descNoResolve(big)};
    struct Case {
        const char *what;
        ZKDigester::Type type;
        int length;
        QList<QStringList> tools;   // program and arguments; the fastest is the anchor
        double atLeast;             // of the anchor's speed
    } cases[] = {
        {"SHA-256 of 1 GiB vs openssl dgst -sha256", ZKDigester::SHA2, 256,
         {{QStringLiteral("openssl"), QStringLiteral("dgst"), QStringLiteral("-sha256"), big}}, 0.95},
        {"MD5 of 1 GiB vs the faster of md5sum, openssl -md5", ZKDigester::MD5, 0,
         {{QStringLiteral("md5sum"), big}, {QStringLiteral("openssl"), QStringLiteral("dgst"), QStringLiteral("-md5"), big}}, 0.95},
        {"BLAKE2b-512 of 1 GiB vs b2sum", ZKDigester::BLAKE2b, 512, {{QStringLiteral("b2sum"), big}}, 0.85},
    };
    for (const Case &c : cases) {
        const double ours = best([&] { return modelSeconds(c.type, c.length, one); });
        double anchor = 1e9;
        for (const QStringList &tool : c.tools) {
            const double s = best([&] { return toolSeconds(tool.first(), tool.mid(1)); });
            std::printf("  %-30s %7.3f s\n", qPrintable(tool.mid(0, tool.size() - 1).join(QLatin1Char(' '))), s);
            if (s > 0)
                anchor = std::min(anchor, s);
        }
        ratio(c.what, ours, anchor, 1.0 / c.atLeast);
    }
    const double sha256sum = best([&] { return toolSeconds(QStringLiteral("sha256sum"), {big}); });
    std::printf("  %-30s %7.3f s (for comparison)\n", "sha256sum", sha256sum);

    // Eight files together on the workers against the same eight one after another.
    const QString parallel = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/dev/shm/ombrix-bench-checksums");
    QDir().mkpath(parallel);
    ZKFileDescList eight;
    for (int i = 0; i < 8; ++i)
        eight << ZKFileDesc::descNoResolve(dataFile(parallel, QStringLiteral("part%1.bin").arg(i), qint64(256) << 20));
    std::printf("workers for eight files: %d\n", ZKChecksumModel::workerCount(eight));
    const double together = best([&] { return modelSeconds(ZKDigester::SHA2, 256, eight); });
    const double inTurn = best([&] {
        double s = 0;
        for (const ZKFileDescPtr &d : eight)
            s += modelSeconds(ZKDigester::SHA2, 256, {d});
        return s;
    });
    ratio("eight 256 MiB files together vs one after another", together, inTurn, 0.4);
    if (argc <= 2)
        QDir(parallel).removeRecursively();

    // Memory and the main thread while a 2 GiB file is digested.
    const QString huge = scratch + QStringLiteral("/two-gib.sparse");
    {
        QFile f(huge);
        f.open(QIODevice::ReadWrite);
        f.resize(qint64(2) << 30);
    }
    const qint64 before = statusKiB("VmRSS:");
    qint64 peak = before;
    qint64 longestStall = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer sampler;
    sampler.setInterval(1);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, tick.restart());
        peak = std::max(peak, statusKiB("VmRSS:"));
    });
    sampler.start();
    modelSeconds(ZKDigester::SHA2, 512, {ZKFileDesc::descNoResolve(huge)});
    sampler.stop();
    const double growthMiB = (peak - before) / 1024.0;
    std::printf("%-52s %7.2f MiB        target < 16 MiB  %s\n", "RSS growth, one worker on 2 GiB", growthMiB, growthMiB < 16 ? "met" : "MISSED");
    std::printf("%-52s %7lld ms         target ≤ 16 ms   %s\n", "main thread's longest stall meanwhile", longestStall,
                longestStall <= 16 ? "met" : "MISSED");
    return 0;
}
