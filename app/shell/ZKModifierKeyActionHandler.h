#pragma once
// ZKModifierKeyActionHandler: detects a double tap of one lone modifier key (two presses within a
// quarter of a second) and posts the notifications registered for that modifier, with the handler
// as object. It is fed modifier changes with their time stamps (handleModifierEvent); a system-wide
// monitor of the window system feeds it where one exists.
//
// The detector judges each change by the modifiers held after it, Caps Lock ignored. It is idle or
// armed with one watched lone modifier and the time it was reached. Reaching the same lone modifier
// again less than 0.25 s later fires and returns to idle; reaching a watched lone modifier in any
// other case arms with it; reaching a watched combination disarms; reaching a set of modifiers
// nobody watches, or releasing all of them, changes nothing.
//
// Flags are the device-independent modifier masks below. On X11, Command is Ctrl, Option is Alt
// and Control is Meta (the Super key). Main thread.

#include <QHash>
#include <QObject>
#include <QStringList>

class ZKModifierKeyActionHandler : public QObject {
    Q_OBJECT
public:
    enum : quint64 {
        kCapsLockMask = 0x10000,
        kShiftMask = 0x20000,
        kControlMask = 0x40000,
        kOptionMask = 0x80000,
        kCommandMask = 0x100000,
        kFunctionMask = 0x800000,
        kDeviceIndependentMask = 0xFFFF0000,
    };
    static constexpr double kDoubleTapInterval = 0.25;   // seconds

    static ZKModifierKeyActionHandler &sharedInstance();
    ZKModifierKeyActionHandler() = default;

    // A name may be registered under several masks; the names of one mask are posted in the order
    // they were added.
    void addClient(const QString &notificationName, quint64 mask);
    void removeClient(const QString &notificationName);
    QStringList clientsForMask(quint64 mask) const { return m_clients.value(mask); }

    // One modifier change: the flags held after it and its time in seconds.
    void handleModifierEvent(quint64 modifierFlags, double timestamp);

    // Modifier flags from Qt's keyboard modifiers (Ctrl → Command, Alt → Option, Meta → Control).
    static quint64 flagsFromQtModifiers(Qt::KeyboardModifiers modifiers);

private:
    QHash<quint64, QStringList> m_clients;
    double m_lastModifierDownTime = 0;
    quint64 m_lastModifierFlags = 0;
};
