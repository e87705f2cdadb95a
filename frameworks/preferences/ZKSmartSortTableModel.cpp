/*
 * Presents one stored array as a two-column table that can be ticked and reordered by dragging.
 * Reads go through order(), which fetches the array and passes it through shownOrder(), so
 * counting, drawing and editing all see the same repaired list. setData() and dropMimeData()
 * change a copy of that list and hand the whole of it to store(). The model caches nothing and the
 * edits emit no row signals of their own: the observer set up in the constructor resets the model
 * when the key changes.
 */
#include "ZKSmartSortTableModel.h"

#include "ZKPropertyList.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QMimeData>
#include <array>

namespace {
// Kinds run from 0 to kKinds - 1, and shownOrder() puts out exactly this many records. Raising it
// also calls for a new case in titleForType(), which gives other kinds an empty title.
constexpr int kKinds = 4;

const QString kType = QStringLiteral("type");
const QString kEnabled = QStringLiteral("enabled");

// The kind of a record, -1 when it names none (text, fractions and other numbers do not).
qint64 kindOf(const QVariantMap &record)
{
    // The type is tested before the conversion because toLongLong() would turn text such as "2"
    // into the number 2. A missing value has no type and ends in the default branch too.
    const QVariant type = record.value(kType);
    switch (type.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qint64 kind = type.toLongLong();
        // The range test also guards shownOrder(), which uses the result as an index into an array
        // of kKinds flags.
        return kind >= 0 && kind < kKinds ? kind : -1;
    }
    default:
        return -1;
    }
}

// Builds a record afresh, so other keys of a source map are not carried along. The kind goes in as
// a qint64, one of the integer types that kindOf() accepts.
QVariantMap record(qint64 kind, bool enabled)
{
    return {{kType, kind}, {kEnabled, enabled}};
}

bool enabledOf(const QVariantMap &record)
{
    const QVariant enabled = record.value(kEnabled);
    // Only a real boolean can turn grouping off: a missing value, or a number such as 0, reads as
    // true.
    return enabled.typeId() == QMetaType::Bool ? enabled.toBool() : true;
}

void store(const QVariantList &order)
{
    ZKUserDefaults::standardUserDefaults().setObject(kZKSmartSortOrderArray, order);
}
} // namespace

ZKSmartSortTableModel::ZKSmartSortTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    // A changed array can reorder the rows as well as alter one, hence a full reset. The new value
    // is not needed, since the next call of data() reads the key again.
    ZKUserDefaults::standardUserDefaults().observeKey(this, kZKSmartSortOrderArray, [this](const QVariant &) {
        beginResetModel();
        endResetModel();
    });
}

QVariantList ZKSmartSortTableModel::shownOrder(const QVariant &stored)
{
    // For example, the kinds 2 (off), 7, 2 (on), 0 (on) come out as 2 (off), 0 (on), 1 (on), 3
    // (on): 7 is unknown, the second 2 is a repeat, and the last two are filled in. An absent
    // value gives the order 0, 1, 2, 3, all on.
    QVariantList shown;
    std::array<bool, kKinds> seen{};
    for (const QVariant &entry : stored.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = entry.toMap();
        const qint64 kind = kindOf(map);
        // The negative kind has to be ruled out first, as it must not reach seen[].
        if (kind < 0 || seen[kind])
            continue;
        seen[kind] = true;
        shown << record(kind, enabledOf(map));
    }
    for (qint64 kind = 0; kind < kKinds; ++kind)
        if (!seen[kind])
            shown << record(kind, true);
    return shown;
}

QString ZKSmartSortTableModel::titleForType(qint64 type)
{
    switch (type) {
    case 0: return QCoreApplication::translate("preferencesUI", "Applications");
    case 1: return QCoreApplication::translate("preferencesUI", "Packages");
    case 2: return QCoreApplication::translate("preferencesUI", "Folders");
    case 3: return QCoreApplication::translate("preferencesUI", "Files");
    default: return {};
    }
}

QVariantList ZKSmartSortTableModel::order() const
{
    return shownOrder(ZKUserDefaults::standardUserDefaults().objectForKey(kZKSmartSortOrderArray));
}

int ZKSmartSortTableModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; answering 0 for a valid parent keeps the table flat.
    return parent.isValid() ? 0 : int(order().size());
}

int ZKSmartSortTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ZKSmartSortTableModel::data(const QModelIndex &index, int role) const
{
    const QVariantList rows = order();
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const QVariantMap row = rows.at(index.row()).toMap();
    if (index.column() == TypeColumn && role == Qt::DisplayRole)
        return titleForType(kindOf(row));
    if (index.column() == EnabledColumn && role == Qt::CheckStateRole)
        return row.value(kEnabled).toBool() ? Qt::Checked : Qt::Unchecked;
    return {};
}

QVariant ZKSmartSortTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == TypeColumn ? QCoreApplication::translate("preferencesUI", "Kind")
                                 : QCoreApplication::translate("preferencesUI", "Group");
}

bool ZKSmartSortTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QVariantList rows = order();
    if (!index.isValid() || index.column() != EnabledColumn || role != Qt::CheckStateRole || index.row() >= rows.size())
        return false;
    const qint64 kind = kindOf(rows.at(index.row()).toMap());
    // Only Qt::Checked stores true; a partially checked state would store false.
    rows[index.row()] = record(kind, value.toInt() == Qt::Checked);
    // All four records are written, so the first edit also replaces a short or damaged stored
    // array by its repaired form.
    store(rows);
    return true;
}

Qt::ItemFlags ZKSmartSortTableModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the space outside the cells. Drops are enabled there and not on
    // the cells, in line with canDropMimeData(), which refuses a valid parent.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == EnabledColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// The record travels as a copy: the drop itself moves it, so the view must not remove the
// dragged row afterwards.
Qt::DropActions ZKSmartSortTableModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions ZKSmartSortTableModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

QStringList ZKSmartSortTableModel::mimeTypes() const
{
    return {kZKSmartSortPrivateType};
}

QMimeData *ZKSmartSortTableModel::mimeData(const QModelIndexList &indexes) const
{
    const QVariantList rows = order();
    // A selected row may arrive as several indexes, one for each cell, so only the row of the
    // first counts. The caller owns the object returned below.
    if (indexes.isEmpty() || indexes.first().row() >= rows.size())
        return nullptr;
    // The first dragged row travels.
    auto *data = new QMimeData;
    data->setData(kZKSmartSortPrivateType, ZKPropertyList::toData(rows.at(indexes.first().row())));
    return data;
}

// Decodes the dragged bytes and rebuilds the record from them. An empty map means that the data
// was refused, which canDropMimeData() relies on.
QVariantMap ZKSmartSortTableModel::droppedRecord(const QMimeData *data)
{
    if (!data || !data->hasFormat(kZKSmartSortPrivateType))
        return {};
    const QVariant value = ZKPropertyList::fromData(data->data(kZKSmartSortPrivateType));
    if (value.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = value.toMap();
    const qint64 kind = kindOf(map);
    return kind < 0 ? QVariantMap() : record(kind, enabledOf(map));
}

bool ZKSmartSortTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent) const
{
    // Between rows only: a drop on a row comes with that row as parent.
    return !parent.isValid() && row >= 0 && !droppedRecord(data).isEmpty();
}

bool ZKSmartSortTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                        const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const QVariantMap dropped = droppedRecord(data);
    QVariantList rows = order();
    // With the order 0, 1, 2, 3, dropping kind 0 at row 3 removes index 0, lowers the target to 2
    // and gives 1, 2, 0, 3. Dropping kind 3 at row 1 removes index 3, leaves the target at 1 and
    // gives 0, 3, 1, 2.
    int at = std::min<int>(row, int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        if (kindOf(rows.at(i).toMap()) != kindOf(dropped))
            continue;
        rows.removeAt(i);
        if (i < at)
            --at;
        // order() holds each kind once, so the search can end here, before the loop goes on over a
        // list that has just shifted.
        break;
    }
    // The record from the drag is inserted, not the one removed, so its "enabled" value replaces
    // the stored one.
    rows.insert(at, dropped);
    store(rows);
    return true;
}
