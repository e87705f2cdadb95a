// The search engine beside the standard tools on the same trees, run interleaved: a name search
// over /usr (hidden items included) beside `fdfind -u` (when installed) and `find -iname`; a text
// search over /usr/include beside `grep -rlF`, case-sensitive and caseless (`grep -rliF`). Each
// figure is the time from the request to the complete list (the engine through a file server, as
// a browser runs it), with the first delivery and the count of items found. Prints figures and
// ratios; no pass or fail. Pin the CPUs (taskset) for figures worth comparing.
//
// Usage: bench_find [name pattern, default "lib"] [text, default "include"]

#include "BenchStats.h"
#include "ZKFileServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kRounds = 3;
// The targets.
constexpr double kNameOverFd = 0.5;
// Targets are engine time divided by tool time: 1.0 allows as long as grep takes, while 0.5 asks
// for half the tool's time.
constexpr double kTextOverGrep = 1.0;

// A firstMs of -1 means that no delivery has come yet. A search that runs into the time limit
// leaves totalMs and found at 0.
struct Timing {
    double totalMs = 0, firstMs = -1;
    qsizetype found = 0;
};

// Listens to the file server for one search and ends the event loop when the server goes idle. The
// server and request must be set and the clock started before the search is asked for, since the
// callbacks use all three.
struct Waiter : ZKFileServerDelegateProtocol {
    QElapsedTimer clock;
    Timing t;
    QEventLoop loop;
    ZKFileServer *server = nullptr;
    ZKFileServerRequestPtr request;
    ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &) override { return {}; }
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &, const ZKSavedState &) override
    {
        // Later deliveries leave the first one's time alone.
        if (t.firstMs < 0)
            t.firstMs = double(clock.nsecsElapsed()) / 1e6;
    }
    void fileServer_isBusy(bool busy) override
    {
        // Going idle counts as the end only once both server and request are set.
        if (!busy && server && request) {
            // The list is fetched before the clock is read, so the total covers handing over the
            // complete result.
            t.found = server->listForRequest(request).size();
            t.totalMs = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    }
};

// Runs one search on a server of its own, so that no list held by an earlier round's server can
// answer it. The waiter is declared first and therefore outlives the server that calls it.
Timing engine(const ZKFileServerRequestPtr &request)
{
    Waiter w;
    ZKFileServer server(&w);
    // Hidden items are listed too, as find does by itself and fdfind does with -u.
    server.serverSettings()->setHideInvisibles(false);
    w.server = &server;
    w.request = request;
    w.clock.start();
    server.listForRequest(request);
    // Gives up after ten minutes. With the loop as receiver, the timer dies with it and cannot
    // fire into a later search.
    QTimer::singleShot(600000, &w.loop, &QEventLoop::quit);
    w.loop.exec();
    // Detached before the server is destroyed, so that its teardown makes no calls to the waiter.
    server.clearDelegate();
    return w.t;
}

Timing tool(const QString &program, const QStringList &args)
{
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(600000);
    Timing t;
    t.totalMs = double(clock.nsecsElapsed()) / 1e6;
    // The tools print one path a line, so line ends count the results; a file name that itself
    // holds a line break counts more than once.
    t.found = p.readAllStandardOutput().count('\n');
    return t;
}

void report(const char *what, const std::vector<double> &ours, qsizetype ourCount, const char *anchor,
            const std::vector<double> &theirs, qsizetype theirCount, double target)
{
    const double a = median(ours), b = median(theirs);
    // An engine median of 300 ms against 400 ms prints a ratio of 0.75; an anchor median of 0
    // prints 0 instead of dividing.
    std::printf("%-34s engine %8.1f ms (%lld found)   %-14s %8.1f ms (%lld)   ratio %.2f (target <= %.2f)\n", what, a,
                (long long)ourCount, anchor, b, (long long)theirCount, b > 0 ? a / b : 0, target);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("lib");
    const QString text = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("include");
    const QString fd = QStandardPaths::findExecutable(QStringLiteral("fdfind"));

    const ZKFileDescList usr{ZKFileDesc::descNoResolve(QStringLiteral("/usr"))};
    const ZKFileDescList include{ZKFileDesc::descNoResolve(QStringLiteral("/usr/include"))};
    // Builds a new request at each call, so no two rounds share one.
    auto nameRequest = [&] { return ZKFileServerRequest::requestWithFind(ZKFindFileParam::findByNameParam(name, usr)); };
    auto textRequest = [&](bool caseless) {
        // Both values go into a single arg call, which fills the places in one pass: a %1 within
        // the searched text is left as it is.
        const QString format = QStringLiteral("kMDItemTextContent CONTAINS%1 %2")
                                   .arg(caseless ? QStringLiteral("[c]") : QString(), ZKSpotlightPredicate::quoted(text));
        return ZKFileServerRequest::requestWithSpotlight(ZKSpotlightPredicate::spotlightPredicateWithPredicate(format, include));
    };

    std::vector<double> ours, fdTimes, findTimes, first;
    qsizetype ourCount = 0, fdCount = 0, findCount = 0;
    for (int r = 0; r < kRounds; ++r) {
        const Timing e = engine(nameRequest());
        ours.push_back(e.totalMs);
        first.push_back(e.firstMs);
        // The count shown is the last round's, while the times are medians over all rounds.
        ourCount = e.found;
        if (!fd.isEmpty()) {
            // -F takes the name as plain text and -i ignores case, to match the same names as the
            // find call below.
            const Timing f = tool(fd, {QStringLiteral("-u"), QStringLiteral("-i"), QStringLiteral("-F"), name, QStringLiteral("/usr")});
            fdTimes.push_back(f.totalMs);
            fdCount = f.found;
        }
        // -mindepth 1 leaves out /usr itself, which a name such as "usr" would otherwise match.
        // The asterisks are needed because -iname compares the whole name, not a part of it.
        const Timing f = tool(QStringLiteral("find"), {QStringLiteral("/usr"), QStringLiteral("-mindepth"), QStringLiteral("1"),
                                                        QStringLiteral("-iname"), QLatin1Char('*') + name + QLatin1Char('*')});
        findTimes.push_back(f.totalMs);
        findCount = f.found;
    }
    std::printf("name \"%s\" over /usr: first rows after %.1f ms\n", qPrintable(name), median(first));
    if (!fd.isEmpty())
        report("name search", ours, ourCount, "fdfind -u", fdTimes, fdCount, kNameOverFd);
    else
        std::printf("fdfind is not installed (Debian fd-find): the fd anchor is left out\n");
    // find is held to the same target as fdfind.
    report("name search", ours, ourCount, "find -iname", findTimes, findCount, kNameOverFd);

    for (bool caseless : {false, true}) {
        std::vector<double> e, g;
        qsizetype eCount = 0, gCount = 0;
        for (int r = 0; r < kRounds; ++r) {
            const Timing t = engine(textRequest(caseless));
            e.push_back(t.totalMs);
            eCount = t.found;
            // -l names each matching file once however many lines match, so the count is of files,
            // as the engine's is.
            const Timing gr = tool(QStringLiteral("grep"), {caseless ? QStringLiteral("-rliF") : QStringLiteral("-rlF"), text,
                                                            QStringLiteral("/usr/include")});
            g.push_back(gr.totalMs);
            gCount = gr.found;
        }
        report(caseless ? "text over /usr/include, caseless" : "text over /usr/include", e, eCount,
               caseless ? "grep -rliF" : "grep -rlF", g, gCount, kTextOverGrep);
    }
    return 0;
}
