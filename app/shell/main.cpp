#include "ZKBrowserRevealer.h"
#include "ZKBrowserWindow.h"
#include "ZKFileDesc.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QApplication::setApplicationVersion(QStringLiteral(OMBRIX_VERSION));

    ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());

    ZKBrowserWindow window;
    window.resize(1000, 650);
    window.show();
    window.showFolder(ZKFileDesc::descNoResolve(QDir::homePath()));
    if (qEnvironmentVariableIsSet("OMBRIX_QUIT_AFTER_START"))
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    const int result = app.exec();
    ZKRevealer::setSharedInstance(nullptr);
    return result;
}
