#include "OmbrixAppController.h"
#include "OmbrixProcess.h"
#include "ZKBrowserRevealer.h"
#include "ZKBrowserWindow.h"
#include "ZKFileDesc.h"
#include "ZKMainMenu.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QPointer>

namespace {
// The first browser window, on the home folder, with the shared main menu. It deletes itself
// when it is closed.
ZKBrowserWindow *openFirstBrowserWindow()
{
    auto *window = new ZKBrowserWindow;
    ZKMainMenu::sharedInstance().installInto(window->menuBar());
    window->resize(1000, 650);
    window->show();
    window->showFolder(ZKFileDesc::descNoResolve(QDir::homePath()));
    return window;
}
} // namespace

int main(int argc, char **argv)
{
    OmbrixProcess::raiseOpenFileLimit();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QApplication::setApplicationVersion(QStringLiteral(OMBRIX_VERSION));
    // Before anything reads a default.
    OmbrixAppController::registerFactoryDefaults();

    ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());

    QPointer<ZKBrowserWindow> window = openFirstBrowserWindow();
    if (qEnvironmentVariableIsSet("OMBRIX_QUIT_AFTER_START"))
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    const int result = app.exec();
    delete window;   // still open when the application quits
    ZKRevealer::setSharedInstance(nullptr);
    return result;
}
