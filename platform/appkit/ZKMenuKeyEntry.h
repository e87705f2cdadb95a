#pragma once
// The shortcut of one menu item as the menu-key manager keeps it: the item's place in the menu
// tree (the titles from the menu bar down, "File > New Tab"), a key string and a modifier mask.
//
// The key string is one character: a letter in lower case, or in upper case when Shift belongs to
// the key (then the mask leaves Shift out: "C" with Command is Ctrl+Shift+C); a symbol as it is
// typed ("!"); the private codes of the other keys (0xF700–0xF703 the arrows, 0xF704–0xF726 F1 to
// F35, 0xF728 forward delete, 0xF729 Home, 0xF72B End, 0xF72C Page Up, 0xF72D Page Down); U+007F
// Backspace, U+0008 as well; "\r" Return, U+0003 Enter, "\t" Tab, U+001B Escape, " " Space.
// The mask's bits: Command 0x100000 (Ctrl), Option 0x80000 (Alt), Control 0x40000 (Meta),
// Shift 0x20000. An empty key is no shortcut.

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QAction;

class ZKMenuKeyEntry {
public:
    static constexpr quint64 kShift = 0x20000;
    static constexpr quint64 kControl = 0x40000;
    static constexpr quint64 kOption = 0x80000;
    static constexpr quint64 kCommand = 0x100000;
    static constexpr quint64 kModifierMask = kShift | kControl | kOption | kCommand;
    static inline const QString kPathSeparator = QStringLiteral(" > ");

    // The entry of a menu item with its current shortcut, or null for an item that has none (a
    // separator, a submenu, an item outside a menu).
    static std::shared_ptr<ZKMenuKeyEntry> entryWithMenuItem(QAction *item);
    static QList<std::shared_ptr<ZKMenuKeyEntry>> entriesWithMenuItems(const QList<QAction *> &items);
    // The item's place: the titles of the menus above it and its own, "&" taken out.
    static QString pathOfMenuItem(const QAction *item);
    static QString plainTitle(const QString &title);

    // A key string and mask as a key sequence, and back; an empty sequence for a key no key
    // sequence writes, an empty key for a sequence that is no single key combination.
    static QKeySequence keySequence(const QString &key, quint64 modifiers);
    static std::pair<QString, quint64> keyAndModifiers(const QKeySequence &sequence);
    // Whether a stored key can be a shortcut: one character (a surrogate pair counts as one), and
    // modifier bits among the four.
    static bool isValidKey(const QString &key, quint64 modifiers);

    QString path;
    QString parentPath;
    QString key;
    quint64 modifiers = 0;
    QPointer<QAction> menuItem;

    // Quit, Close Tab and Close Window keep their keys, as do items without an action.
    bool isReserved() const;
    QKeySequence keySequence() const { return keySequence(key, modifiers); }
    // Puts the entry's key on its menu item.
    void syncWithMenuItem() const;
};
using ZKMenuKeyEntryPtr = std::shared_ptr<ZKMenuKeyEntry>;
