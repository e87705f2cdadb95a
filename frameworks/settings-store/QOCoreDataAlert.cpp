// The alert of a failed start of the settings store. It is the only report the user gets, so it
// is modal; without a display (tests, the offscreen platform) the error is only logged.

#include "QOError.h"
#include "ZKLocalizedString.h"

#include <QApplication>
#include <QMessageBox>

void QOShowCoreDataAlert(const QOError &error)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    const QString platform = QGuiApplication::platformName();
    if (!app || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    // A report of several errors has one line per error: the window title takes the first.
    QMessageBox box(QMessageBox::Critical, error.localizedDescription.section(QLatin1Char('\n'), 0, 0), error.localizedDescription);
    box.setInformativeText(error.localizedRecoverySuggestion);
    box.addButton(ZKLocalizedString(QStringLiteral("OK")), QMessageBox::AcceptRole);
    box.exec();
}
