// Encoding detection time per file: the first MiB is sniffed whatever the file's size.
// Prints the median and worst of several runs per sample, and `file --mime-encoding` on the same
// file when that tool is installed. An answer that is not one of the sample's right ones is
// printed as WRONG, with the answers that would be right.

#include "BenchStats.h"
#include "QOEncodingDetector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int kRuns = 15;
// The first factor is a qint64, so the whole product is worked out in 64 bits; as plain int, 4 ×
// 1024³ = 2³² would overflow.
constexpr qint64 kSparseSize = qint64(4) * 1024 * 1024 * 1024;   // 4 GiB, almost all of it a hole

// Repeats the encoded line until at least size bytes are there. Whole copies only are added, so no
// character is cut at the end and the result may run over: the 21-letter ASCII line is 23 bytes
// with its line end, and 2,097,152 bytes take 91,181 copies, or 2,097,163 bytes.
QByteArray text(const QString &line, const char *encoding, qsizetype size)
{
    // The line end is encoded together with the line, so in UTF-16 it too takes two bytes a
    // character.
    const QByteArray one = QStringEncoder(encoding).encode(line + QStringLiteral("\r\n"));
    QByteArray out;
    // Room for one more line than asked covers the overrun of the last copy.
    out.reserve(size + one.size());
    while (out.size() < size)
        out += one;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString japanese = QStringLiteral("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。");
    const qsizetype twoMiB = 2 * kQOEncodingSampleLimit;
    // More than one answer is right where the bytes cannot tell the encodings apart: ASCII text is
    // also valid UTF-8, and the Latin-1 line has no byte from 0x80 to 0x9F, where CP1252 differs.
    struct Sample { const char *label; QByteArray bytes; bool sparse; QList<QOStringEncoding> right; };
    const Sample samples[] = {
        {"ASCII 2 MiB", text(QStringLiteral("plain ascii text line"), "US-ASCII", twoMiB), false,
         {QOASCIIStringEncoding, QOUTF8StringEncoding}},
        {"UTF-8 2 MiB", text(japanese + QStringLiteral(" \U0001F389"), "UTF-8", twoMiB), false, {QOUTF8StringEncoding}},
        {"Shift-JIS 2 MiB", text(japanese, "Shift_JIS", twoMiB), false, {QOShiftJISStringEncoding}},
        {"EUC-JP 2 MiB", text(japanese, "EUC-JP", twoMiB), false, {QOJapaneseEUCStringEncoding}},
        {"ISO-2022-JP 2 MiB", text(japanese, "ISO-2022-JP", twoMiB), false, {QOISO2022JPStringEncoding}},
        {"Latin-1 2 MiB", text(QStringLiteral("Grüße aus Köln, à bientôt"), "ISO-8859-1", twoMiB), false,
         {QOISOLatin1StringEncoding, QOWindowsCP1252StringEncoding}},
        {"UTF-16LE 2 MiB", text(japanese, "UTF-16LE", twoMiB), false,
         {QOUTF16LittleEndianStringEncoding, QOUnicodeStringEncoding}},
        {"Shift-JIS 4 GiB (sparse)", text(japanese, "Shift_JIS", twoMiB), true, {QOShiftJISStringEncoding}},
    };
    // The fallback keeps a null pointer from reaching printf's %s.
    auto name = [](QOStringEncoding e) { return QOStringEncodingName(e) ? QOStringEncodingName(e) : "unknown"; };
    int wrong = 0;

    const QString fileTool = QStandardPaths::findExecutable(QStringLiteral("file"));
    std::printf("%-26s %10s %10s %14s\n", "sample", "median ms", "worst ms", "file(1) ms");
    const QOEncodingDetector detector;
    int index = 0;
    for (const Sample &s : samples) {
        const QString path = dir.filePath(QStringLiteral("sample%1.txt").arg(index++));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(s.bytes) != s.bytes.size())
            return 1;
        // Growing the file writes no data: the text stays at the front, and the remainder reads as
        // zeros.
        if (s.sparse && !f.resize(kSparseSize))
            return 1;
        // Closing flushes what QFile still buffers, before the detector opens the file by its URL.
        f.close();
        const QUrl url = QUrl::fromLocalFile(path);
        std::vector<double> times;
        QOStringEncoding answer = 0;
        for (int i = 0; i < kRuns; ++i) {
            QElapsedTimer t;
            t.start();
            answer = detector.encodingForFileAtURL(url);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        // Stays -1 in the table when the tool is not installed.
        double toolMs = -1;
        if (!fileTool.isEmpty()) {
            QElapsedTimer t;
            t.start();
            // One run only, and its time includes starting the process. The tool's own answer goes
            // straight to this program's output, apart from the table row.
            QProcess::execute(fileTool, {QStringLiteral("-b"), QStringLiteral("--mime-encoding"), path});
            toolMs = t.nsecsElapsed() / 1e6;
        }
        // The row is left without a line end so that a WRONG note can follow on the same line.
        std::printf("%-26s %10.2f %10.2f %14.2f   -> %s", s.label, median(times), *std::max_element(times.begin(), times.end()),
                    toolMs, name(answer));
        if (!s.right.contains(answer)) {
            ++wrong;
            std::printf("   WRONG, right would be");
            for (QOStringEncoding e : s.right)
                std::printf(" %s", name(e));
        }
        std::printf("\n");
    }
    std::printf("%d wrong answer%s of %d\n", wrong, wrong == 1 ? "" : "s", int(std::size(samples)));
    // Wrong answers are only printed; the exit code is 1 just when a sample file could not be
    // made.
    return 0;
}
