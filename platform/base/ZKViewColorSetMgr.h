#pragma once
// The colours views draw with. The default set follows the application's palette and is read
// afresh on each call, so a palette change (light or dark theme) shows in the next set:
//   text ← Text, group text ← WindowText, info text ← PlaceholderText, background ← Base,
//   alternating rows ← AlternateBase, grid ← Mid (all of the Active group).

#include "ZKSingleton.h"

#include <QColor>

struct ZKViewColorSet {
    QColor textColor;
    QColor groupTextColor;
    QColor infoTextColor;
    QColor backgroundColor;
    QColor alternatingRowColor;
    QColor gridColor;
};

class ZKViewColorSetMgr : public ZKSingleton<ZKViewColorSetMgr> {
public:
    ZKViewColorSet defaultSet() const;

private:
    friend ZKSingleton;
    ZKViewColorSetMgr() = default;
};
