#pragma once
// Alerts: a message, a smaller explanation under it, and buttons.
//
// - infoSheet: an information alert with an OK button.
// - runAlert: the alert panel: a critical or informational alert with its own buttons (the first
//   is the default one), optionally a suppression check box tied to a user default, and a result
//   callback told which button was pressed (0 for the first) and whether the box was on. When the
//   box is on, the suppression key is set to YES in the user defaults before the callback runs,
//   whichever button was pressed; shouldShowAlert(key) is then NO.
//
// With a window the alert is window-modal over it (the sheet of that window), else
// application-modal. The call returns at once (the main thread never waits for the person); the
// alert closes itself.
//
// How an alert reaches the person can be replaced (setPresenter): tests record the alerts instead
// of showing them, and press a button by calling finish() on the recorded alert. Main thread.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class ZKSimpleAlert {
public:
    enum class Style { Informational, Critical };

    struct Alert {
        QString message;
        QString subMessage;
        QPointer<QWidget> window;   // null: not attached to a window
        Style style = Style::Informational;
        QStringList buttons;        // empty: one "OK" button
        QString suppressionKey;     // empty: no suppression check box
        int escapeButton = -1;      // the button Escape presses; -1: the last
        QList<int> disabledButtons; // shown but not pressable
        std::function<void(int button, bool suppressed)> result;

        // What pressing a button does: writes the suppression key when the box is on, then runs
        // the callback. Presenters call it once when the alert ends.
        void finish(int button, bool suppressed) const;
    };
    using Presenter = std::function<void(const Alert &)>;

    // An empty presenter puts the standard one (a QMessageBox) back.
    static void setPresenter(Presenter presenter);

    static void infoSheet(QWidget *window, const QString &message, const QString &subMessage);
    static void runAlert(const Alert &alert);
    // NO once the user silenced the alert with its suppression check box.
    static bool shouldShowAlert(const QString &suppressionKey);
    // Brings back every alert silenced through a suppression check box: their keys are removed.
    // The keys silenced so far are listed under kSilencedKeysKey.
    static void incrementAlertDefaultsKey();
    static inline const QString kSilencedKeysKey = QStringLiteral("ZKSimpleAlertSilencedKeys");
};
