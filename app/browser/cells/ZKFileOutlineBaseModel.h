#pragma once
// What every item model of a file outline view shares: columns named by attribute identifier
// ("name", "date", "size", …) and the texts and flags of the rows, given the listed item
// (ZKFileServerItem) of each row. Subclasses hold the tree itself and answer itemForIndex().
//
// Columns. headerData answers the title for DisplayRole and the identifier for
// ZKOutlineColumnIdentifierRole, which the views use to find the name column. Inserting or
// removing a column sends the model's column signals.
//
// Rows of group headers (items with a group attribute) are neither selectable nor expandable.
// The tags of a file's row are editable. DisplayRole answers the text of the item for the column.
// Main thread only.

#include "ZKFileServerItem.h"

#include <QAbstractItemModel>
#include <QHash>

enum ZKOutlineRole {
    ZKOutlineColumnIdentifierRole = Qt::UserRole + 100,   // headerData: "name", "date", …
};

class ZKFileOutlineBaseModel : public QAbstractItemModel {
    Q_OBJECT
public:
    ~ZKFileOutlineBaseModel() override;

    // ---- Columns ----
    QStringList columnIdentifiers() const { return m_columns; }
    void setColumnIdentifiers(const QStringList &identifiers);
    void insertColumnIdentifier(int at, const QString &identifier);
    void removeColumnIdentifier(int at);
    int columnForIdentifier(const QString &identifier) const { return int(m_columns.indexOf(identifier)); }

    // Folders show no disclosure (a listing arranged into groups).
    void setExpandable(bool expandable);
    bool isExpandable() const { return m_expandable; }

    // The item of a row, null for none. The reference holds until the rows change.
    virtual const ZKFileServerItemPtr &itemForIndex(const QModelIndex &index) const = 0;

    // ---- QAbstractItemModel ----
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A title of the column's own (DisplayRole), kept with its identifier while it is shown.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // What flags() needs of a row's item. A view laying out its rows asks it for every row.
    enum class RowKind : quint8 { None, GroupHeader, Leaf, Folder };
    // Asks the item; a subclass may answer from what it keeps of the row.
    virtual RowKind rowKindForIndex(const QModelIndex &index) const;
    static RowKind rowKindOfItem(const ZKFileServerItem *item);

protected:
    explicit ZKFileOutlineBaseModel(QObject *parent = nullptr);
    // The null item, for itemForIndex() to answer by reference.
    static const ZKFileServerItemPtr &noItem();
    // Whether the row of the item may show a disclosure: a folder, no group header, an expandable model.
    bool mayExpandItem(const ZKFileServerItem *item) const
    {
        return m_expandable && item && !item->isGroupHeader() && item->hasChildren();
    }

private:
    QStringList m_columns;
    QList<ZKAttributeID> m_attributes;
    QHash<QString, QString> m_titles;   // titles set by identifier, in place of the attribute's
    bool m_expandable = true;
};
