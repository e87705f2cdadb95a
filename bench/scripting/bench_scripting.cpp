// The desktop's interfaces, each figure beside an anchor measured in the same run:
// - ElementNamed, and ElementAt for an early index, over a private bus on a folder of 100,000
//   files against one of 10 files (a name is one stat; an index reads entries only up to itself);
// - the main thread's time of showInTerminal against QProcess::startDetached("/bin/true");
// - opening a recent menu over an unchanged 1,000-entry list against an empty one.
// Prints medians and ratios; no pass or fail.

#include "BenchStats.h"
#include "OmbrixScripting.h"
#include "PrivateBus.h"
#include "QOFileHistoryMgr.h"
#include "QORecentMenu.h"
#include "TemporaryHome.h"
#include "ZKMenuItem.h"
#include "ZKTerminalMgr.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>

namespace {
constexpr int kRounds = 30;

// Times one call from sending it to its reply being in hand, so both trips over the bus and the
// work of answering are included. The object that answers lives on this same thread, so the call
// is sent asynchronously and events are processed meanwhile; a blocking call would wait for a
// reply that its own thread has to produce. A failed call is reported on the output, but its time
// is still returned and counted.
double callMs(const QDBusConnection &client, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.ombrix.Ombrix"), QStringLiteral("/org/ombrix/Ombrix"),
                                                       kScriptingInterface, method);
    call.setArguments(arguments);
    QElapsedTimer t;
    t.start();
    // After 60,000 ms without a reply the pending call finishes with an error, so the loop below
    // ends even if nothing answers.
    QDBusPendingCall pending = client.asyncCall(call, 60000);
    while (!pending.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = t.nsecsElapsed() / 1e6;
    if (pending.isError())
        std::printf("  %s failed: %s\n", qPrintable(method), qPrintable(pending.error().message()));
    return ms;
}

// The callable does its own timing and returns milliseconds, so setup it does before starting its
// clock stays out of the sample.
double medianOf(const std::function<double()> &one)
{
    std::vector<double> v;
    for (int i = 0; i < kRounds; ++i)
        v.push_back(one());
    return median(v);
}

// An anchor of zero prints a ratio of 0.00 instead of dividing by it.
void report(const char *what, double figure, double anchor)
{
    std::printf("%-58s %9.3f ms  anchor %9.3f ms  ratio %.2f\n", what, figure, anchor, anchor > 0 ? figure / anchor : 0.0);
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // This comes before anything looks up a settings or data folder, because the run stores a
    // terminal preference and overwrites the recent documents file.
    pointHomeAndXdgFoldersAt(QFile::encodeName(home.path()));
    // The platform plugin is chosen when QApplication is constructed, so the default has to be set
    // first. A value already in the environment wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The test folders lie outside the temporary home, which is deleted at exit, so a later run
    // can find the 100,000 files again.
    const QByteArray fixtures = qEnvironmentVariableIsSet("OMBRIX_BENCH_DIR") ? qgetenv("OMBRIX_BENCH_DIR")
                                                                              : QFile::encodeName(QDir::tempPath()) + "/ombrix-bench";
    ::mkdir(fixtures.constData(), 0755);
    const QByteArray big = fixtures + "/scripting-100000", small = fixtures + "/scripting-10";
    // The names matter further down: "file-5" and index 3 must exist in both folders, and the
    // recent list points at file-0 to file-999 of the big one.
    makeFilesOnce(big, 100000, [](int i) { return QByteArray("file-") + QByteArray::number(i); });
    makeFilesOnce(small, 10, [](int i) { return QByteArray("file-") + QByteArray::number(i); });

    // The scripting interface on a private bus, called from a second connection.
    PrivateBus bus(home.path() + QStringLiteral("/bus"));
    if (!bus.isRunning()) {
        std::printf("no private bus (dbus-daemon missing?)\n");
        return 1;
    }
    QObject applicationObject;
    bus.connection().registerObject(QStringLiteral("/org/ombrix/Ombrix"), &applicationObject, QDBusConnection::ExportAdaptors);
    OmbrixScripting scripting;
    scripting.install(bus.connection(), &applicationObject);
    // The name is claimed last, so the object and its interface are already in place when callers
    // can first reach them by it.
    bus.connection().interface()->registerService(QStringLiteral("org.ombrix.Ombrix"));
    // Qt delivers a call to a name held by the same connection inside the process. A separate
    // connection makes each message really cross the bus.
    const QDBusConnection client = bus.newConnection(QStringLiteral("client"));
    const QString bigPath = QFile::decodeName(big), smallPath = QFile::decodeName(small);
    const QString items = QStringLiteral("items");

    // The index is used by ElementAt alone; the 0 beside ElementNamed is just a filler.
    for (const auto &[name, method, index] : {std::tuple{"ElementNamed", QStringLiteral("ElementNamed"), 0},
                                              std::tuple{"ElementAt (index 3)", QStringLiteral("ElementAt"), 3}}) {
        const auto args = [&](const QString &folder) {
            return method == QLatin1String("ElementNamed") ? QVariantList{folder, items, QStringLiteral("file-5")}
                                                           : QVariantList{folder, items, qlonglong(index)};
        };
        callMs(client, method, args(bigPath));   // warm
        const double onBig = medianOf([&] { return callMs(client, method, args(bigPath)); });
        const double onSmall = medianOf([&] { return callMs(client, method, args(smallPath)); });
        // A ratio near 1 means the cost does not grow with the folder; 2.00 would mean the call
        // takes twice as long among 100,000 files as among 10.
        report((std::string(name) + ": 100,000 files against 10").c_str(), onBig, onSmall);
    }

    // Opening a terminal: the main thread's time against a bare detached start.
    ZKUserDefaults::standardUserDefaults().setObject(kTerminalApplicationPathKey, QStringLiteral("/bin/true"));
    const ZKFileDescList folder = {ZKFileDesc::descNoResolve(smallPath)};
    // The clock stops when showInTerminal returns, so work it leaves to other threads or later
    // turns of the event loop is not in the figure.
    const double terminal = medianOf([&] {
        QElapsedTimer t;
        t.start();
        ZKTerminalMgr::sharedInstance().showInTerminal(folder);
        return t.nsecsElapsed() / 1e6;
    });
    const double bare = medianOf([&] {
        QElapsedTimer t;
        t.start();
        QProcess::startDetached(QStringLiteral("/bin/true"), {});
        return t.nsecsElapsed() / 1e6;
    });
    report("showInTerminal against QProcess::startDetached", terminal, bare);

    // Opening a recent menu over an unchanged list of 1,000 entries against an empty list.
    const auto openingMs = [&](int entries) {
        // With 1,000 entries this lists file-0 to file-999, which all exist; with 0 it is still a
        // well-formed document, just without bookmarks.
        QByteArray xbel = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n";
        for (int i = 0; i < entries; ++i)
            xbel += "<bookmark href=\"" + QUrl::fromLocalFile(QFile::decodeName(big + "/file-" + QByteArray::number(i))).toEncoded()
                    + "\" modified=\"2026-01-01T10:00:00.000000Z\"/>\n";
        xbel += "</xbel>\n";
        QFile f(QOFileHistoryMgr::bookmarkFilePath());
        // The temporary home starts out empty, so the parent folder may not exist yet. WriteOnly
        // truncates, so the second call replaces the first call's list.
        QDir().mkpath(QFileInfo(f).absolutePath());
        if (f.open(QIODevice::WriteOnly))
            f.write(xbel);
        f.close();
        QMenu main;
        ZKSetMenuItemTag(main.addAction(QStringLiteral("Recent Documents")), QORecentMenu::kDocuments);
        QORecentMenu *recent = QORecentMenu::installWithTag(QORecentMenu::kDocuments, &main);
        // Runs the event loop until the menu's list has as many entries as were written, because
        // an opening over a partly loaded list would measure different work.
        QTest::qWaitFor([&] { return recent->entries().size() == entries; }, 60000);
        recent->menuNeedsUpdate();   // the first opening builds the items
        return medianOf([&] {
            QElapsedTimer t;
            t.start();
            // Emitting the signal by hand runs the directly connected slots before it returns,
            // without putting a popup on screen, so the time is that of preparing the menu.
            Q_EMIT recent->menu()->aboutToShow();
            return t.nsecsElapsed() / 1e6;
        });
    };
    const double empty = openingMs(0);
    const double full = openingMs(1000);
    report("recent menu opening: 1,000 unchanged entries against none", full, empty);
    return 0;
}
