#pragma once
// A plug-in host of this test process with the built task bundles and the task launcher, and a
// QOTaskProcessRunner on it: file operations then run in task processes as in the application.

#include "QOFileOperationRuns.h"
#include "QOTaskProcessRunner.h"
#include "ZKPluginHost.h"
#include "ZKPluginLoader.h"
#include "ZKSMPluginLaunchMgr.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

// Runs as root meet a pkexec that answers as when the person dismissed the password prompt.
inline void useRefusingPkexec()
{
    static QTemporaryDir dir;
    const QString pkexec = dir.filePath(QStringLiteral("pkexec"));
    QFile f(pkexec);
    if (f.open(QIODevice::WriteOnly)) {
        f.write("#!/bin/sh\nexit 126\n");
        f.close();
    }
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    ZKSMHelperLaucher::launcher().setPkexecPath(pkexec);
    ZKSMHelperLaucher::launcher().setHelper(QStringLiteral("/bin/true"));
}

inline ZKPluginHost &taskProcessHost()
{
    static ZKPluginHost *host = [] {
        useRefusingPkexec();
        auto *h = new ZKPluginHost;
        h->setToolPath(QStringLiteral(OMBRIX_LAUNCHSTUB));
        h->setPlugins(ZKPluginLoader::loadPluginsFromPath(QStringLiteral(OMBRIX_TASK_BUNDLES_DIR), true));
        return h;
    }();
    return *host;
}

inline std::shared_ptr<QOTaskProcessRunner> installTaskProcessRunner()
{
    auto runner = std::make_shared<QOTaskProcessRunner>(taskProcessHost());
    QOFileOperationRuns::setRunner(runner);
    return runner;
}

// The task processes this test process started and that still run (a launcher lingers a
// little after its plug-in is done).
inline QList<pid_t> taskProcesses()
{
    QList<pid_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool number = false;
        const pid_t pid = e.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.contains("(Launchstub)") && rest.size() > 2 && rest[1].toInt() == ::getpid() && rest[0] != "Z")
            out << pid;
    }
    return out;
}
