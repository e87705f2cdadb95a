/*
 * Builds the list of key choices and the title of each one from its key code and modifier mask.
 * The title also decides equality and order, so it has to be made again with updateTitle()
 * whenever either number changes; item() does this for new items.
 */
#include "ZKFKeyPrefItem.h"

#include <QCoreApplication>

ZKFKeyPrefItem ZKFKeyPrefItem::item(quint64 fKey, quint64 modifierMask)
{
    ZKFKeyPrefItem out;
    out.FKey = fKey;
    out.modifierMask = modifierMask;
    out.updateTitle();
    return out;
}

const QList<ZKFKeyPrefItem> &ZKFKeyPrefItem::defaultItems()
{
    static const QList<ZKFKeyPrefItem> items = [] {
        QList<ZKFKeyPrefItem> out;
        // The mask is the outer loop, so 15 plain keys come first, then the same 15 with Command;
        // the four double taps bring the list to 34.
        for (quint64 mask : {quint64(0), ZKMenuKeyEntry::kCommand})
            for (quint64 key = kFirstFunctionKey; key <= kLastChosenFunctionKey; ++key)
                out << item(key, mask);
        for (quint64 mask : {ZKMenuKeyEntry::kCommand, ZKMenuKeyEntry::kShift, ZKMenuKeyEntry::kOption, ZKMenuKeyEntry::kControl})
            out << item(kDoubleTap, mask);
        return out;
    }();
    return items;
}

void ZKFKeyPrefItem::updateTitle()
{
    if (FKey >= kFirstFunctionKey && FKey <= kLastChosenFunctionKey) {
        // For example 0xF708 - 0xF704 + 1 = 5 gives "F5".
        const QString key = QStringLiteral("F%1").arg(FKey - kFirstFunctionKey + 1);
        const QString shown = modifierMask == ZKMenuKeyEntry::kCommand ? QStringLiteral("Ctrl+") + key : key;
        title = QCoreApplication::translate("preferencesUI", "%1 Key").arg(shown);
        return;
    }
    if (FKey == kDoubleTap) {
        QString name;
        switch (modifierMask) {
        case ZKMenuKeyEntry::kCommand: name = QStringLiteral("Ctrl"); break;
        case ZKMenuKeyEntry::kShift: name = QStringLiteral("Shift"); break;
        case ZKMenuKeyEntry::kOption: name = QStringLiteral("Alt"); break;
        case ZKMenuKeyEntry::kControl: name = QStringLiteral("Meta"); break;
        default: break;
        }
        if (!name.isEmpty()) {
            title = QCoreApplication::translate("menuBar", "Double %1").arg(name);
            return;
        }
    }
    // Reached by codes outside the range and by double taps of another mask, such as the pair 0,
    // 0.
    title = QStringLiteral("?");
}
