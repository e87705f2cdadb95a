#include "ZKSimpleAlert.h"

#include "ZKLog.h"

#include <QApplication>
#include <QMessageBox>

namespace {
ZKSimpleAlert::Presenter &presenterSlot()
{
    static ZKSimpleAlert::Presenter p;
    return p;
}

void showMessageBox(const ZKSimpleAlert::Alert &alert)
{
    // Without widgets (a command-line run) the alert can only be logged.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        ZKLog("ZKSimpleAlert", "infoSheet", alert.message + QLatin1Char(' ') + alert.subMessage);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Information, QString(), alert.message, QMessageBox::Ok, alert.window.data());
    box->setInformativeText(alert.subMessage);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(alert.window ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}
} // namespace

void ZKSimpleAlert::setPresenter(Presenter presenter)
{
    presenterSlot() = std::move(presenter);
}

void ZKSimpleAlert::infoSheet(QWidget *window, const QString &message, const QString &subMessage)
{
    const Alert alert{message, subMessage, window};
    if (presenterSlot())
        presenterSlot()(alert);
    else
        showMessageBox(alert);
}
