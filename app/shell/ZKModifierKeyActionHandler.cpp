/*
 * Clients register notification names under an exact modifier mask. Each modifier change is
 * reduced to the flags that count, looked up in that same table and compared with the remembered
 * press, so registering a mask decides both who is told and which presses are timed at all.
 */
#include "ZKModifierKeyActionHandler.h"

#include "ZKNotificationCenter.h"

ZKModifierKeyActionHandler &ZKModifierKeyActionHandler::sharedInstance()
{
    static ZKModifierKeyActionHandler *instance = new ZKModifierKeyActionHandler;
    return *instance;
}

void ZKModifierKeyActionHandler::addClient(const QString &notificationName, quint64 mask)
{
    QStringList &names = m_clients[mask];
    if (!names.contains(notificationName))
        names << notificationName;
}

void ZKModifierKeyActionHandler::removeClient(const QString &notificationName)
{
    // An emptied list stays under its mask; handleModifierEvent treats it like a mask that was
    // never registered.
    for (QStringList &names : m_clients)
        names.removeAll(notificationName);
}

quint64 ZKModifierKeyActionHandler::flagsFromQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= kCommandMask;
    if (modifiers & Qt::AltModifier)
        flags |= kOptionMask;
    if (modifiers & Qt::MetaModifier)
        flags |= kControlMask;
    if (modifiers & Qt::ShiftModifier)
        flags |= kShiftMask;
    return flags;
}

void ZKModifierKeyActionHandler::handleModifierEvent(quint64 modifierFlags, double timestamp)
{
    // Drops the low 16 bits and Caps Lock: 0x30002 is looked up as 0x20000, Shift alone.
    const quint64 flags = modifierFlags & kDeviceIndependentMask & ~quint64(kCapsLockMask);
    if (flags == 0)
        return;   // a release neither starts nor ends a pair
    const QStringList names = m_clients.value(flags);
    if (names.isEmpty())
        return;   // only watched modifiers are timed
    bool doubleTap = false;
    quint64 remembered = 0;
    if (flags == kOptionMask || flags == kControlMask || flags == kShiftMask || flags == kFunctionMask || flags == kCommandMask) {
        // The comparison is strict: presses at 10.00 and 10.20 fire, while at 10.25 the second
        // press only starts a new pair.
        doubleTap = flags == m_lastModifierFlags && timestamp - m_lastModifierDownTime < kDoubleTapInterval;
        remembered = flags;
    }
    m_lastModifierDownTime = timestamp;
    m_lastModifierFlags = remembered;
    if (doubleTap && remembered != 0) {
        for (const QString &name : names)
            ZKNotificationCenter::defaultCenter().post(name, this);
        m_lastModifierFlags = 0;   // a third press starts a new pair
    }
}
