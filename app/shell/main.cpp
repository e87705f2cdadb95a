#include <QApplication>
#include <QMainWindow>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QApplication::setApplicationVersion(QStringLiteral(OMBRIX_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Ombrix"));
    window.resize(1000, 650);
    window.show();
    if (qEnvironmentVariableIsSet("OMBRIX_QUIT_AFTER_START"))
        QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
