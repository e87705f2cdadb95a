#pragma once
// The item model of a file outline view: a tree of listed items (ZKFileServerItem) shown in
// columns named by attribute identifier ("name", "date", "size", …).
//
// The owner hands it the top-level items and, when a folder is expanded, that folder's children:
// a folder whose children are not known yet answers hasChildren() and, when the view asks to fetch
// them, the model asks its children provider (when one is set) and inserts what it answers. The
// owner may also set or replace a folder's children at any time with setChildren().
//
// Columns. headerData answers the title for DisplayRole and the identifier for
// ZKOutlineColumnIdentifierRole, which the views use to find the name column. Inserting or
// removing a column sends the model's column signals.
//
// Rows of group headers (items with a group attribute) are neither selectable nor expandable.
// The tags of a file's row are editable. DisplayRole answers the text of the item for the column; ZKOutlineItemRole answers nothing
// useful to a QVariant reader, so use itemForIndex(). Main thread only.

#include "ZKFileServerItem.h"

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <vector>

enum ZKOutlineRole {
    ZKOutlineColumnIdentifierRole = Qt::UserRole + 100,   // headerData: "name", "date", …
};

class ZKFileOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ZKFileOutlineModel(QObject *parent = nullptr);
    ~ZKFileOutlineModel() override;

    // ---- Columns ----
    QStringList columnIdentifiers() const { return m_columns; }
    void setColumnIdentifiers(const QStringList &identifiers);
    void insertColumnIdentifier(int at, const QString &identifier);
    void removeColumnIdentifier(int at);
    int columnForIdentifier(const QString &identifier) const { return int(m_columns.indexOf(identifier)); }

    // ---- Items ----
    void setRootItems(const ZKFileServerItemList &items);
    // Sets a folder's children (replacing any it had); an invalid parent sets the top level.
    void setChildren(const QModelIndex &parent, const ZKFileServerItemList &items);
    // Folders show no disclosure (a listing arranged into groups).
    void setExpandable(bool expandable);
    bool isExpandable() const { return m_expandable; }
    using ChildrenProvider = std::function<ZKFileServerItemList(const ZKFileServerItemPtr &folder)>;
    void setChildrenProvider(ChildrenProvider provider) { m_provider = std::move(provider); }

    ZKFileServerItemPtr itemForIndex(const QModelIndex &index) const;
    // The index of `item` among the children of `parent` (linear in their number), invalid when absent.
    QModelIndex indexForItem(const ZKFileServerItemPtr &item, const QModelIndex &parent = {}) const;
    // Whether the children of the folder at `index` are known.
    bool childrenKnown(const QModelIndex &index) const;

    // ---- QAbstractItemModel ----
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node {
        ZKFileServerItemPtr item;
        Node *parent = nullptr;
        int row = 0;
        bool childrenKnown = false;
        bool fetching = false;   // the provider is being asked: no second fetch meanwhile
        std::vector<std::unique_ptr<Node>> children;
    };
    Node *nodeFor(const QModelIndex &index) const;
    void fill(Node *node, const ZKFileServerItemList &items);

    Node m_root;
    QStringList m_columns;
    QList<ZKAttributeID> m_attributes;
    bool m_expandable = true;
    ChildrenProvider m_provider;
};
