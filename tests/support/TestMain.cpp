// The main of every test executable.
//
// Before anything else it points HOME and every XDG folder at a fresh temporary folder, so no
// test can read or write the real user's files; it fixes the platform (offscreen), the locale
// and the DPI so results don't depend on the machine. A QApplication exists for the whole run, and
// the workers of the services a test started end before it goes, as in the program's own main.
// Each test starts from the environment set here and from what the executable registered with
// PerTestReset, so that a whole executable passes as each of its tests does alone, in any order.

#include "PerTestReset.h"
#include "TemporaryHome.h"
#include "TestDir.h"
#include "ZKShutdown.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
QString s_root;

class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { PerTestReset::runAll(); }
};
}

QString testRoot()
{
    return s_root;
}

int main(int argc, char **argv)
{
    // A test that runs part of itself in a second process (see Unprivileged.h) starts this main
    // again; the second one keeps its files inside the first one's root, which removes them.
    const QString outer = QFile::decodeName(qgetenv("OMBRIX_TEST_ROOT"));
    const bool inner = !outer.isEmpty() && QFileInfo(outer).isDir();
    QTemporaryDir tmp((inner ? outer : QDir::tempPath()) + QStringLiteral("/ombrix-test-XXXXXX"));
    if (!tmp.isValid())
        return 2;
    s_root = tmp.path();
    if (inner)
        ::setenv("OMBRIX_TEST_ROOT_OUTER", QFile::encodeName(outer).constData(), 1);
    else
        ::unsetenv("OMBRIX_TEST_ROOT_OUTER");
    ::setenv("OMBRIX_TEST_ROOT", QFile::encodeName(s_root).constData(), 1);
    pointHomeAndXdgFoldersAt(QFile::encodeName(s_root));
    ::setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    ::setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("TZ", "UTC", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    QStandardPaths::setTestModeEnabled(false);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // A child started to run part of a test (see Unprivileged.h) is a fresh process: it has nothing
    // to put back, and a reset would make what the part may be testing the making of.
    bool child = false;
    for (int i = 1; i < argc; ++i)
        child = child || std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (!child) {
        PerTestReset::keepEnvironment();
        ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    }
    const int result = RUN_ALL_TESTS();
    // Left running, a worker (the file watcher's thread posting its changes, a listing job) races
    // the application's destruction and the static teardown after main.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!ZKShutdown::run()) {
        // A worker is stuck: destroying what it may still touch would crash.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
