// Launchstub: runs one task plug-in for the application.
//   Launchstub <run number> <bundle path> <host socket path>
// Always exits with status 0; the application learns how the run went from the plug-in.
#include "ZKPluginLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Launchstub: bad params: %d\n", argc);
        return 0;
    }
    QCoreApplication app(argc, argv);
    const qint64 identifier = QFile::decodeName(argv[1]).toLongLong();   // not a number: run 0
    auto launcher = ZKPluginLauncher::launch(identifier, QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    ZKPluginLauncherRunLoop::run(std::move(launcher));
    return 0;
}
