#pragma once
// The sidebar's rows for its tree view: the shown groups at the top level, each group's entry
// rows under it. Lists are swapped in whole (made elsewhere); icons are drawn here, on the main
// thread, and kept by name and size.

#include "QOSidebarItem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QVariantList>

class QOSidebarOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1, GroupTypeRole, EjectableRole };

    explicit QOSidebarOutlineModel(QObject *parent = nullptr);

    // The group dictionaries shown, in order.
    void setGroups(const QVariantList &groups);
    const QVariantList &groups() const { return m_groups; }
    void setItems(int groupType, const QList<QOSidebarItemPtr> &items);
    QList<QOSidebarItemPtr> items(int groupType) const { return m_items.value(groupType); }
    void setIconSize(int size);
    void setColorIcons(bool color);

    QModelIndex groupIndex(int groupType) const;
    QOSidebarItemPtr itemAt(const QModelIndex &index) const;
    int groupTypeAt(const QModelIndex &index) const;  // of a group row or an entry row; -1 for none

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override { return 1; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QIcon iconFor(const QOSidebarItem &item) const;

    QVariantList m_groups;
    QHash<int, QList<QOSidebarItemPtr>> m_items;
    int m_iconSize = 18;
    bool m_colorIcons = false;
    mutable QHash<QString, QIcon> m_icons;
};
