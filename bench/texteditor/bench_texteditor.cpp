// The text editor on a big file, against QPlainTextEdit on the same file in the same run:
//   first screen   from Open until the window holds its first lines (QPlainTextEdit: until
//                  setPlainText returned with the whole text)
//   whole text     until the last line is in
//   longest turn   the longest the main thread went without turning its event loop meanwhile
//   resident       growth of the process's resident memory
//   save           writing the text back (the editor's atomic save) against cp
//
// Usage: bench_texteditor [megabytes=100]   (1.8 M lines per 100 MB, as the issue pins)
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "TurnWatch.h"
#include "ZKTextDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.log"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const qint64 lines = qint64(megabytes) * 18000;
        QByteArray chunk;
        for (qint64 i = 0; i < lines; ++i) {
            chunk += "2026-12-18 01:02:03.456 worker[" + QByteArray::number(i % 977) + "] line " + QByteArray::number(i) + " ok\n";
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    const double fileMB = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("file: %.1f MB\n", fileMB);

    // The editor.
    const double rss0 = residentMB();
    ZKTextDocument doc;
    QPlainTextEdit view;
    view.setDocument(doc.textDocument());
    view.resize(900, 700);
    view.show();
    TurnWatch watch;
    QElapsedTimer t;
    double firstScreen = -1, whole = -1;
    QObject::connect(&doc, &ZKTextDocument::readFinished, [&](bool, const QString &) {
        whole = double(t.nsecsElapsed()) / 1e6;
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (firstScreen < 0 && doc.textDocument()->blockCount() > 1) {
            firstScreen = double(t.nsecsElapsed()) / 1e6;
            probe.stop();
        }
    });
    t.start();
    watch.start();
    probe.start();
    doc.readFromFile(path);
    app.exec();
    watch.timer.stop();
    const double editorTurn = watch.longestMs();
    const double editorRss = residentMB() - rss0;

    // The save, against cp.
    QElapsedTimer s;
    s.start();
    const ZKTextDocument::WriteResult written = ZKTextDocument::writeFile(dir.filePath(QStringLiteral("saved.log")), doc.string(), 4, false);
    const double saveMs = double(s.nsecsElapsed()) / 1e6;
    s.restart();
    QProcess::execute(QStringLiteral("cp"), {path, dir.filePath(QStringLiteral("copied.log"))});
    const double cpMs = double(s.nsecsElapsed()) / 1e6;

    // QPlainTextEdit alone.
    const double rss1 = residentMB();
    QElapsedTimer p;
    p.start();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QPlainTextEdit plain;
    plain.setPlainText(QString::fromUtf8(f.readAll()));
    plain.resize(900, 700);
    plain.show();
    QCoreApplication::processEvents();
    const double plainMs = double(p.nsecsElapsed()) / 1e6;
    const double plainRss = residentMB() - rss1;

    std::printf("editor: first screen %.0f ms, whole text %.0f ms, longest turn %.1f ms, resident +%.0f MB\n", firstScreen,
                whole, editorTurn, editorRss);
    std::printf("QPlainTextEdit: shown after %.0f ms (one turn), resident +%.0f MB\n", plainMs, plainRss);
    std::printf("first screen ratio %.3f (target <= 0.1), resident ratio %.2f (target <= 0.5)\n", firstScreen / plainMs,
                editorRss / std::max(1.0, plainRss));
    std::printf("save %.0f ms%s, cp %.0f ms, ratio %.2f (target <= 1.5)\n", saveMs, written.ok ? "" : " (failed)", cpMs,
                saveMs / std::max(1.0, cpMs));
    return 0;
}
