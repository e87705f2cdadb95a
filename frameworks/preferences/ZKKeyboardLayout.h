#pragma once
// What a key types on a keyboard layout, with and without Shift, read through xkbcommon from the
// key's X key code (QKeyEvent::nativeScanCode()). current() is the layout xkbcommon takes by
// default (the XKB_DEFAULT_* environment, else US). A key the layout cannot translate gives an
// empty string and a log line.

#include <QString>
#include <memory>

class ZKKeyboardLayout {
public:
    static const ZKKeyboardLayout &current();
    // A layout by its XKB name ("us", "de", …) and variant; invalid when xkbcommon has no such layout.
    explicit ZKKeyboardLayout(const QString &layout = {}, const QString &variant = {});
    ~ZKKeyboardLayout();
    ZKKeyboardLayout(const ZKKeyboardLayout &) = delete;
    ZKKeyboardLayout &operator=(const ZKKeyboardLayout &) = delete;

    bool isValid() const;
    QString stringForKeyCode(quint32 keyCode, bool shift) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
