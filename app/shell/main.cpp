#include "ColumnBrowser.h"
#include "IconBrowser.h"
#include "OmbrixAppController.h"
#include "ZKSystemSound.h"
#include "ZKPaneBars.h"
#include "ZKLaunchFailureObserver.h"
#include "OmbrixProcess.h"
#include "ZKBrowserRevealer.h"
#include "ZKDesktopLaunchBackEnd.h"
#include "ZKOpener.h"
#include "QOTaskProcessRunner.h"
#include "ZKFileBrowserDocument.h"
#include "ZKFileDesc.h"
#include "ZKShutdown.h"

#include "ZKLocalizedString.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSessionManager>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

namespace {

void explainNoDisplay(const QByteArray &why)
{
    std::fprintf(stderr, "ombrix: no display to open a window on (%s).\n", why.constData());
    std::fprintf(stderr, "        Run it from a desktop session, or set QT_QPA_PLATFORM=offscreen for a check without a window.\n");
}

// While the application object is made: the toolkit ends the process with its own advice when no
// window system can be reached (a display that is gone, a platform that cannot load). Its warnings
// are held back and the end is told in our words; once the object exists they are written out.
QByteArray s_heldMessages;

void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        s_heldMessages += qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QByteArray why = "the window system could not be reached";
    if (!platform.isEmpty())
        why = "the platform \"" + platform + "\" could not be started";
    else if (!wayland.isEmpty())
        why = "WAYLAND_DISPLAY is \"" + wayland + "\", which could not be opened";
    else if (!display.isEmpty())
        why = "DISPLAY is \"" + display + "\", which could not be opened";
    explainNoDisplay(why);
    std::fflush(stderr);
    std::_Exit(1);
}

// The folder of our settings that cannot be written (the nearest one that exists on its path),
// or nothing when every one can.
QString unwritableSettingsFolder()
{
    for (const auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation}) {
        QString folder = QStandardPaths::writableLocation(location) + QStringLiteral("/Ombrix");
        while (!QFileInfo::exists(folder) && folder.lastIndexOf(QLatin1Char('/')) > 0)
            folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
        if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
            return folder;
    }
    return {};
}

// Told once, in the terminal and in the window, when settings cannot be kept.
void reportUnwritableSettings(QWidget *window)
{
    const QString folder = unwritableSettingsFolder();
    if (folder.isEmpty())
        return;
    const QString message = ZKLocalizedString(QStringLiteral("Settings cannot be saved."));
    const QString detail = ZKStringWithFormat(ZKLocalizedString(QStringLiteral(
        "The folder \"%@\" cannot be written, so changes to views and settings are lost when Ombrix quits.")), folder);
    std::fprintf(stderr, "ombrix: %s %s\n", qPrintable(message), qPrintable(detail));
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ombrix"), message, QMessageBox::Ok, window);
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

int main(int argc, char **argv)
{
    OmbrixProcess::raiseOpenFileLimit();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        explainNoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return 1;
    }
    const QtMessageHandler previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    std::fputs(s_heldMessages.constData(), stderr);
    s_heldMessages.clear();
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QApplication::setApplicationVersion(QStringLiteral(OMBRIX_VERSION));
    QGuiApplication::setDesktopFileName(kOmbrixDesktopFileName);
    // Finished copies, trash and checks sound through the desktop's sound theme.
    ZKSystemSound::sharedInstance().setPlayer(ZKSystemSound::soundThemePlayer());

    OmbrixAppController controller;
    QStringList arguments = QApplication::arguments().mid(1);
    // "--no-window": started for a D-Bus call, which shows what it asks for. "--action NAME": one
    // of the desktop file's launcher actions.
    QString action;
    bool noWindow = false;
    for (qsizetype i = 0; i < arguments.size();) {
        if (arguments[i] == QLatin1String("--no-window")) {
            noWindow = true;
            arguments.removeAt(i);
        } else if (arguments[i] == QLatin1String("--action") && i + 1 < arguments.size()) {
            action = arguments[i + 1];
            arguments.remove(i, 2);
        } else if (arguments[i].startsWith(QLatin1String("--action="))) {
            action = arguments[i].mid(9);
            arguments.removeAt(i);
        } else {
            ++i;
        }
    }
    // One Ombrix per session: a second start hands its command line to the running one and ends.
    if (controller.claimSessionBus(QDBusConnection::sessionBus()) == OmbrixDBusService::Claim::Taken) {
        QStringList errors;
        int status = action.isEmpty() || !arguments.isEmpty()
                         ? OmbrixDBusService::forward(QDBusConnection::sessionBus(), arguments, QDir::currentPath(), &errors) : 0;
        if (!action.isEmpty() && OmbrixDBusService::forwardAction(QDBusConnection::sessionBus(), action, &errors) != 0)
            status = 1;
        for (const QString &line : std::as_const(errors))
            std::fprintf(stderr, "%s\n", qPrintable(line));
        return status;
    }
    controller.installSignalHandlers();
    OmbrixAppController::Hooks hooks = controller.hooks();
    hooks.installServices = [] {
        OmbrixProcess::installTaskCrashAlert();
        QOTaskProcessRunner::installForApplication();
        ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());
        // Double clicks of the views and modules open through the opener.
        static ZKDoubleClickDelegate doubleClickDelegate;
        ZKDoubleClickHandler::sharedInstance().setDelegate(&doubleClickDelegate);
        static ZKDesktopLaunchBackEnd launchBackEnd;
        ZKFileLauncher::sharedInstance().setBackEnd(&launchBackEnd);
        static ZKDesktopRecentItemsRecorder recentItems;
        ZKOpener::setRecentItemsRecorder(&recentItems);
        // The styles beside the list that the browsers offer.
        IconBrowser::registerStyle();
        ZKNSBBrowser::registerStyle();
        ZKFileBrowserDocument::installTabHandlers();
        // A document no application opens is told (fileLaunchFailedNotification:): the file
        // launcher offers to view it as text or hex.
        ZKLaunchFailureObserver::setAskHandler(
            [](const ZKFileDescPtr &file, QWidget *window) { ZKFileLauncher::sharedInstance().askHexEditor(file, window); });
        ZKLaunchFailureObserver::install();
        // Every pane gets its path bar and status bar.
        ZKPaneBars::install();
    };
    controller.setHooks(hooks);
    ZKResponderChain::setApplicationDelegate(&controller);

    // Every way of ending passes the controller: the last window closing asks like the Quit
    // command, a logout may be refused, any other end saves.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &controller, [&controller] { controller.requestTermination(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &controller, [&controller](QSessionManager &manager) {
        if (!controller.applicationShouldTerminate())
            manager.cancel();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&controller] { controller.applicationWillTerminate(); });

    // The items of the command line wait for the end of start-up, like those of a second start.
    controller.openCommandLine(arguments, QDir::currentPath());
    controller.launch();
    reportUnwritableSettings(ZKRevealer::browserWindows(true).value(0));
    // For tests of the real program: quit by itself, the given milliseconds after starting.
    if (qEnvironmentVariableIsSet("OMBRIX_QUIT_AFTER_START"))
        QTimer::singleShot(qEnvironmentVariableIntValue("OMBRIX_QUIT_AFTER_START"), &controller,
                           [&controller] { controller.requestTermination(); });
    const int result = app.exec();

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the closed windows and documents
    ZKResponderChain::setApplicationDelegate(nullptr);
    // Workers end while the application's objects still exist; their late results are dropped.
    const bool workersEnded = ZKShutdown::run();
    ZKDoubleClickHandler::sharedInstance().setDelegate(nullptr);
    ZKFileLauncher::sharedInstance().setBackEnd(nullptr);
    ZKRevealer::setSharedInstance(nullptr);
    if (!workersEnded) {
        // A worker is stuck (a hung mount): destroying what it may still touch would crash, so the
        // process ends here. Settings were written when the event loop ended.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
