/*
 * Raises the soft open-file limit as far as the system allows and hooks up the alert for
 * exceptions in task processes. The limit change touches the system only through the LimitCalls it
 * is given: it reads the limit, settles a target, sets it and answers the soft limit then in
 * force. Nothing here ends the process.
 */
#include "OmbrixProcess.h"

#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKPluginHost.h"
#include "ZKSimpleAlert.h"

#include <QFile>
#include <cerrno>
#include <cstring>

OmbrixProcess::LimitCalls OmbrixProcess::LimitCalls::system()
{
    return {
        [](rlimit *l) { return getrlimit(RLIMIT_NOFILE, l); },
        [](const rlimit &l) { return setrlimit(RLIMIT_NOFILE, &l); },
        []() -> std::optional<rlim_t> {
            // The kernel ends the number with a newline, hence trimmed(); text that is no number,
            // or 0, counts as unknown.
            QFile f(QStringLiteral("/proc/sys/fs/nr_open"));
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            bool ok = false;
            const qulonglong v = f.readAll().trimmed().toULongLong(&ok);
            return ok && v > 0 ? std::optional<rlim_t>(rlim_t(v)) : std::nullopt;
        },
    };
}

std::optional<rlim_t> OmbrixProcess::raiseOpenFileLimit(const LimitCalls &calls)
{
    rlimit limit{};
    if (calls.get(&limit) != 0) {
        ZKLog("main", "raiseOpenFileLimit", QStringLiteral("cannot read the open-file limit: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    // Soft 1024 and hard 524288 give the target 524288; an unlimited hard limit with an nr_open of
    // 1048576 gives 1048576.
    rlim_t target = limit.rlim_max;
    if (target == RLIM_INFINITY) {
        const std::optional<rlim_t> cap = calls.nrOpen();
        if (!cap) {
            ZKLog("main", "raiseOpenFileLimit", QStringLiteral("the hard open-file limit is unlimited and the kernel's maximum is unknown; the soft limit stays %1").arg(qulonglong(limit.rlim_cur)));
            return limit.rlim_cur;
        }
        target = *cap;
    }
    // Keeps the call from lowering a soft limit that is already high enough.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= target)
        return limit.rlim_cur;
    const rlimit raised{target, limit.rlim_max};
    if (calls.set(raised) != 0) {
        // Saved first, because building the message or logging may change errno.
        const int error = errno;
        ZKLog("main", "raiseOpenFileLimit", QStringLiteral("cannot raise the open-file limit from %1 to %2: %3; keeping %1")
                  .arg(qulonglong(limit.rlim_cur)).arg(qulonglong(target)).arg(QString::fromLocal8Bit(std::strerror(error))));
        return limit.rlim_cur;
    }
    return target;
}

void OmbrixProcess::installTaskCrashAlert()
{
    ZKPluginHost::setCrashReporter([](const ZKCodecException &exception, qint64 pid) {
        ZKSimpleAlert::infoSheet(nullptr, ZKLocalizedString(QStringLiteral("A file operation stopped because of an internal error.")),
                                 QStringLiteral("%1 (process %2): %3").arg(exception.name).arg(pid).arg(exception.reason));
    });
}
