// Launchstub: runs one task plug-in for the application.
//   Launchstub <run number> <bundle path> <host socket path>
// Always exits with status 0; the application learns how the run went from the plug-in.
//
// A warm launcher (OMBRIX_LAUNCHER_SPARE set, started ahead of need with "-" for the run number
// and the bundle) sets itself up, loads the libraries of the bundle named by
// OMBRIX_LAUNCHER_PRELOAD, and waits for one line on its standard input: "<run number>\t<bundle
// path>". Then it goes on as if started with those; an end of input before it ends the process.
#include "ZKPluginBundle.h"
#include "ZKPluginLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <dlfcn.h>

namespace {

// The run a warm launcher is given, or false when its host went away first.
bool waitForRun(QByteArray *identifier, QByteArray *bundle)
{
    if (const QByteArray preload = qgetenv("OMBRIX_LAUNCHER_PRELOAD"); !preload.isEmpty()) {
        // kept loaded: the run's own bundle finds what it shares with this one in place
        if (const auto b = ZKPluginBundle::bundleWithPath(QFile::decodeName(preload)); b && !b->executablePath().isEmpty())
            (void)::dlopen(QFile::encodeName(b->executablePath()).constData(), RTLD_NOW | RTLD_LOCAL);
    }
    QByteArray line;
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        line.append(char(c));
    const qsizetype tab = line.indexOf('\t');
    if (tab <= 0)
        return false;
    *identifier = line.left(tab);
    *bundle = line.mid(tab + 1);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Launchstub: bad params: %d\n", argc);
        return 0;
    }
    QCoreApplication app(argc, argv);
    QByteArray identifierText = argv[1], bundle = argv[2];
    if (qEnvironmentVariableIsSet("OMBRIX_LAUNCHER_SPARE") && identifierText == "-" && !waitForRun(&identifierText, &bundle))
        return 0;
    const qint64 identifier = QString::fromLatin1(identifierText).toLongLong();   // not a number: run 0
    auto launcher = ZKPluginLauncher::launch(identifier, QFile::decodeName(bundle), QFile::decodeName(argv[3]));
    ZKPluginLauncherRunLoop::run(std::move(launcher));
    return 0;
}
