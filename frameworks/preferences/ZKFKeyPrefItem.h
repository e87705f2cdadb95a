#pragma once
// One choice of the two global keys (reveal, application launcher): a function key F1–F15 alone
// or with Ctrl (the Command key), or a double tap of a modifier (the code 0xF726 with the
// modifier's bit). Items are equal when their titles are; they order by title.

#include "ZKMenuKeyEntry.h"

#include <QList>
#include <QString>

class ZKFKeyPrefItem {
public:
    static constexpr quint64 kFirstFunctionKey = 0xF704;   // F1
    static constexpr quint64 kLastChosenFunctionKey = 0xF712;   // F15
    static constexpr quint64 kDoubleTap = 0xF726;

    static ZKFKeyPrefItem item(quint64 fKey, quint64 modifierMask);
    // The choices in the order the pop-ups list them: F1–F15, Ctrl+F1–F15, then a double Ctrl,
    // Shift, Alt and Meta. (A double Fn is not offered: the Fn key never reaches the window system.)
    static const QList<ZKFKeyPrefItem> &defaultItems();

    QString title;
    quint64 FKey = 0;
    quint64 modifierMask = 0;

    void updateTitle();
    bool operator==(const ZKFKeyPrefItem &other) const { return title == other.title; }
    bool operator<(const ZKFKeyPrefItem &other) const { return title < other.title; }
};
