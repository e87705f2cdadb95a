// An idle window uses no CPU: once a big shown folder has taken in a thousand new files, the
// program settles and then its main thread, where every timer, poll result, watcher report and
// repaint ends up, is not woken at all and uses no CPU time for a stretch. A condition, not a
// timing: the settling has a generous deadline. (The file watcher's own thread is left out: it
// reads what other programs do in the watched folders above the shown one, /tmp in this test,
// which on a shared machine never rests.)

#include "E2ESession.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

using namespace e2e;

namespace {

constexpr int kShownFiles = 100000;
constexpr int kArrivingFiles = 1000;
constexpr auto kQuietStretch = 3s;

// Empty files name-0 … name-(n-1) in `dir`.
void makeFiles(const QString &dir, const char *name, int n)
{
    const QByteArray prefix = QFile::encodeName(dir) + '/' + name + '-';
    for (int i = 0; i < n; ++i) {
        const int fd = ::open((prefix + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

// What a process's main thread has done so far: its CPU time (clock ticks) and how many times it
// was switched out, which it is each time it waits and is woken again.
struct Activity {
    qint64 cpuTicks = -1;
    qint64 switches = -1;
    friend bool operator==(const Activity &, const Activity &) = default;
};

Activity mainThreadActivity(pid_t pid)
{
    Activity a;
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // After the command's name in parentheses: utime and stime are the 12th and 13th fields.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            a.cpuTicks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        qint64 switches = 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        a.switches = switches;
    }
    return a;
}

} // namespace

TEST(Idle, AfterFilesArriveInABigShownFolderTheProgramSettlesAndUsesNoCPU)
{
    E2ESession s;
    ASSERT_TRUE(s.ready()) << qPrintable(s.error());
    const QString big = s.dir(QStringLiteral("big"));
    makeFiles(big, "file", kShownFiles);
    ASSERT_TRUE(s.launch({big}, 60s));
    ASSERT_TRUE(s.waitForTarget(big, {}, 30s));
    makeFiles(big, "new", kArrivingFiles);

    // Watched from outside only: a call on the bus would wake the program itself.
    Activity last = mainThreadActivity(s.pid());
    ASSERT_GE(last.cpuTicks, 0);
    ASSERT_GE(last.switches, 0);
    QElapsedTimer quietFor;
    quietFor.start();
    qint64 longestMs = 0;
    const bool settled = waitFor(
        [&] {
            const Activity now = mainThreadActivity(s.pid());
            if (now != last) {
                last = now;
                quietFor.restart();
            }
            longestMs = std::max(longestMs, quietFor.elapsed());
            return quietFor.elapsed() >= std::chrono::milliseconds(kQuietStretch).count();
        },
        60s);
    EXPECT_TRUE(settled) << "the main thread's longest stretch without CPU time or a wake was " << longestMs
                         << " ms; " << s.report();
    EXPECT_TRUE(s.alive());
}
