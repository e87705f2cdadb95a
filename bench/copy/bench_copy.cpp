// Copy speed: our copy engine against "cp -a" on the same data, same device, in one run.
//   (a) 10,000 small files in nested folders   (b) one big file (1 GiB by default)
// Usage: bench_copy [--big-mib N] [--small N] [--rounds N] [--dir PATH]
// Prints the median times and the ratio ours / cp (target: 1.1 or less). No pass or fail.

#include "BenchStats.h"
#include "QOCopy.h"
#include "ZKCPUs.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
void writeFile(const QByteArray &path, qint64 size, char fill)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.constData());
        std::exit(1);
    }
    std::vector<char> buf(size_t(std::min<qint64>(size, qint64(8) << 20)), fill);
    for (qint64 left = size; left > 0;) {
        const ssize_t w = ::write(fd, buf.data(), size_t(std::min<qint64>(left, qint64(buf.size()))));
        if (w <= 0) {
            std::perror("write");
            std::exit(1);
        }
        left -= w;
    }
    ::close(fd);
}

// 10 top folders × 10 sub-folders × (n / 100) files of 1–14 KiB: about 7 KiB a file on average.
void makeSmallTree(const QByteArray &root, int n)
{
    QDir().mkpath(QString::fromLocal8Bit(root));
    int made = 0;
    for (int a = 0; a < 10 && made < n; ++a)
        for (int b = 0; b < 10 && made < n; ++b) {
            const QByteArray dir = root + "/d" + QByteArray::number(a) + "/e" + QByteArray::number(b);
            QDir().mkpath(QString::fromLocal8Bit(dir));
            for (int i = 0; i < n / 100 && made < n; ++i, ++made)
                writeFile(dir + "/f" + QByteArray::number(i) + ".dat", 1024 * (1 + made % 14), char('a' + made % 26));
        }
}

double timeCp(const QByteArray &src, const QByteArray &dst)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("cp"), {QStringLiteral("-a"), QString::fromLocal8Bit(src), QString::fromLocal8Bit(dst)});
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "cp failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return s;
}

double timeOurs(const QByteArray &src, const QByteArray &dstDir, const QByteArray &name)
{
    QElapsedTimer t;
    t.start();
    auto control = std::make_shared<QOOperationControl>();
    QOCopyOptions o;
    QOCopy copy({QOCopyItem{src, dstDir, name}}, o, control);
    const QVariantMap r = copy.run();
    const double s = t.nsecsElapsed() / 1e9;
    if (r.contains(QStringLiteral("key_error"))) {
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(r.value(QStringLiteral("key_error")).toString()));
        std::exit(1);
    }
    return s;
}

void removeTree(const QByteArray &p)
{
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QString::fromLocal8Bit(p)});
    ::sync();
}

void compare(const char *label, const QByteArray &src, const QByteArray &work, int rounds)
{
    std::vector<double> cp, ours;
    for (int i = 0; i < rounds; ++i) {
        // interleaved, so that both see the same caches and the same machine
        const QByteArray a = work + "/cp-target", b = work + "/our-target";
        cp.push_back(timeCp(src, a));
        removeTree(a);
        ours.push_back(timeOurs(src, work, "our-target"));
        removeTree(b);
    }
    const double c = median(cp), o = median(ours);
    std::printf("%-32s cp -a %8.3f s   ours %8.3f s   ratio %.2f\n", label, c, o, o / c);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 bigMiB = 1024;
    int small = 10000, rounds = 5;
    QString base = QDir::tempPath();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--big-mib"))
            bigMiB = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--small"))
            small = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
    }
    // Both contenders run on the CPUs the benchmark was started with (pin it with taskset); cp,
    // started from here, inherits them.
    QTemporaryDir tmp(base + QStringLiteral("/bench-copy-XXXXXX"));
    const QByteArray root = QFile::encodeName(tmp.path());
    std::printf("copy benchmark in %s, %d rounds (medians), on %d CPUs\n", root.constData(), rounds, ZKCPUs::usable());

    makeSmallTree(root + "/small", small);
    ::sync();
    compare(qPrintable(QStringLiteral("(a) %1 small files").arg(small)), root + "/small", root, rounds);
    removeTree(root + "/small");

    writeFile(root + "/big.bin", bigMiB << 20, 'x');
    ::sync();
    compare(qPrintable(QStringLiteral("(b) one %1 MiB file").arg(bigMiB)), root + "/big.bin", root, rounds);
    std::printf("target: ratio 1.1 or less\n");
    return 0;
}
