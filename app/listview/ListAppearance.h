#pragma once
// How a list looks from its options: grid lines, alternating rows, the colours of the rows, the
// grid and the texts, the row height from the font and the icon size, group headings, and the look
// its cells are prepared with. Also the user defaults that make it look again (their changes come
// to the controller as view-options notifications named by the key).
//
// Owned by its ListViewController and working on the controller's view and model. Main thread only.

#include "ZKFileServerItem.h"
#include "ZKListCellSet.h"

#include <QColor>
#include <QString>
#include <QStringList>

class ListViewController;
class ZKCommonViewOptionsModel;
struct ZKNotification;

class ListAppearance {
public:
    // A group heading is this much taller than the list's rows.
    static constexpr double kGroupRowHeightFactor = 1.7;
    // The user-defaults keys whose changes come to the controller, named by the key; a change of
    // the application's palette comes as "effectiveAppearance".
    static const QStringList &observedDefaultsKeys();
    static inline const QString kEffectiveAppearance = QStringLiteral("effectiveAppearance");
    static inline const QString kQOUseSystemColors = QStringLiteral("QOUseSystemColors");

    explicit ListAppearance(ListViewController &controller);

    void observeDefaults();
    // The grid lines the options ask for.
    void applyGrid();
    // The rows' and grid's colours from the options, the defaults or the system (`n`: the change).
    void applyColors(const ZKNotification *n);
    // The default colours again, when the options use them (the palette changed).
    void applyDefaultColors();
    // Row height: 2 points more than the larger of the bold font's line height and the icon size.
    static int rowHeightForOptions(const ZKCommonViewOptionsModel &options);
    // Gives the view's rows that height.
    void resetTableLineHeight();
    // Whether the listing is arranged into groups (no disclosure triangles then).
    bool isArrangedInGroups() const;
    void applyArrangement();
    void updateCellLook();
    // The look the cells are prepared with, from the options in force.
    const ZKListCellSet::Look &cellLook() const { return m_look; }
    // The cells' look with the settings the rows were listed with.
    ZKListCellSet::Look displayLook() const;
    // How an item's name is drawn in the name column (the rename editor takes the same).
    ZKTextAttributes nameTextAttributes(const ZKFileServerItem &item) const;

private:
    // The person chose the system's colours for the lists (where the system has them).
    static bool usesSystemColors();
    void setListColors(const QColor &background, const QColor &alternatingRow, const QColor &grid);

    ListViewController &m_controller;
    ZKListCellSet::Look m_look;
};
