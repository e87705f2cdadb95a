/*
 * Turns raw key events from the X server into changes of a set of held modifier flags. The
 * constructor negotiates the input extension, selects the events on the root window and reads the
 * keyboard mapping; a failure on the way leaves the monitor not listening, and it then ignores
 * what it is handed. Each event passes from the native filter to the event handler, which looks
 * its keycode up in the mapping, updates the held keys and calls the modifier handler when the
 * combined flags differ from before.
 */
#include "ZKX11ModifierMonitor.h"

#include "ZKModifierKeyActionHandler.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace {
// The events are raw key presses and releases of the master keyboards.
struct RawKeyMask {
    // The header announces one 32-bit mask word, which has to follow it directly in memory: the
    // request is sent from the address of head and reads on into bits.
    xcb_input_event_mask_t head;
    uint32_t bits;
};
} // namespace

ZKX11ModifierMonitor *ZKX11ModifierMonitor::installForApplication(ZKModifierKeyActionHandler &handler)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return nullptr;
    // The constructor cannot return a failure, so isListening() is asked before the filter is
    // installed. Qt does not take ownership of a native event filter; the returned monitor belongs
    // to the caller.
    auto *monitor = new ZKX11ModifierMonitor(c, handler);
    if (!monitor->isListening()) {
        delete monitor;
        return nullptr;
    }
    QCoreApplication::instance()->installNativeEventFilter(monitor);
    return monitor;
}

ZKX11ModifierMonitor::ZKX11ModifierMonitor(xcb_connection_t *connection, ZKModifierKeyActionHandler &handler)
    : m_connection(connection), m_handler(handler)
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!ext || !ext->present)
        return;
    m_opcode = ext->major_opcode;
    // A connection announces its version once: Qt's own has done so already, and the server
    // refuses a lower one afterwards. Ask for the newest Qt speaks; an error here leaves the
    // answer to the selection below.
    xcb_generic_error_t *versionError = nullptr;
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 4), &versionError);
    // A missing reply does not count as too old. Only a reply with a major version below 2 ends
    // the set-up here.
    const bool tooOld = version && version->major_version < 2;
    free(version);
    free(versionError);
    if (tooOld)
        return;
    // The iterator starts at the first screen of the connection, and its root window is the one
    // selected on.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    if (!screen)
        return;
    RawKeyMask mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE)};
    // The checked request waits for the server's answer, so a refusal is known here and does not
    // turn up later as an error event in Qt's queue.
    xcb_generic_error_t *error =
        xcb_request_check(m_connection, xcb_input_xi_select_events_checked(m_connection, screen->root, 1, &mask.head));
    m_listening = !error;
    free(error);
    if (m_listening)
        readKeyboardMapping();
}

quint64 ZKX11ModifierMonitor::flagForKeysym(quint32 keysym)
{
    switch (keysym) {
    case 0xffe1: case 0xffe2: return ZKModifierKeyActionHandler::kShiftMask;     // Shift_L, Shift_R
    case 0xffe3: case 0xffe4: return ZKModifierKeyActionHandler::kCommandMask;   // Control_L, Control_R
    case 0xffe7: case 0xffe8:                                                     // Meta_L, Meta_R
    case 0xffe9: case 0xffea: return ZKModifierKeyActionHandler::kOptionMask;    // Alt_L, Alt_R
    case 0xffeb: case 0xffec:                                                     // Super_L, Super_R
    case 0xffed: case 0xffee: return ZKModifierKeyActionHandler::kControlMask;   // Hyper_L, Hyper_R
    default: return 0;
    }
}

void ZKX11ModifierMonitor::readKeyboardMapping()
{
    m_modifierKeys.clear();
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode;
    // Both ends of the range count: keycodes 8 to 255 make 248 entries.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map =
        xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, xcb_keycode_t(first), uint8_t(count)), nullptr);
    if (!map)
        return;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perKey = map->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(map);
    // The keysyms lie in one flat array, perKey for each keycode. With 7 per key, the third
    // keycode (k = 2) owns entries 14 to 20. The test against total stops before a row that the
    // reply does not hold completely.
    for (int k = 0; k < count && (k + 1) * perKey <= total; ++k)
        for (int column = 0; column < perKey; ++column)
            if (const quint64 flag = flagForKeysym(syms[k * perKey + column])) {
                m_modifierKeys.insert(quint32(first + k), flag);
                // The first column with a modifier keysym decides, so a keycode carries one flag
                // even if its other columns name another modifier.
                break;
            }
    free(map);
}

quint64 ZKX11ModifierMonitor::heldFlags() const
{
    quint64 flags = 0;
    for (quint64 f : m_down)
        flags |= f;
    return flags;
}

bool ZKX11ModifierMonitor::handleEvent(const xcb_generic_event_t *event)
{
    if (!m_listening || !event)
        return false;
    // The top bit marks events sent by another client and is masked off to get the plain type.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        readKeyboardMapping();
        return false;
    }
    if (type != XCB_GE_GENERIC)
        return false;
    const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    // Generic events share one type among all extensions, so the major opcode has to match before
    // event_type means anything.
    if (ge->extension != m_opcode
        || (ge->event_type != XCB_INPUT_RAW_KEY_PRESS && ge->event_type != XCB_INPUT_RAW_KEY_RELEASE))
        return false;
    // Raw presses and releases have the same layout, so the press type serves for both; detail is
    // the keycode.
    const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
    const quint64 flag = m_modifierKeys.value(raw->detail);
    if (!flag)
        return false;
    const quint64 before = heldFlags();
    // Held keys are stored by keycode. With both Shift keys down, releasing one leaves the other's
    // entry, and the flag stays set.
    if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS)
        m_down.insert(raw->detail, flag);
    else
        m_down.remove(raw->detail);
    const quint64 after = heldFlags();
    // A second key of a modifier already held, or the release of one of two, changes nothing.
    if (after != before)
        m_handler.handleModifierEvent(after, raw->time / 1000.0);
    return true;
}

bool ZKX11ModifierMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType == "xcb_generic_event_t")
        handleEvent(static_cast<const xcb_generic_event_t *>(message));
    return false;   // Qt sees every event as before
}
