/*
 * Turns a list of column identifiers and a subclass's items into the texts, titles and flags a Qt
 * view asks for. m_columns and m_attributes run in parallel, one entry per column, so each change
 * to one is made to the other between the same begin and end signals. Titles set by hand are kept
 * by identifier instead of position. Everything about a row starts from itemForIndex(), which the
 * subclass answers.
 */
#include "ZKFileOutlineBaseModel.h"

ZKFileOutlineBaseModel::ZKFileOutlineBaseModel(QObject *parent) : QAbstractItemModel(parent) {}

ZKFileOutlineBaseModel::~ZKFileOutlineBaseModel() = default;

// ---- Columns ------------------------------------------------------------------------------------

void ZKFileOutlineBaseModel::setColumnIdentifiers(const QStringList &identifiers)
{
    beginResetModel();
    // m_titles is left alone, so a title set earlier still applies if its identifier is in the new
    // list.
    m_columns = identifiers;
    m_attributes.clear();
    for (const QString &id : identifiers)
        m_attributes.append(ZKAttributes::forIdentifier(id));
    endResetModel();
}

void ZKFileOutlineBaseModel::insertColumnIdentifier(int at, const QString &identifier)
{
    // Out of range positions are clamped: with three columns, -1 inserts at 0 and 9 appends at 3.
    at = qBound(0, at, int(m_columns.size()));
    beginInsertColumns({}, at, at);
    m_columns.insert(at, identifier);
    m_attributes.insert(at, ZKAttributes::forIdentifier(identifier));
    endInsertColumns();
}

void ZKFileOutlineBaseModel::removeColumnIdentifier(int at)
{
    if (at < 0 || at >= m_columns.size())
        return;
    beginRemoveColumns({}, at, at);
    // Done while m_columns still holds the identifier. If the column is inserted again later, it
    // starts with the attribute's own title.
    m_titles.remove(m_columns[at]);
    m_columns.removeAt(at);
    m_attributes.removeAt(at);
    endRemoveColumns();
}

void ZKFileOutlineBaseModel::setExpandable(bool expandable)
{
    if (m_expandable == expandable)
        return;
    // The flags of folder rows change throughout the tree, so the views are made to read
    // everything again.
    beginResetModel();
    m_expandable = expandable;
    endResetModel();
}

// ---- QAbstractItemModel -------------------------------------------------------------------------

int ZKFileOutlineBaseModel::columnCount(const QModelIndex &parent) const
{
    // By Qt's convention only the index in column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(m_columns.size());
}

QVariant ZKFileOutlineBaseModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const ZKFileServerItemPtr &item = itemForIndex(index);
    if (!item)
        return {};
    // A group header shows its group's text once, in the first column; the others get an empty
    // string.
    if (item->isGroupHeader())
        return index.column() == 0 ? item->textForAttributeID(item->groupAttributeID()) : QString();
    return item->textForAttributeID(m_attributes.value(index.column(), ZKAttributeNone));
}

QVariant ZKFileOutlineBaseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == ZKOutlineColumnIdentifierRole)
        return m_columns[section];
    if (role == Qt::DisplayRole)
        return m_titles.value(m_columns[section], ZKAttributes::title(m_attributes[section]));
    return {};
}

bool ZKFileOutlineBaseModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // Stored under the identifier, so the title follows its column when others are inserted or
    // removed before it.
    m_titles.insert(m_columns[section], value.toString());
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

const ZKFileServerItemPtr &ZKFileOutlineBaseModel::noItem()
{
    static const ZKFileServerItemPtr none;
    return none;
}

ZKFileOutlineBaseModel::RowKind ZKFileOutlineBaseModel::rowKindOfItem(const ZKFileServerItem *item)
{
    if (!item)
        return RowKind::None;
    // Tested before hasChildren(), so a header that has children is still not taken for a folder.
    if (item->isGroupHeader())
        return RowKind::GroupHeader;
    return item->hasChildren() ? RowKind::Folder : RowKind::Leaf;
}

ZKFileOutlineBaseModel::RowKind ZKFileOutlineBaseModel::rowKindForIndex(const QModelIndex &index) const
{
    return rowKindOfItem(itemForIndex(index).get());
}

Qt::ItemFlags ZKFileOutlineBaseModel::flags(const QModelIndex &index) const
{
    // Asked for every row, twice, when a view lays out its rows: the item itself is read only
    // for the tags column.
    const RowKind kind = rowKindForIndex(index);
    if (kind == RowKind::None)
        return Qt::NoItemFlags;
    if (kind == RowKind::GroupHeader)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Tags are edited in place (the view's delegate decides for each row).
    if (m_attributes.value(index.column(), ZKAttributeNone) == ZKAttributeTags && itemForIndex(index)->desc())
        f |= Qt::ItemIsEditable;
    if (!m_expandable || kind != RowKind::Folder)
        f |= Qt::ItemNeverHasChildren;
    return f;
}
