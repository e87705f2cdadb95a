/*
 * Works out the current keyboard modifiers from the input events that pass through the application
 * and posts a notification when they differ from the last ones seen. The event filter stores the
 * new state in m_last before posting, so a listener that causes more events is compared with the
 * updated value. The same pass keeps m_keyDown, which currentEventIsKeyDown() reads through the
 * one installed filter. Events are only observed: the filter returns false for all of them.
 */
#include "ZKFlagsChangedFilter.h"

#include "ZKNotificationCenter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {
// The filter is a child of the application object. The QPointer turns null when that object
// deletes it, so install() could then make a new one.
QPointer<ZKFlagsChangedFilter> &installedFilter()
{
    static QPointer<ZKFlagsChangedFilter> filter;
    return filter;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Alt: case Qt::Key_AltGr: case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R: case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}
} // namespace

void ZKFlagsChangedFilter::install()
{
    QPointer<ZKFlagsChangedFilter> &filter = installedFilter();
    if (filter || !QCoreApplication::instance())
        return;
    filter = new ZKFlagsChangedFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

bool ZKFlagsChangedFilter::currentEventIsKeyDown()
{
    const QPointer<ZKFlagsChangedFilter> &filter = installedFilter();
    return filter && filter->m_keyDown;
}

Qt::KeyboardModifiers ZKFlagsChangedFilter::modifiers(const QVariantMap &userInfo)
{
    const QVariant v = userInfo.value(kZKFlagsChangedModifiersKey);
    if (v.isValid())
        return Qt::KeyboardModifiers(v.toInt());
    return QGuiApplication::queryKeyboardModifiers();
}

bool ZKFlagsChangedFilter::eventFilter(QObject *watched, QEvent *event)
{
    Qt::KeyboardModifiers now = m_last;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A keystroke that a shortcut takes reaches the application only as this.
        if (!isModifierKey(static_cast<QKeyEvent *>(event)->key()))
            m_keyDown = true;
        return false;
    // A double click only clears the flag; m_last stays as it is.
    case QEvent::MouseButtonDblClick:
        m_keyDown = false;
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A modifier key's own event reports the modifiers before it (X11), so take its key in.
        auto *key = static_cast<QKeyEvent *>(event);
        now = key->modifiers();
        if (event->type() == QEvent::KeyPress && !isModifierKey(key->key()))
            m_keyDown = true;
        Qt::KeyboardModifier mod = Qt::NoModifier;
        switch (key->key()) {
        case Qt::Key_Alt: case Qt::Key_AltGr: mod = Qt::AltModifier; break;
        case Qt::Key_Shift: mod = Qt::ShiftModifier; break;
        case Qt::Key_Control: mod = Qt::ControlModifier; break;
        case Qt::Key_Meta: mod = Qt::MetaModifier; break;
        default: break;
        }
        // Pressing Shift alone may arrive with no modifiers, and setFlag adds ShiftModifier; its
        // release may still report Shift, and setFlag takes it out.
        if (mod != Qt::NoModifier)
            now.setFlag(mod, event->type() == QEvent::KeyPress);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        m_keyDown = false;
        now = static_cast<QInputEvent *>(event)->modifiers();
        break;
    case QEvent::MouseMove:
    case QEvent::Wheel:
        now = static_cast<QInputEvent *>(event)->modifiers();
        break;
    case QEvent::ApplicationStateChange:
        // Modifiers can change while another application has the keyboard, with no key event
        // arriving here, so the state is read afresh.
        now = QGuiApplication::queryKeyboardModifiers();
        break;
    default:
        return false;
    }
    // A key event reaches the filter once per widget it travels through: post on a change only.
    if (now != m_last) {
        m_last = now;
        ZKNotificationCenter::defaultCenter().post(ZKFlagsChangedNotification, nullptr,
                                                   {{kZKFlagsChangedModifiersKey, int(now)}});
    }
    return false;
}
