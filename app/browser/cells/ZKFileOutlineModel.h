#pragma once
// The item model of a file outline view that holds its own tree of listed items
// (ZKFileServerItem); columns, texts and flags come from ZKFileOutlineBaseModel.
//
// The owner hands it the top-level items and, when a folder is expanded, that folder's children:
// a folder whose children are not known yet answers hasChildren() and, when the view asks to fetch
// them, the model asks its children provider (when one is set) and inserts what it answers. The
// owner may also set or replace a folder's children at any time with setChildren().
//
// Main thread only.

#include "ZKFileOutlineBaseModel.h"

#include <functional>
#include <memory>
#include <vector>

class ZKFileOutlineModel : public ZKFileOutlineBaseModel {
    Q_OBJECT
public:
    explicit ZKFileOutlineModel(QObject *parent = nullptr);
    ~ZKFileOutlineModel() override;

    // ---- Items ----
    void setRootItems(const ZKFileServerItemList &items);
    // Sets a folder's children (replacing any it had); an invalid parent sets the top level.
    void setChildren(const QModelIndex &parent, const ZKFileServerItemList &items);
    using ChildrenProvider = std::function<ZKFileServerItemList(const ZKFileServerItemPtr &folder)>;
    void setChildrenProvider(ChildrenProvider provider) { m_provider = std::move(provider); }

    const ZKFileServerItemPtr &itemForIndex(const QModelIndex &index) const override;
    // The index of `item` among the children of `parent` (linear in their number), invalid when absent.
    QModelIndex indexForItem(const ZKFileServerItemPtr &item, const QModelIndex &parent = {}) const;
    // Whether the children of the folder at `index` are known.
    bool childrenKnown(const QModelIndex &index) const;

    // ---- QAbstractItemModel ----
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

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
    ChildrenProvider m_provider;
};
