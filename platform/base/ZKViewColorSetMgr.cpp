/*
 * Builds the colour set views draw with by laying the colours kept in the user defaults over those
 * of the current palette. The key list and the member table run in parallel, and the loops use one
 * index for both. Nothing is cached here, so each call reads the palette and the defaults again.
 */
#include "ZKViewColorSetMgr.h"

#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QGuiApplication>
#include <QPalette>

ZKViewColorSet ZKViewColorSetMgr::defaultSet() const
{
    // The Active group is used whatever the state of the window, so the colours do not change when
    // a window loses activation.
    const QPalette p = QGuiApplication::palette();
    const auto g = QPalette::Active;
    return ZKViewColorSet{p.color(g, QPalette::Text),          p.color(g, QPalette::WindowText),
                          p.color(g, QPalette::PlaceholderText), p.color(g, QPalette::Base),
                          p.color(g, QPalette::AlternateBase), p.color(g, QPalette::Mid)};
}

namespace {
// The set's members, in the order of customKeys().
constexpr QColor ZKViewColorSet::*kMembers[] = {&ZKViewColorSet::textColor,       &ZKViewColorSet::groupTextColor,
                                                &ZKViewColorSet::infoTextColor,   &ZKViewColorSet::backgroundColor,
                                                &ZKViewColorSet::alternatingRowColor, &ZKViewColorSet::gridColor};
}

// Position i here must name the colour at position i of kMembers. A new colour needs an entry in
// both lists at the same place, or a stored value would land in the wrong member.
const QStringList &ZKViewColorSetMgr::customKeys()
{
    static const QStringList keys = {QStringLiteral("ZKViewColorSetTextColor"),       QStringLiteral("ZKViewColorSetGroupTextColor"),
                                     QStringLiteral("ZKViewColorSetInfoTextColor"),   QStringLiteral("ZKViewColorSetBackgroundColor"),
                                     QStringLiteral("ZKViewColorSetAlternatingRowColor"), QStringLiteral("ZKViewColorSetGridColor")};
    return keys;
}

ZKViewColorSet ZKViewColorSetMgr::customSet() const
{
    // Starting from the default set means a missing or unreadable entry leaves just that one
    // colour at its palette value.
    ZKViewColorSet set = defaultSet();
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (int i = 0; i < customKeys().size(); ++i)
        if (const std::optional<QColor> kept = ZKColorFromPropertyList(defaults.objectForKey(customKeys().at(i))))
            set.*kMembers[i] = *kept;
    return set;
}

QList<std::pair<QString, QColor>> ZKViewColorSetMgr::modelForPreferences() const
{
    const ZKViewColorSet set = customSet();
    QList<std::pair<QString, QColor>> model;
    for (int i = 0; i < customKeys().size(); ++i)
        model.append({customKeys().at(i), set.*kMembers[i]});
    return model;
}

// Only the entries under customKeys() are removed; the next customSet() then finds no kept colours
// and equals defaultSet().
void ZKViewColorSetMgr::restoreDefault()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : customKeys())
        defaults.removeObjectForKey(key);
}
