#pragma once
// What the benchmarks of browser views share: the listing engine timed alone, the heap in use, a
// watch for the end of the first paint that shows a wanted state, and a ticker of the main
// thread's turns. Include after QApplication's headers; main thread only.

#include "BenchStats.h"
#include "TemporaryHome.h"
#include "ZKFileDesc.h"
#include "ZKFileServer.h"
#include "ZKFolderListing.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

namespace benchsupport {

// Before the application is made: HOME and the XDG folders in `home`, the offscreen platform and
// the C.UTF-8 locale.
inline void prepareOffscreenProcess(const QTemporaryDir &home)
{
    pointHomeAndXdgFoldersAt(QFile::encodeName(home.path()));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
}

inline double worst(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

inline size_t heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until nobody holds a listing of the folder any more (they are released on a worker).
inline void waitReleased(const QString &path)
{
    const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(path);
    if (!QTest::qWaitFor([&] { return !ZKFolderListing::existingListingFor(desc); }, 5000))
        std::printf("  the listing of %s is still held\n", qPrintable(path));
    settle(50);
}

// ---- The engine alone -----------------------------------------------------------------------------

// Ends when the complete list is in: a big folder comes in several deliveries, and the server is
// busy until the last.
struct EngineDelegate : ZKFileServerDelegateProtocol {
    ZKFileServer *server = nullptr;
    ZKFileServerRequestPtr request;
    qsizetype count = 0;
    QEventLoop *loop = nullptr;
    const QElapsedTimer *clock = nullptr;
    double firstMs = -1;
    ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &) override { return {}; }
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &, const ZKSavedState &) override
    {
        count = server->listForRequest(request).size();
        if (firstMs < 0 && clock)
            firstMs = double(clock->nsecsElapsed()) / 1e6;
    }
    void fileServer_isBusy(bool busy) override
    {
        if (!busy && count > 0 && loop)
            loop->quit();
    }
};

struct EngineRun { double ms = 0; double firstMs = 0; double bytesPerItem = 0; qsizetype count = 0; };

// With `settings`, the engine sorts and filters as the view that hands them over.
inline EngineRun runEngine(const QString &dir, const ZKFileServerSettingsPtr &settings = nullptr)
{
    malloc_trim(0);
    const size_t before = heapBytes();
    EngineRun run;
    {
        EngineDelegate d;
        ZKFileServer server(&d);
        if (settings)
            server.setServerSettings(settings->copy());
        d.server = &server;
        d.request = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(dir));
        QEventLoop loop;
        d.loop = &loop;
        QElapsedTimer t;
        d.clock = &t;
        t.start();
        server.listForRequest(d.request);
        loop.exec();
        run.ms = double(t.nsecsElapsed()) / 1e6;
        run.firstMs = d.firstMs;
        d.loop = nullptr;
        settle(200);   // the hand-offs settle
        run.count = d.count;
        run.bytesPerItem = double(heapBytes() - before) / double(std::max<qsizetype>(1, d.count));
        server.clearDelegate();
    }
    waitReleased(dir);
    return run;
}

// ---- Watching the list ----------------------------------------------------------------------------

// Ends when a paint of the viewport that began while `ready` held has finished (the turn after it).
// Given the application, any widget's paint counts (for widgets that do not exist yet).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QObject *viewport) { viewport->installEventFilter(this); }

    // Runs the event loop; answers the clock's time at the end of that paint (ns), −1 on time-out.
    qint64 wait(const QElapsedTimer &clock, std::function<bool()> ready, int timeoutMs = 60000)
    {
        m_clock = &clock;
        m_ready = std::move(ready);
        m_done = -1;
        QEventLoop loop;
        m_loop = &loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(timeoutMs);
        loop.exec();
        m_loop = nullptr;
        m_ready = nullptr;
        return m_done;
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && m_ready && !m_pending && m_ready()) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                if (!m_loop)
                    return;
                m_done = m_clock->nsecsElapsed();
                m_ready = nullptr;
                m_loop->quit();
            });
        }
        return false;
    }

private:
    const QElapsedTimer *m_clock = nullptr;
    std::function<bool()> m_ready;
    qint64 m_done = -1;
    bool m_pending = false;
    QEventLoop *m_loop = nullptr;
};

// Ticks on every turn of the event loop: the longest turn, and the start of the turn in which the
// number of rows changed. Beside each turn's wall time it reads the main thread's CPU clock: a turn
// much longer on the wall than on the CPU waited for a CPU (a busy machine) rather than worked.
//
// It ticks every kTickMs, not on a zero-interval timer: a main thread kept always runnable by its own
// meter is one more CPU-bound thread to the scheduler, which then makes it wait behind the other
// programs' threads at each of its turns as it never would in the program, where the main thread
// sleeps between events. A turn reads at most kTickMs longer than it was.
class Ticker {
public:
    static constexpr int kTickMs = 1;

    Ticker(const QElapsedTimer &clock, std::function<qint64()> rows) : m_clock(clock), m_rows(std::move(rows))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpuNs();
        m_lastDelay = threadRunDelayNs();
        m_lastRows = m_rows();
        m_maxGap = 0;
        m_maxGapCpu = 0;
        m_maxGapDelay = 0;
        m_maxCpu = 0;
        m_changeTurn = -1;
        m_timer.start();
    }
    void stop() { tick(); m_timer.stop(); }
    double maxTurnMs() const { return double(m_maxGap) / 1e6; }
    // The CPU time the longest turn used, and the longest any turn used.
    double maxTurnCpuMs() const { return double(m_maxGapCpu) / 1e6; }
    // The time the main thread waited, runnable, for a CPU in the longest turn.
    double maxTurnWaitMs() const { return double(m_maxGapDelay) / 1e6; }
    double maxCpuTurnMs() const { return double(m_maxCpu) / 1e6; }
    qint64 changeTurnStart() const { return m_changeTurn; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs(), delay = threadRunDelayNs();
        if (now - m_last > m_maxGap) {
            m_maxGap = now - m_last;
            m_maxGapCpu = cpu - m_lastCpu;
            m_maxGapDelay = delay - m_lastDelay;
        }
        m_maxCpu = std::max(m_maxCpu, cpu - m_lastCpu);
        const qint64 rows = m_rows();
        if (rows != m_lastRows && m_changeTurn < 0)
            m_changeTurn = m_last;
        m_lastRows = rows;
        m_last = now;
        m_lastCpu = cpu;
        m_lastDelay = delay;
    }
    const QElapsedTimer &m_clock;
    std::function<qint64()> m_rows;
    QTimer m_timer;
    qint64 m_last = 0, m_maxGap = 0, m_changeTurn = -1, m_lastRows = 0;
    qint64 m_lastCpu = 0, m_maxGapCpu = 0, m_maxCpu = 0, m_lastDelay = 0, m_maxGapDelay = 0;
};

} // namespace benchsupport
