#pragma once
// The smart-sort table of the Browser pane: the order in which smart sorting groups the four kinds
// of items (0 applications, 1 packages, 2 folders, 3 files) and whether each kind is grouped, read
// from "smartSortOrderArray" at every call and stored whole after each change.
//
// - Column 0 is the kind's title, column 1 its "enabled" check box (the only editable cell).
// - A row is dragged as the private type kZKSmartSortPrivateType: a binary property list of its
//   {"type", "enabled"} record. A drop goes between rows only; the dropped record takes the place
//   of the stored one of its kind (removed at i, inserted at the drop row r, or r − 1 when i < r).
//   Data that is not such a record changes nothing.
// - A stored array with missing, repeated or unknown kinds shows each of the four kinds once: the
//   known ones in their stored order (the first of a repeated one), the missing ones after them,
//   grouped.

#include <QAbstractTableModel>

inline const QString kZKSmartSortOrderArray = QStringLiteral("smartSortOrderArray");
inline const QString kZKSmartSortPrivateType = QStringLiteral("ZKOmbrixSmartSortPrivateType");

class ZKSmartSortTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TypeColumn = 0, EnabledColumn = 1 };

    explicit ZKSmartSortTableModel(QObject *parent = nullptr);

    // The stored order as the table shows it (see above).
    static QVariantList shownOrder(const QVariant &stored);
    // The kind's title, empty for an unknown kind.
    static QString titleForType(qint64 type);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

private:
    static QVariantMap droppedRecord(const QMimeData *data);
    QVariantList order() const;
};
