/*
 * Finds which desktop entries are running by matching the canonical path of the program each one
 * starts against the executables and scripts of this user's processes under /proc. refresh() does
 * that scan on a pool thread, then hands the result to the main thread, which replaces
 * m_applications and posts the notification. m_reading and m_again have no lock, so refresh() must
 * be called on the main thread.
 */
#include "ZKRunningAppManager.h"

#include "ZKLaunchServices.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QThreadPool>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

namespace {

QByteArray canonical(const QByteArray &path)
{
    char buf[4096];
    if (::realpath(path.constData(), buf))
        return QByteArray(buf);
    // A path that does not resolve is compared as it is spelled.
    return path;
}

// The program an entry starts, as a canonical path; "" when it cannot be found.
QByteArray programOf(const ZKDesktopEntryPtr &e)
{
    QStringList args;
    if (!e->execArguments(&args) || args.isEmpty())
        return {};
    QString program = args[0];
    // /proc shows the resolved executable, so a bare "foo" found as /usr/bin/foo, a link to
    // /opt/foo/foo, has to become /opt/foo/foo to match.
    if (!program.startsWith(u'/'))
        program = QStandardPaths::findExecutable(program);
    return program.isEmpty() ? QByteArray() : canonical(QFile::encodeName(program));
}

} // namespace

ZKRunningAppManager &ZKRunningAppManager::sharedInstance()
{
    // Never deleted, so pool tasks and queued blocks that captured `this` cannot outlive it.
    static ZKRunningAppManager *m = new ZKRunningAppManager;
    return *m;
}

namespace {
// Calls `fn` with the process ID and the programs (the executable, and the script an interpreter
// runs) of each of this user's processes.
void forEachOwnProcess(const std::function<void(qint64, const QList<QByteArray> &)> &fn)
{
    const uid_t me = ::getuid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (!pid.front().isDigit())
            continue;
        const QByteArray dir = "/proc/" + pid.toLatin1();
        struct stat st;
        // A process that ended after the listing fails here and is skipped.
        if (::stat(dir.constData(), &st) != 0 || st.st_uid != me)
            continue;
        QList<QByteArray> programs;
        char buf[4096];
        // readlink adds no terminator; the length comes from n.
        const ssize_t n = ::readlink((dir + "/exe").constData(), buf, sizeof buf - 1);
        if (n > 0)
            programs << QByteArray(buf, n);
        // Scripts: the interpreter runs, the script is its first argument.
        QFile cmdline(QFile::decodeName(dir + "/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> argv = cmdline.read(8192).split('\0');
            // "python3\0/usr/bin/tool\0" gives /usr/bin/tool. A relative script is left out, since
            // realpath would resolve it against our own working directory, not that process's.
            if (argv.size() > 1 && argv[1].startsWith('/'))
                programs << canonical(argv[1]);
        }
        fn(pid.toLongLong(), programs);
    }
}
} // namespace

ZKDesktopEntryList ZKRunningAppManager::runningEntries(const ZKDesktopEntryList &candidates)
{
    QHash<QByteArray, ZKDesktopEntryPtr> byProgram;
    // When two candidates start the same program, the first one stands for both.
    for (const ZKDesktopEntryPtr &e : candidates)
        if (const QByteArray p = programOf(e); !p.isEmpty() && !byProgram.contains(p))
            byProgram.insert(p, e);
    QList<ZKDesktopEntryPtr> found;
    forEachOwnProcess([&](qint64, const QList<QByteArray> &programs) {
        for (const QByteArray &p : programs)
            if (const ZKDesktopEntryPtr e = byProgram.value(p); e && !found.contains(e))
                found << e;
    });
    // /proc order follows process IDs; refresh() compares lists in order, so sorting keeps a mere
    // restart from looking like a change.
    std::sort(found.begin(), found.end(), [](const ZKDesktopEntryPtr &a, const ZKDesktopEntryPtr &b) {
        return a->name().localeAwareCompare(b->name()) < 0;
    });
    return found;
}

QList<qint64> ZKRunningAppManager::processesOfEntry(const ZKDesktopEntryPtr &entry)
{
    QList<qint64> pids;
    const QByteArray program = entry ? programOf(entry) : QByteArray();
    if (program.isEmpty())
        return pids;
    forEachOwnProcess([&](qint64 pid, const QList<QByteArray> &programs) {
        if (programs.contains(program))
            pids << pid;
    });
    return pids;
}

int ZKRunningAppManager::terminateEntry(const ZKDesktopEntryPtr &entry, bool force)
{
    int signalled = 0;
    // The count is of signals sent, not of processes that have ended. kill() gives 0 and negative
    // IDs a group meaning, and 1 is init.
    for (qint64 pid : processesOfEntry(entry))
        if (pid > 1 && ::kill(pid_t(pid), force ? SIGKILL : SIGTERM) == 0)
            ++signalled;
    return signalled;
}

void ZKRunningAppManager::refresh()
{
    // Calls during a read fold into one: three of them cause a single further read.
    if (m_reading) {
        m_again = true;
        return;
    }
    m_reading = true;
    QThreadPool::globalInstance()->start([this] {
        ZKDesktopEntryList listed;
        for (const ZKDesktopEntryPtr &e : ZKLaunchServices::allApplications())
            if (e->isListedApplication())
                listed << e;
        ZKFileDescList apps;
        for (const ZKDesktopEntryPtr &e : runningEntries(listed))
            apps << ZKFileDesc::descNoResolve(e->path());
        ZKPerform::onMainThread([this, apps] {
            QStringList before, after;
            for (const ZKFileDescPtr &d : std::as_const(m_applications))
                before << d->path();
            for (const ZKFileDescPtr &d : apps)
                after << d->path();
            // The build ID moves only when the paths differ, while the notification follows every
            // read.
            if (before != after)
                ++m_buildID;
            m_applications = apps;
            // Cleared before the repeat below, which would otherwise only set m_again and return.
            m_reading = false;
            ZKNotificationCenter::defaultCenter().post(kZKRunningAppManagerNotification, this);
            if (m_again) {
                m_again = false;
                refresh();
            }
        });
    });
}

ZKFileDescPtr ZKRunningAppManager::applicationWithURL(const QUrl &url) const
{
    // Searches the last finished read; a URL that gives no descriptor matches nothing.
    const ZKFileDescPtr wanted = ZKFileDesc::descWithURL(url);
    for (const ZKFileDescPtr &d : m_applications)
        if (wanted && d->isEqualToDesc(wanted))
            return d;
    return nullptr;
}
