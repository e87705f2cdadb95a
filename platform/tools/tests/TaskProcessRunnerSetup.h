#pragma once
// A plug-in host of this test process with the built task bundles and the task launcher, and a
// QOTaskProcessRunner on it: file operations then run in task processes as in the application.

#include "QOFileOperationRuns.h"
#include "QOTaskProcessRunner.h"
#include "ZKPluginHost.h"
#include "ZKPluginLoader.h"

inline ZKPluginHost &taskProcessHost()
{
    static ZKPluginHost *host = [] {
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
