#pragma once
// ZKX11ModifierMonitor: the system-wide source of modifier changes on X11. It asks the X server's
// input extension (XInput 2) for the raw key events of every master keyboard on the root window,
// which arrive whichever application is active, keeps the modifier keys held down, and feeds each
// change of the held set to a ZKModifierKeyActionHandler with the server's time stamp.
//
// Keys are told apart by the keysyms the server maps to them: Control_L/R are Command, Alt_L/R and
// Meta_L/R are Option, Super_L/R and Hyper_L/R are Control, Shift_L/R are Shift. A change of the
// keyboard mapping reads the map again. Other keys do not change the held set.
//
// In the program it listens on Qt's own X connection through a native event filter
// (installForApplication); a test can give it a connection of its own and hand it the events.
// Main thread (the connection's reader).

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <xcb/xcb.h>

class ZKModifierKeyActionHandler;

class ZKX11ModifierMonitor : public QAbstractNativeEventFilter {
public:
    // On the xcb platform: makes the monitor on Qt's connection and installs it as a native event
    // filter of the application. Null (nothing installed) elsewhere or without the extension.
    static ZKX11ModifierMonitor *installForApplication(ZKModifierKeyActionHandler &handler);

    ZKX11ModifierMonitor(xcb_connection_t *connection, ZKModifierKeyActionHandler &handler);

    // Whether the server has XInput 2 and took the selection on the root window.
    bool isListening() const { return m_listening; }
    // One event read from the connection; true when it was a key event this monitor used.
    bool handleEvent(const xcb_generic_event_t *event);
    // The modifier flag a keysym stands for (0 for any other key).
    static quint64 flagForKeysym(quint32 keysym);
    // The modifier flags held now.
    quint64 heldFlags() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void readKeyboardMapping();

    xcb_connection_t *m_connection;
    ZKModifierKeyActionHandler &m_handler;
    quint8 m_opcode = 0;
    bool m_listening = false;
    QHash<quint32, quint64> m_modifierKeys;   // keycode → flag
    QHash<quint32, quint64> m_down;           // modifier keys held, keycode → flag
};
