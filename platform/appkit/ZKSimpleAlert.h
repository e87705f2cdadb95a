#pragma once
// Information alerts: a message, a smaller explanation under it, and an OK button.
//
// With a window the alert is window-modal over it (the sheet of that window), else
// application-modal. The call returns at once (the main thread never waits for the person); the
// alert closes itself.
//
// How an alert reaches the person can be replaced (setPresenter): tests record the alerts instead
// of showing them. Main thread.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class ZKSimpleAlert {
public:
    struct Alert {
        QString message;
        QString subMessage;
        QPointer<QWidget> window;   // null: not attached to a window
    };
    using Presenter = std::function<void(const Alert &)>;

    // An empty presenter puts the standard one (a QMessageBox) back.
    static void setPresenter(Presenter presenter);

    static void infoSheet(QWidget *window, const QString &message, const QString &subMessage);
};
