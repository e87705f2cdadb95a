#pragma once
// Posts "ZKFlagsChangedNotification" (no object) whenever the keyboard modifiers change while the
// application is active: an application-wide event filter watching key presses and releases of
// modifier keys and the modifiers of every input event. The user info carries the new modifiers
// (Qt::KeyboardModifiers as an int) under "modifiers". Installed once, by install().
//
// It also tells what kind of input the application last received: a command carried out from a
// keystroke (Ctrl+O) holds Ctrl, but is not a Ctrl-click asking for a new window.

#include <QObject>
#include <QString>

inline const QString ZKFlagsChangedNotification = QStringLiteral("ZKFlagsChangedNotification");
inline const QString kZKFlagsChangedModifiersKey = QStringLiteral("modifiers");

class ZKFlagsChangedFilter : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application (once; later calls do nothing).
    static void install();
    // The modifiers a notification carries (the current ones when it carries none).
    static Qt::KeyboardModifiers modifiers(const QVariantMap &userInfo);
    // True when the latest input event was the press of a key other than a modifier (a keystroke
    // or a shortcut); a mouse press, release or double click makes it false again. False before
    // install().
    static bool currentEventIsKeyDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    Qt::KeyboardModifiers m_last = Qt::NoModifier;
    bool m_keyDown = false;
};
