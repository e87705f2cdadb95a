// bench_clipboard [folder]: 100,000 items copied to the clipboard (every form, complete bytes)
// beside QMimeData::setUrls with the same URLs, and 100,000 pasted paths checked (one lstat each)
// beside a bare lstat loop. Ratios are of medians of the same run. Also printed: the cost of a
// reader taking every form once as bytes (a clipboard manager's copy), beside the anchor's
// URL list read back the same way.

#include "BenchStats.h"
#include "ZKOmbrixPasteboardHelper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <memory>

#include <sys/stat.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QByteArray dir = argc > 1 ? QByteArray(argv[1]) : QDir::tempPath().toUtf8() + "/ombrix-bench-clipboard";
    constexpr int kCount = 100000;
    makeFilesOnce(dir, kCount, [](int i) { return QByteArray("file ") + QByteArray::number(i) + ".txt"; });
    QList<QByteArray> paths;
    QList<QUrl> urls;
    for (int i = 0; i < kCount; ++i) {
        paths << dir + "/file " + QByteArray::number(i) + ".txt";
        urls << QUrl::fromLocalFile(QString::fromUtf8(paths.last()));
    }
    std::vector<double> ours, anchor, check, bare, readOurs, readAnchor;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        delete ZKOmbrixPasteboardHelper::mimeDataForPaths(paths, true, "bench");
        ours.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        {
            QMimeData data;
            data.setUrls(urls);
        }
        anchor.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        {
            std::unique_ptr<QMimeData> data(ZKOmbrixPasteboardHelper::mimeDataForPaths(paths, true, "bench"));
            qsizetype bytes = 0;
            for (const QString &type : data->formats())
                bytes += data->data(type).size();
            if (!bytes)
                std::printf("no bytes\n");
        }
        readOurs.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        {
            QMimeData data;
            data.setUrls(urls);
            if (data.data(QStringLiteral("text/uri-list")).isEmpty())
                std::printf("no bytes\n");
        }
        readAnchor.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        const qsizetype kept = ZKOmbrixPasteboardHelper::existingPaths(paths).size();
        check.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        qsizetype n = 0;
        struct stat st;
        for (const QByteArray &p : paths)
            n += ::lstat(p.constData(), &st) == 0;
        bare.push_back(t.nsecsElapsed() / 1e6);
        if (kept != n)
            std::printf("mismatch %lld %lld\n", qlonglong(kept), qlonglong(n));
    }
    std::printf("copy of %d items, every form: %.1f ms; QMimeData::setUrls: %.1f ms; ratio %.2f (target <= 3)\n", kCount,
                median(ours), median(anchor), median(ours) / median(anchor));
    std::printf("copy of %d items, then every form read once as bytes: %.1f ms; setUrls then its URI list read: %.1f ms; "
                "ratio %.2f (printed only)\n",
                kCount, median(readOurs), median(readAnchor), median(readOurs) / median(readAnchor));
    std::printf("paste check of %d paths: %.1f ms; bare lstat loop: %.1f ms; ratio %.2f (target <= 2)\n", kCount,
                median(check), median(bare), median(check) / median(bare));
    return 0;
}
