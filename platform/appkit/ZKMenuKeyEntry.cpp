/*
 * Turns menu items into entries of path, key string and modifier mask, and puts an entry's key
 * back on its item. Building an entry climbs from the item through its menus for the path and
 * reads its key equivalent with keyAndModifiers; syncWithMenuItem goes the other way with
 * keySequence. Both conversions read the same tables of special keys and modifier bits, so a row
 * added there works in both directions. An entry holds its item by a guarded pointer, which the
 * methods check before use.
 */
#include "ZKMenuKeyEntry.h"

#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"

#include <QAction>
#include <QMenu>

namespace {
// The keys that have a private code or a control character in place of what they type.
struct SpecialKey {
    char16_t code;
    Qt::Key key;
};
// keyAndModifiers takes the first row that matches, so the order counts where a key has two codes:
// U+007F and U+0008 both give Backspace, but Backspace is written back as U+007F.
constexpr SpecialKey kSpecialKeys[] = {
    {0xF700, Qt::Key_Up},       {0xF701, Qt::Key_Down},     {0xF702, Qt::Key_Left},   {0xF703, Qt::Key_Right},
    {0xF728, Qt::Key_Delete},   {0xF729, Qt::Key_Home},     {0xF72B, Qt::Key_End},    {0xF72C, Qt::Key_PageUp},
    {0xF72D, Qt::Key_PageDown}, {0x007F, Qt::Key_Backspace}, {0x0008, Qt::Key_Backspace}, {u'\r', Qt::Key_Return},
    {0x0003, Qt::Key_Enter},    {u'\t', Qt::Key_Tab},       {0x001B, Qt::Key_Escape}, {u' ', Qt::Key_Space},
};
// The function keys need no table rows because their codes and Qt's key values both run without
// gaps: F5 is 0xF704 + 4 = 0xF708.
constexpr char16_t kF1 = 0xF704;
constexpr char16_t kF35 = 0xF726;

struct ModifierBit {
    quint64 bit;
    Qt::KeyboardModifier modifier;
};
// Command is Ctrl, Option Alt, Control Meta.
constexpr ModifierBit kModifierBits[] = {
    {ZKMenuKeyEntry::kCommand, Qt::ControlModifier},
    {ZKMenuKeyEntry::kOption, Qt::AltModifier},
    {ZKMenuKeyEntry::kControl, Qt::MetaModifier},
    {ZKMenuKeyEntry::kShift, Qt::ShiftModifier},
};

// An action can sit in several widgets; the first QMenu among them counts.
QMenu *menuHolding(const QAction *item)
{
    for (QObject *o : item->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(o))
            return menu;
    return nullptr;
}
} // namespace

QString ZKMenuKeyEntry::plainTitle(const QString &title)
{
    QString out;
    for (qsizetype i = 0; i < title.size(); ++i) {
        // A doubled "&" stands for a literal one, a single "&" only marks the mnemonic: "R&&D
        // &Tools" gives "R&D Tools".
        if (title.at(i) == u'&') {
            if (i + 1 < title.size() && title.at(i + 1) == u'&')
                out += title.at(++i);
            continue;
        }
        out += title.at(i);
    }
    return out;
}

QString ZKMenuKeyEntry::pathOfMenuItem(const QAction *item)
{
    QStringList titles{plainTitle(item->text())};
    const QMenu *menu = menuHolding(item);
    // The menus already passed, so that menus nested in a ring end the climb instead of looping
    // for ever.
    QList<const QMenu *> seen;
    // A menu without a title only holds the menu bar's menus.
    while (menu && !seen.contains(menu) && !menu->title().isEmpty()) {
        seen << menu;
        titles.prepend(plainTitle(menu->title()));
        // A submenu given to an item (QAction::setMenu) has that item as its menu action.
        menu = menuHolding(menu->menuAction());
    }
    // A lone title means that no titled menu holds the item; the empty path makes
    // entryWithMenuItem refuse it.
    return titles.size() < 2 ? QString() : titles.join(kPathSeparator);
}

std::shared_ptr<ZKMenuKeyEntry> ZKMenuKeyEntry::entryWithMenuItem(QAction *item)
{
    if (!item || item->isSeparator() || item->menu() || item->text().isEmpty())
        return nullptr;
    const QString path = pathOfMenuItem(item);
    if (path.isEmpty())
        return nullptr;
    auto entry = std::make_shared<ZKMenuKeyEntry>();
    entry->path = path;
    // For "File > New Tab" this is "File".
    entry->parentPath = path.left(path.lastIndexOf(kPathSeparator));
    std::tie(entry->key, entry->modifiers) = keyAndModifiers(ZKMenuExtensions::keyEquivalent(item));
    entry->menuItem = item;
    return entry;
}

QList<std::shared_ptr<ZKMenuKeyEntry>> ZKMenuKeyEntry::entriesWithMenuItems(const QList<QAction *> &items)
{
    QList<std::shared_ptr<ZKMenuKeyEntry>> out;
    for (QAction *item : items)
        if (auto entry = entryWithMenuItem(item))
            out << entry;
    return out;
}

bool ZKMenuKeyEntry::isValidKey(const QString &key, quint64 modifiers)
{
    if (modifiers & ~kModifierMask)
        return false;
    // No key and no modifiers is valid and means no shortcut; modifiers without a key are refused.
    if (key.isEmpty())
        return modifiers == 0;
    return key.size() == 1 || (key.size() == 2 && key.at(0).isHighSurrogate() && key.at(1).isLowSurrogate());
}

QKeySequence ZKMenuKeyEntry::keySequence(const QString &key, quint64 modifiers)
{
    if (key.isEmpty() || !isValidKey(key, modifiers))
        return {};
    Qt::KeyboardModifiers qtModifiers;
    for (const ModifierBit &m : kModifierBits)
        if (modifiers & m.bit)
            qtModifiers |= m.modifier;
    const char16_t c = key.at(0).unicode();
    int qtKey = 0;
    if (c >= kF1 && c <= kF35)
        qtKey = Qt::Key_F1 + (c - kF1);
    for (const SpecialKey &s : kSpecialKeys)
        if (key.size() == 1 && s.code == c)
            qtKey = s.key;
    if (!qtKey) {
        // An upper-case letter carries Shift.
        if (key.size() == 1 && key.at(0).isLetter() && key.at(0).isUpper() && key.at(0).toLower() != key.at(0))
            qtModifiers |= Qt::ShiftModifier;
        // Parsed in upper case, so "c" and "C" both give Qt::Key_C; the Shift that tells them
        // apart was taken from the original string just above.
        const QKeySequence typed = QKeySequence::fromString(key.toUpper(), QKeySequence::PortableText);
        if (typed.count() != 1 || typed[0].key() == Qt::Key_unknown)
            return {};
        qtKey = typed[0].key();
    }
    return QKeySequence(QKeyCombination(qtModifiers, Qt::Key(qtKey)));
}

std::pair<QString, quint64> ZKMenuKeyEntry::keyAndModifiers(const QKeySequence &sequence)
{
    if (sequence.count() != 1)
        return {};
    const QKeyCombination combination = sequence[0];
    quint64 modifiers = 0;
    for (const ModifierBit &m : kModifierBits)
        if (combination.keyboardModifiers() & m.modifier)
            modifiers |= m.bit;
    const Qt::Key key = combination.key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return {QString(QChar(char16_t(kF1 + (key - Qt::Key_F1)))), modifiers};
    for (const SpecialKey &s : kSpecialKeys)
        if (s.key == key)
            return {QString(QChar(s.code)), modifiers};
    QString text = QKeySequence(key).toString(QKeySequence::PortableText);
    // A key in neither range nor table whose portable name is longer than one character has no key
    // string.
    if (text.size() != 1)
        return {};
    if (text.at(0).isLetter()) {
        // Shift with a letter is the upper-case letter.
        if (modifiers & kShift) {
            // Left out of the mask because the capital already says it: Ctrl+Shift+C becomes "C"
            // with 0x100000, and keySequence adds the Shift again.
            modifiers &= ~kShift;
            return {text.toUpper(), modifiers};
        }
        return {text.toLower(), modifiers};
    }
    return {text, modifiers};
}

bool ZKMenuKeyEntry::isReserved() const
{
    // An entry whose item is gone counts as reserved, so applyUserKeys passes it over.
    if (!menuItem)
        return true;
    const QString action = ZKMenuItemAction(menuItem);
    return action.isEmpty() || action == QLatin1String("terminateAction:") || action == QLatin1String("closeTab:")
           || action == QLatin1String("performClose:");
}

void ZKMenuKeyEntry::syncWithMenuItem() const
{
    if (!menuItem)
        return;
    ZKMenuExtensions::setKeyEquivalent(menuItem, keySequence());
    // A key reaches its item only while the item is enabled, as the menus keep their items while
    // they are closed (the keystroke validates it). An item of a submenu never opened yet may
    // still show what it validated to when it was made.
    const QMenu *menu = menuHolding(menuItem);
    // Clearing a key leaves the enabled state alone, and an open menu keeps what its validation
    // answered.
    if (!key.isEmpty() && (!menu || !menu->isVisible()) && !menuItem->property("ZKAlwaysDisabled").toBool())
        menuItem->setEnabled(true);
}
