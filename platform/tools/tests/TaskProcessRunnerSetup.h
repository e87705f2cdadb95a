#pragma once
// A plug-in host of this test process with the built task bundles and the task launcher, and a
// QOTaskProcessRunner on it: file operations then run in task processes as in the application.

#include "QOFileOperationRuns.h"
#include "QOTaskProcessRunner.h"
#include "ZKPluginHost.h"
#include "ZKPluginLoader.h"
#include "ZKSMPluginLaunchMgr.h"

#include <QFile>
#include <QTemporaryDir>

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
