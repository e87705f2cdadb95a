/*
 * Shows an alert through a replaceable presenter, or through a message box when none is set.
 * Either way the alert ends in finish(), which stores a wanted suppression and then runs the
 * callback. Each silenced key is stored twice, as its own flag that shouldShowAlert() reads and in
 * a list from which incrementAlertDefaultsKey() clears the flags again.
 */
#include "ZKSimpleAlert.h"

#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {
// A function-local static is built on first use, so the presenter can be set even during static
// initialisation.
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
        // Here the callback runs before runAlert() returns, with button 0 as the answer; with a
        // message box it runs later.
        alert.finish(0, false);
        return;
    }
    const auto icon = alert.style == ZKSimpleAlert::Style::Critical ? QMessageBox::Critical : QMessageBox::Information;
    auto *box = new QMessageBox(icon, QString(), alert.message, QMessageBox::NoButton, alert.window.data());
    box->setInformativeText(alert.subMessage);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The window pointer becomes null when its widget is destroyed, and the alert then blocks the
    // whole application instead.
    box->setWindowModality(alert.window ? Qt::WindowModal : Qt::ApplicationModal);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{ZKLocalizedString(QStringLiteral("OK"))} : alert.buttons;
    // Kept in the order of the titles, so that a position in this list is the button number given
    // to the callback.
    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The first is the default; the others reject (Escape picks the last).
        buttons << box->addButton(titles.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    }
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    // An index outside the list, such as the default -1, falls back to the last button.
    box->setEscapeButton(buttons.value(alert.escapeButton, buttons.last()));
    // An index without a button yields null here and is skipped.
    for (int disabled : alert.disabledButtons)
        if (QAbstractButton *button = buttons.value(disabled))
            button->setEnabled(false);
    if (!alert.suppressionKey.isEmpty())
        box->setCheckBox(new QCheckBox(ZKLocalizedString(QStringLiteral("Do not show this message again"))));
    // The alert and the button list are captured by value because open() returns at once and the
    // caller's alert may be gone by the time the box finishes.
    QObject::connect(box, &QMessageBox::finished, box, [box, alert, buttons] {
        const qsizetype index = buttons.indexOf(box->clickedButton());
        // When the box ends with no listed button clicked, the escape button is reported: with
        // three buttons and escapeButton -1 that is 2.
        const int escape = alert.escapeButton >= 0 && alert.escapeButton < buttons.size() ? alert.escapeButton
                                                                                          : int(buttons.size() - 1);
        alert.finish(index < 0 ? escape : int(index), box->checkBox() && box->checkBox()->isChecked());
    });
    box->open();
}
} // namespace

void ZKSimpleAlert::Alert::finish(int button, bool suppressed) const
{
    // The defaults are written before the callback runs, so a callback that asks shouldShowAlert()
    // already gets the new answer.
    if (suppressed && !suppressionKey.isEmpty()) {
        ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
        defaults.setBool(suppressionKey, true);
        QStringList silenced = defaults.stringArrayForKey(kSilencedKeysKey);
        // A key silenced repeatedly stays in the list once.
        if (!silenced.contains(suppressionKey)) {
            silenced << suppressionKey;
            defaults.setObject(kSilencedKeysKey, QVariantList(silenced.cbegin(), silenced.cend()));
        }
    }
    if (result)
        result(button, suppressed);
}

void ZKSimpleAlert::setPresenter(Presenter presenter)
{
    presenterSlot() = std::move(presenter);
}

void ZKSimpleAlert::infoSheet(QWidget *window, const QString &message, const QString &subMessage)
{
    Alert alert;
    alert.message = message;
    alert.subMessage = subMessage;
    alert.window = window;
    runAlert(alert);
}

void ZKSimpleAlert::runAlert(const Alert &alert)
{
    if (presenterSlot())
        presenterSlot()(alert);
    else
        showMessageBox(alert);
}

bool ZKSimpleAlert::shouldShowAlert(const QString &suppressionKey)
{
    return suppressionKey.isEmpty() || !ZKUserDefaults::standardUserDefaults().boolForKey(suppressionKey);
}

void ZKSimpleAlert::incrementAlertDefaultsKey()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : defaults.stringArrayForKey(kSilencedKeysKey))
        if (!key.isEmpty())
            defaults.removeObjectForKey(key);
    // The list goes last, since it is what names the flags to remove.
    defaults.removeObjectForKey(kSilencedKeysKey);
}
