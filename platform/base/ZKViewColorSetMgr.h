#pragma once
// The colours views draw with. The default set follows the application's palette and is read
// afresh on each call, so a palette change (light or dark theme) shows in the next set:
//   text ← Text, group text ← WindowText, info text ← PlaceholderText, background ← Base,
//   alternating rows ← AlternateBase, grid ← Mid (all of the Active group).

#include "ZKSingleton.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <utility>

struct ZKViewColorSet {
    QColor textColor;
    QColor groupTextColor;
    QColor infoTextColor;
    QColor backgroundColor;
    QColor alternatingRowColor;
    QColor gridColor;
};

// The custom set: the person's own colours, each kept in the user defaults under its key
// (customKeys(), in the order of ZKViewColorSet's members, e.g. "ZKViewColorSetTextColor") in the
// property-list form of colours; a colour not kept, or not a colour, is the default set's.
class ZKViewColorSetMgr : public ZKSingleton<ZKViewColorSetMgr> {
public:
    ZKViewColorSet defaultSet() const;
    ZKViewColorSet customSet() const;
    // The keys of the custom set's colours, as the preferences edit them.
    static const QStringList &customKeys();
    // What the preferences edit: the key of each colour with the colour it has now.
    QList<std::pair<QString, QColor>> modelForPreferences() const;
    // Back to the default set: the kept colours are removed.
    void restoreDefault();

private:
    friend ZKSingleton;
    ZKViewColorSetMgr() = default;
};
