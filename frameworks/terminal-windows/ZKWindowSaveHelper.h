#pragma once
// Keeps a window's frame in the user defaults under a name ("NSWindow Frame <name>"), restores
// it when the window is made, and places each further window of that name offset from the last one
// (cascading). Positions apply only where the window system lets a program place its windows (X11).

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

class ZKWindowSaveHelper : public QObject {
public:
    // Restores the window's frame, or centres it when none is kept, then keeps it as it changes.
    ZKWindowSaveHelper(QWidget *window, const QString &name);

    static QString defaultsKey(const QString &name) { return QStringLiteral("NSWindow Frame ") + name; }
    // The frame kept under the name, if any.
    static QRect savedFrame(const QString &name);
    // Moves the window down and right of the previous window placed under the same name.
    static void cascade(QWidget *window, const QString &name);
    static bool placesWindows();

    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QString m_name;
};
