// Usage: bench_terminal_ui [megabytes [throughput]]   (default 100 MB, every part; runs on the
// display it is given, or offscreen)
//
// 1. Throughput: `cat` of an 80-column text file and of a colour-heavy file in our terminal, timed
//    until the shell ends, beside the bare pseudo-terminal (script -qc 'cat FILE' /dev/null) and, when
//    installed and a display is there, xterm and Konsole. During our runs: the longest stretch the
//    main thread worked without returning to the event loop, and how late a 10 ms probe timer fired.
// 2. Memory: RSS after 10^5 lines and after 10^7 lines of output.
// 3. Idle: event-loop wake-ups per second of ten idle terminals.
// 4. Painting: one frame of a 200×60 grid, and re-wrapping 10,000 stored lines on a resize.

#include "TerminalController.h"
#include "TerminalMacView.h"

#include "BenchStats.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// Times every event the application delivers (the outermost delivery only): the longest is the
// longest the main thread worked without the event loop getting a turn.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        // A handler may send more events synchronously, and these re-enter here. Their time
        // already lies inside the outer delivery, so they pass through untimed, and both paths
        // must lower m_depth again or later events would be taken for nested ones.
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 ns = t.nsecsElapsed();
        if (ns > longestNs) {
            longestNs = ns;
            longestWhat = QByteArray(receiver->metaObject()->className()) + " event " + QByteArray::number(int(event->type()));
        }
        return r;
    }
    qint64 longestNs = 0;
    QByteArray longestWhat;

private:
    int m_depth = 0;
};

// Counts how often the event loop comes back from waiting, from construction until destruction.
// The connected lambda holds this object's address, so the object must stay where it was built,
// and the destructor cuts the connection because the dispatcher lives on.
struct LoopWatch {
    QElapsedTimer clock;
    qint64 wakeups = 0;
    QMetaObject::Connection a;
    LoopWatch()
    {
        clock.start();
        QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
        a = QObject::connect(d, &QAbstractEventDispatcher::awake, [this] { ++wakeups; });
    }
    ~LoopWatch()
    {
        QObject::disconnect(a);
    }
};

// Builds about 1 MiB of whole lines in memory and repeats that block until the file is long
// enough, so making a large file costs little beyond the writes. The file is closed on return,
// before a reader opens it.
QByteArray makeFile(const QString &path, qint64 bytes, bool colour)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk;
    int n = 0;
    while (chunk.size() < (1 << 20)) {
        QByteArray line;
        if (colour) {
            // Each piece is a five-byte colour sequence plus four letters, 9 bytes in all. 22
            // pieces give 198 bytes, so a 23rd is added: 207 bytes, of which 92 characters are
            // visible. As n runs on across lines, the next line starts with a different colour.
            while (line.size() < 200)
                line += "\x1b[3" + QByteArray::number(n++ % 8) + "mabcd";
            line += "\x1b[0m";
        } else {
            // Ten digits and 69 letters make 79 characters, so with the newline a line takes 80
            // bytes.
            line = QByteArray::number(n++).rightJustified(10, '0') + QByteArray(69, 'x');
        }
        chunk += line + "\n";
    }
    // Only whole blocks are written, so the file ends at a line end and may exceed the request by
    // less than one block. A request of 0 leaves an empty file.
    for (qint64 written = 0; written < bytes; written += chunk.size())
        f.write(chunk);
    return QFile::encodeName(path);
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Runs cat on the file in a visible terminal and returns the seconds from start() until the
// session ends. The two reference parameters receive the longest single event delivery and the
// worst delay of the probe timer. The application object must be a TimingApplication.
double runOurs(const QString &file, qint64 &longestSliceNs, qint64 &worstLateMs)
{
    TerminalMacView view;
    view.resize(900, 600);
    view.show();
    // The window is mapped, placed and laid out before the run: its first resize and expose are
    // the window opening, not work done while output flows.
    QTest::qWaitForWindowExposed(&view);
    QCoreApplication::processEvents();
    TerminalController controller;
    controller.setTerminalView(&view);
    // cat is the session's own command, with no shell around it, so the session has nothing left
    // to run once the file is printed.
    controller.setCommand({QStringLiteral("/bin/cat"), file});
    // A real event loop: waiting helpers of the test library sleep between their checks.
    QEventLoop loop;
    // Connected before start(), so the signal that ends the wait has its receiver from the
    // beginning.
    QObject::connect(&controller, &TerminalController::sessionDidEnd, &loop, &QEventLoop::quit);
    QElapsedTimer probeClock;
    qint64 lastProbe = 0;
    worstLateMs = 0;
    QTimer probe;
    // Qt's default coarse timers may shift by some percent, which would blur a figure about
    // lateness.
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.elapsed();
        // Lateness is the gap since the previous tick beyond the 10 ms interval. Ticks at 10 ms
        // and then 45 ms give 45 - 10 - 10 = 25 ms late.
        worstLateMs = std::max(worstLateMs, now - lastProbe - 10);
        lastProbe = now;
    });
    auto *timing = static_cast<TimingApplication *>(qApp);
    // Cleared only now, so neither the opening of the window nor an earlier run counts towards
    // this one.
    timing->longestNs = 0;
    QElapsedTimer t;
    t.start();
    probeClock.start();
    probe.start();
    controller.start();
    loop.exec();
    // Read as soon as the loop returns, so tearing down the terminal and its window stays out of
    // the time.
    const double s = seconds(t);
    longestSliceNs = timing->longestNs;
    std::printf("        (longest: %s)\n", timing->longestWhat.constData());
    return s;
}

// Returns the seconds from launch to exit, including the program's own start-up, or -1 if it could
// not be started; callers check for a positive value before dividing. Its output goes to the null
// device, and the wait has no time limit.
double runProgram(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    if (!p.waitForStarted())
        return -1;
    p.waitForFinished(-1);
    return seconds(t);
}

// Gives the present resident size of the whole process, not its peak, taken from a line such as
// "VmRSS:   123456 kB": the label is cut off, the rest trimmed, and the first word is the number.
// Returns 0 if there is no such line.
long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Rebuilds each screen row as UTF-8 and searches it, leaving out zero characters. Rows are
// searched one at a time, so text wrapped over two rows is not found. Without a context it returns
// false, which lets callers poll while a session is still coming up.
bool screenShows(TerminalController &c, const std::string &text)
{
    const term::Context *context = c.getContext();
    if (!context)
        return false;
    term::RowRuns row;
    for (int r = 0; r < int(context->textArea().height()); ++r) {
        term::buildRowRuns(*context, r, false, row);
        std::string s;
        for (char32_t ch : row.characters)
            if (ch)
                term::appendUtf8(s, ch);
        if (s.find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads these variables while the application object is built, so they must be set before
    // it. With no DISPLAY the offscreen platform replaces any other choice in the environment.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The plain Unix event loop tells when it wakes (counted for the idle figure).
    qputenv("QT_NO_GLIB", "1");
    TimingApplication app(argc, argv);
    // An argument that is not a number converts to 0, which gives empty test files.
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    QTemporaryDir tmp;

    std::printf("== throughput: cat of %lld MB, seconds until the shell ends\n", megabytes);
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    for (const bool colour : {false, true}) {
        const QString file = tmp.filePath(colour ? QStringLiteral("colour") : QStringLiteral("text"));
        makeFile(file, megabytes << 20, colour);
        qint64 slice = 0, late = 0;
        const double ours = runOurs(file, slice, late);
        const double pty = runProgram(QStringLiteral("script"),
                                      {QStringLiteral("-qc"), QStringLiteral("cat '%1'").arg(file), QStringLiteral("/dev/null")});
        // If script could not be started, pty is -1 and the ratio prints as 0.00.
        std::printf("%-7s ours %.2f s | pty %.2f s | ours/pty %.2f | longest slice %.1f ms | probe late %lld ms\n",
                    colour ? "colour" : "text", ours, pty, pty > 0 ? ours / pty : 0.0, double(slice) / 1e6, late);
        if (display) {
            for (const QString &other : {QStringLiteral("konsole"), QStringLiteral("xterm")}) {
                if (QStandardPaths::findExecutable(other).isEmpty()) {
                    std::printf("        %s: not installed\n", qPrintable(other));
                    continue;
                }
                const double s = runProgram(other, {QStringLiteral("-e"), QStringLiteral("cat"), file});
                std::printf("        %s %.2f s | ours/%s %.2f\n", qPrintable(other), s, qPrintable(other), s > 0 ? ours / s : 0.0);
            }
        }
        // Removed before the next round, so only one of the large files takes up disk space at a
        // time.
        QFile::remove(file);
    }

    // A second argument "throughput" stops here.
    if (argc > 2 && QByteArray(argv[2]) == "throughput")
        return 0;
    std::printf("== memory: RSS after long output\n");
    {
        // The view is declared before the controller that uses it, so it is destroyed after it.
        TerminalMacView view;
        view.resize(900, 600);
        TerminalController controller;
        controller.setTerminalView(&view);
        // The quotes split each marker, so the command text never contains "mark1" or "mark2" and
        // only the output of echo can match. Each read holds the shell still while memory is
        // measured.
        controller.setCommand({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                               QStringLiteral("seq 100000; echo ma''rk1; read x; seq 10000000; echo ma''rk2; read y")});
        controller.start();
        // Waits up to ten minutes while events keep being handled. On a timeout the run goes on,
        // so the figures printed after such a message do not belong to the intended line count.
        if (!QTest::qWaitFor([&] { return screenShows(controller, "mark1"); }, 600000))
            std::printf("(no mark1 in time)\n");
        const long small = rssKiB();
        // The carriage return completes the pending read, and the shell goes on to the ten million
        // lines.
        controller.writeString(QStringLiteral("\r"));
        if (!QTest::qWaitFor([&] { return screenShows(controller, "mark2"); }, 600000))
            std::printf("(no mark2 in time)\n");
        const long large = rssKiB();
        std::printf("RSS after 1e5 lines %ld KiB, after 1e7 lines %ld KiB, ratio %.3f\n", small, large,
                    small ? double(large) / double(small) : 0.0);
    }

    std::printf("== idle: wake-ups per second per terminal, 10 idle terminals, 5 s\n");
    {
        // The controllers hold plain pointers to these views, so the views are declared first and
        // outlive them.
        std::vector<std::unique_ptr<TerminalMacView>> views;
        std::vector<std::unique_ptr<TerminalController>> controllers;
        for (int i = 0; i < 10; ++i) {
            views.push_back(std::make_unique<TerminalMacView>());
            views.back()->resize(600, 400);
            controllers.push_back(std::make_unique<TerminalController>());
            controllers.back()->setTerminalView(views.back().get());
            controllers.back()->setCommand({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("read x")});
            controllers.back()->start();
        }
        // Runs a real event loop that sleeps between events; a wait that polls would add wake-ups
        // of its own to the count.
        const auto idle = [](int ms) {
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
        };
        // Gives the ten shells a second to start and reach their read, so that start-up activity
        // is over before counting begins.
        idle(1000);
        LoopWatch watch;
        idle(5000);
        // One event loop serves all ten terminals, hence the second division: 50 wake-ups in 5
        // seconds print as 1.00.
        std::printf("%.2f wake-ups per second per terminal (the whole loop, divided by 10)\n",
                    double(watch.wakeups) / 5.0 / 10.0);
    }

    std::printf("== painting\n");
    {
        TerminalMacView view;
        TerminalController controller;
        controller.setTerminalView(&view);
        // The window is sized from the font's cell: cells of 8×16 pixels would give 1608×968. The
        // frame line prints the grid that really resulted.
        const QSizeF cell = view.glyphSize();
        view.resize(int(cell.width() * 200 + 8), int(cell.height() * 60 + 8));
        view.show();
        controller.setCommand({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                               QStringLiteral("i=0; while [ $i -lt 10000 ]; do printf '\\033[3%dm%s\\033[3%dm%s\\n' $((i%8)) \"line $i colour \" "
                                              "$(((i+1)%8)) \"text of a painted row that is long enough to fill most of the width\"; "
                                              "i=$((i+1)); done; echo do''ne; read x")});
        controller.start();
        if (!QTest::qWaitFor([&] { return screenShows(controller, "done"); }, 600000))
            std::printf("(no done in time)\n");
        std::vector<double> frames;
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            // grab() paints the viewport into a pixmap before it returns, so each sample holds one
            // full paint without waiting for the event loop.
            view.viewport()->grab();
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("%dx%d frame: median %.2f ms, p90 %.2f ms\n", int(controller.columnCount()), int(controller.rowCount()),
                    median(frames), percentile(frames, 0.9));
        term::Terminal *session = controller.terminal();
        std::vector<double> reflows;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            // The i % 2 term makes each call ask for a width different from the one before, so
            // there is wrapping to redo every time: with a steady count of 200 columns the widths
            // are 199, 198, 199 and so on. The shell is waiting in read, so no new output joins
            // in.
            session->context().resize(int(controller.columnCount()) - 1 - (i % 2), int(controller.rowCount()), false, true, true);
            reflows.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("resize re-wrapping %llu stored lines: median %.2f ms, p90 %.2f ms\n",
                    (unsigned long long)session->context().textArea().totalLines(), median(reflows), percentile(reflows, 0.9));
    }
    return 0;
}
