/*
 * Compiles an xkbcommon keymap from layout names and asks it for the text of a single key. Every
 * question gets a fresh key state, so no modifier carries over from the one before. If the context
 * or the keymap cannot be made, the object is invalid and its translations are empty.
 */
#include "ZKKeyboardLayout.h"

#include <QDebug>
#include <xkbcommon/xkbcommon.h>

struct ZKKeyboardLayout::Private {
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    ~Private()
    {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
};

const ZKKeyboardLayout &ZKKeyboardLayout::current()
{
    static const ZKKeyboardLayout layout;
    return layout;
}

ZKKeyboardLayout::ZKKeyboardLayout(const QString &layout, const QString &variant)
    : d(std::make_unique<Private>())
{
    d->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!d->context)
        return;
    // These byte arrays must outlive the keymap call, since names holds bare pointers into them. A
    // null name lets xkbcommon take its default.
    const QByteArray layoutName = layout.toUtf8(), variantName = variant.toUtf8();
    xkb_rule_names names{};
    names.layout = layout.isEmpty() ? nullptr : layoutName.constData();
    names.variant = variant.isEmpty() ? nullptr : variantName.constData();
    d->keymap = xkb_keymap_new_from_names(d->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

ZKKeyboardLayout::~ZKKeyboardLayout() = default;

bool ZKKeyboardLayout::isValid() const
{
    return d->keymap;
}

QString ZKKeyboardLayout::stringForKeyCode(quint32 keyCode, bool shift) const
{
    if (!d->keymap) {
        qWarning("Couldn't find a suitable keyboard layout from which to translate");
        return {};
    }
    xkb_state *state = xkb_state_new(d->keymap);
    if (!state)
        return {};
    if (shift) {
        const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(d->keymap, XKB_MOD_NAME_SHIFT);
        if (shiftIndex != XKB_MOD_INVALID)
            xkb_state_update_mask(state, xkb_mod_mask_t(1) << shiftIndex, 0, 0, 0, 0, 0);
    }
    char buffer[64] = {};
    const int length = xkb_state_key_get_utf8(state, keyCode, buffer, sizeof buffer);
    xkb_state_unref(state);
    // xkbcommon answers the length the text needs, so 64 or more means that it was cut short.
    if (length <= 0 || length >= int(sizeof buffer)) {
        qWarning("Couldn't find a translation for the '%u' key code", keyCode);
        return {};
    }
    return QString::fromUtf8(buffer, length);
}
