#pragma once
// The record of one browser window's four shelves, found by the window identifier: for each shelf
// whether it is collapsed, where its divider stands and the layout of its module panes.
//
// A layout (one shelf, or a split nested inside one) is a dictionary whose keys are one digit:
//   "0"  orientation: true = panes side by side, false = stacked
//   "1"  the holding priority of each pane, in pane order
//   "2"  the running total of the panes' extents along the split, one per pane
//   "3"  one entry per pane: the identifier of the pane's QOPluginSettings record, or the layout
//        of a pane that is itself a split
// "moduleIdentifiers" holds a whole-window layout of earlier versions (converted once into the four
// shelves, then emptied). `cloned` is not stored: it marks a record copied from another window's
// for a new window, whose panes then work on copies of the module records.
// Main thread only.

#include "QOSettings.h"

#include <QSet>
#include <QVariantMap>

class QOWindowSettings;
using QOWindowSettingsPtr = std::shared_ptr<QOWindowSettings>;

class QOWindowSettings : public QOSettingsClass<QOWindowSettings> {
public:
    static QString className() { return QStringLiteral("QOWindowSettings"); }
    static QList<QOAttributeDescription> declaredAttributes();
    static QStringList storedKeys();

    // The four shelves, in the order their attributes are declared.
    enum Shelf { Left = 0, Right = 1, Top = 2, Bottom = 3 };
    static constexpr int kShelfCount = 4;
    static QString collapsedKey(Shelf shelf);
    static QString positionKey(Shelf shelf);
    static QString layoutKey(Shelf shelf);

    QVariantMap moduleIdentifiers() const { return valueForKey(QStringLiteral("moduleIdentifiers")).toMap(); }
    void setModuleIdentifiers(const QVariantMap &v) { setValue(v, QStringLiteral("moduleIdentifiers")); }
    bool isShelfCollapsed(Shelf shelf) const { return valueForKey(collapsedKey(shelf)).toBool(); }
    void setShelfCollapsed(Shelf shelf, bool v) { setValue(v, collapsedKey(shelf)); }
    double shelfPosition(Shelf shelf) const { return valueForKey(positionKey(shelf)).toDouble(); }
    void setShelfPosition(Shelf shelf, double v) { setValue(v, positionKey(shelf)); }
    QVariantMap shelfLayout(Shelf shelf) const { return valueForKey(layoutKey(shelf)).toMap(); }
    void setShelfLayout(Shelf shelf, const QVariantMap &v) { setValue(v, layoutKey(shelf)); }

    bool cloned() const { return m_cloned; }
    void setCloned(bool cloned) { m_cloned = cloned; }

    // Deletes the record (every record with its identifier) together with the module records its
    // five layouts name, nested layouts included. A module record that another window's record
    // still names is kept: records copied from one another share them.
    void deleteRecord();
    // Deletes the module records one layout entry names: a string is an identifier, a dictionary
    // a nested layout (its entries, recursively). Identifiers in `keep` are left alone.
    void deleteModuleSettingsWithIdentifier(const QVariant &entry, const QSet<QString> &keep = {});

    // Every module record identifier a layout names, nested layouts included.
    static QSet<QString> identifiersInLayout(const QVariantMap &layout);
    QSet<QString> identifiersInLayouts() const;

private:
    bool m_cloned = false;
};
