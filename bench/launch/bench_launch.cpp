// The launch layer on a fixture of 2,000 generated desktop entries with a mimeapps.list and the
// mimeinfo.cache of update-desktop-database: the cold index (every entry, list and cache), then
// later default lookups and Open With lists, beside one `gio mime` run, one `xdg-mime query
// default` run and a bare read-and-scan loop over the same files. Also checks that our answers
// equal gio's for every type of the fixture. Prints figures and ratios; no pass or fail.

#include "BenchStats.h"
#include "ZKLaunchServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
constexpr int kEntries = 2000;
constexpr int kTypes = 200;
constexpr int kRounds = 5;

// The fixture, the timed loops and the comparison with gio all build their type names here, so an
// index means the same type everywhere.
QString type(int i) { return QStringLiteral("application/x-ombrix-bench-%1").arg(i); }

// Makes the parent folder first, since QFile creates a file but not the folders above it; the
// applications and config folders first come into being this way.
void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// The time covers the whole life of the process, from start to exit, with no timeout.
double runTool(const QStringList &argv, QByteArray *out = nullptr)
{
    QElapsedTimer t;
    QProcess p;
    t.start();
    p.start(argv.first(), argv.mid(1));
    p.waitForFinished(-1);
    // Read before the output is copied, so that collecting it isn't counted.
    const double ms = t.nsecsElapsed() / 1e6;
    if (out)
        *out = p.readAllStandardOutput();
    return ms;
}

// Takes what follows the first ": " on gio's default line: a line ending in ": app33.desktop"
// gives "app33.desktop". Without such a line the result is empty, the same value main uses when we
// find no default.
QString gioDefault(const QString &t)
{
    QByteArray out;
    runTool({QStringLiteral("gio"), QStringLiteral("mime"), t}, &out);
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("Default application"))
            return QString::fromUtf8(line.mid(line.indexOf(": ") + 2)).trimmed();
    return {};
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // Set before the first lookup and before any tool starts: child processes inherit these
    // variables, so gio, xdg-mime and our code all read the fixture instead of the user's own
    // applications.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/sys")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/xdg")));
    QDir().mkpath(root + QStringLiteral("/home/applications"));
    // The data directories now point into the fixture, so the system's MIME database is linked in
    // to stay reachable.
    QFile::link(QStringLiteral("/usr/share/mime"), root + QStringLiteral("/sys/mime"));
    for (int i = 0; i < kEntries; ++i) {
        QByteArray body = "[Desktop Entry]\nType=Application\nName=Application " + QByteArray::number(i)
                          + "\nName[de]=Anwendung " + QByteArray::number(i) + "\nComment=A generated application\n"
                          + "Exec=sh -c \"true\" %U\nIcon=app" + QByteArray::number(i) + "\nCategories=Utility;\nMimeType=";
        // Entry 1 declares types 7, 20 and 33. As 7 shares no factor with 200, the entries spread
        // evenly and each type is declared by 30 of them.
        for (int k = 0; k < 3; ++k)
            body += type((i * 7 + k * 13) % kTypes).toUtf8() + ';';
        body += "\n";
        write(root + QStringLiteral("/sys/applications/app%1.desktop").arg(i), body);
    }
    QByteArray list = "[Default Applications]\n";
    // Every third type gets an explicit default. Type 3 gets app33, which itself declares 31, 44
    // and 57, so only this list ties the two together.
    for (int t = 0; t < kTypes; t += 3)
        list += type(t).toUtf8() + "=app" + QByteArray::number((t * 11) % kEntries) + ".desktop;\n";
    write(root + QStringLiteral("/config/mimeapps.list"), list);
    // Must follow the writing of the entries, because the cache is built from their MimeType
    // lines.
    QProcess::execute(QStringLiteral("update-desktop-database"), {root + QStringLiteral("/sys/applications")});

    std::vector<double> gio, xdg, bare, cold, lookups, lists;
    for (int r = 0; r < kRounds; ++r) {
        gio.push_back(runTool({QStringLiteral("gio"), QStringLiteral("mime"), type(3)}));
        xdg.push_back(runTool({QStringLiteral("xdg-mime"), QStringLiteral("query"), QStringLiteral("default"), type(3)}));
        QElapsedTimer t;
        t.start();
        qint64 lines = 0;
        // Runs before the cold index, whose entry files are therefore already in the page cache:
        // "cold" refers to the process's own state, not the disk.
        QDirIterator it(root + QStringLiteral("/sys/applications"), {QStringLiteral("*.desktop")}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                lines += f.readAll().count('\n');
        }
        bare.push_back(t.nsecsElapsed() / 1e6);
        (void)lines;

        // Comes before the clock restarts, so its own cost stays out of the cold figure.
        ZKLaunchServices::invalidate();
        t.restart();
        ZKLaunchServices::allApplications();
        cold.push_back(t.nsecsElapsed() / 1e6);
        // Later lookups: each type asked once before.
        for (int k = 0; k < kTypes; ++k) {
            ZKLaunchServices::defaultApplicationForMimeType(type(k));
            ZKLaunchServices::applicationsForMimeType(type(k));
        }
        t.restart();
        for (int k = 0; k < kTypes; ++k)
            ZKLaunchServices::defaultApplicationForMimeType(type(k));
        // One round's mean per lookup; the printed figure is the median of these means.
        lookups.push_back(t.nsecsElapsed() / 1e6 / kTypes);
        t.restart();
        for (int k = 0; k < kTypes; ++k)
            ZKLaunchServices::applicationsForMimeType(type(k));
        lists.push_back(t.nsecsElapsed() / 1e6 / kTypes);
    }
    int mismatches = 0;
    for (int k = 0; k < kTypes; ++k) {
        const ZKDesktopEntryPtr ours = ZKLaunchServices::defaultApplicationForMimeType(type(k));
        // A type with no default on either side compares empty with empty and counts as a match.
        if ((ours ? ours->desktopId() : QString()) != gioDefault(type(k)))
            ++mismatches;
    }
    const double g = median(gio);
    std::printf("gio mime:                %8.2f ms\n", g);
    std::printf("xdg-mime query default:  %8.2f ms\n", median(xdg));
    std::printf("bare read-and-scan loop: %8.2f ms\n", median(bare));
    std::printf("cold index:              %8.2f ms  (%.2fx gio, %.2fx bare; targets <= 1.0x and <= 3x)\n", median(cold),
                median(cold) / g, median(cold) / median(bare));
    // The ratio sets one in-process call against a complete gio run, process start included.
    std::printf("default lookup:          %8.4f ms  (%.5fx gio; target <= 0.001x)\n", median(lookups), median(lookups) / g);
    std::printf("Open With list:          %8.4f ms  (%.5fx gio; target <= 0.001x)\n", median(lists), median(lists) / g);
    std::printf("defaults different from gio: %d of %d types\n", mismatches, kTypes);
    return 0;
}
