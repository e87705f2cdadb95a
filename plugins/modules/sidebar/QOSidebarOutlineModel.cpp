/*
 * Maps the group dictionaries and the row lists kept per group type onto a two-level Qt tree. An
 * index holds no pointer: its internal id tells a group row from an entry row and names the
 * entry's group by position. Lookups by index go from that position through the group dictionary
 * to the type, and from there to m_items, so the lists survive a change of the shown groups. Icons
 * are made when a view asks for the decoration and stay cached until the size or the colour
 * setting changes.
 */
#include "QOSidebarOutlineModel.h"

#include "QOSidebarSettings.h"
#include "ZKImageStore.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace {
// Entry rows carry their group's position + 1; group rows 0.
constexpr quintptr kGroupRow = 0;

// Labels run from 1 to 7, so label 3 takes colours[2]. Any other label, 0 included, gives a fully
// transparent colour, which iconFor recognises by its zero alpha and draws as an empty ring.
QColor labelColor(qint64 label)
{
    static const QColor colours[] = {QColor(0x8e, 0x8e, 0x93), QColor(0x34, 0xc7, 0x59), QColor(0xaf, 0x52, 0xde),
                                     QColor(0x00, 0x7a, 0xff), QColor(0xff, 0xcc, 0x00), QColor(0xff, 0x3b, 0x30),
                                     QColor(0xff, 0x95, 0x00)};
    return label >= 1 && label <= 7 ? colours[label - 1] : QColor(Qt::transparent);
}
} // namespace

QOSidebarOutlineModel::QOSidebarOutlineModel(QObject *parent) : QAbstractItemModel(parent) {}

void QOSidebarOutlineModel::setGroups(const QVariantList &groups)
{
    // A reset and not row signals, because entry ids hold group positions: after a reorder an old
    // id would point into another group. m_items is left alone, so a group that stays or comes
    // back still has its rows.
    beginResetModel();
    m_groups = groups;
    endResetModel();
}

QModelIndex QOSidebarOutlineModel::groupIndex(int groupType) const
{
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups.at(i).toMap().value(QOSidebarGroupTypeKey).toInt() == groupType)
            return createIndex(i, 0, kGroupRow);
    return {};
}

void QOSidebarOutlineModel::setItems(int groupType, const QList<QOSidebarItemPtr> &items)
{
    const QModelIndex group = groupIndex(groupType);
    // Rows of a group that is not shown are stored without signals, since no view can see them;
    // they appear once setGroups brings the group in.
    if (!group.isValid()) {
        m_items.insert(groupType, items);
        return;
    }
    const int before = m_items.value(groupType).size();
    // Old rows go and new ones come in two steps, because the row signals must agree with what
    // rowCount answers between them. With 3 old rows and 5 new ones, views hear of 0 to 2 removed,
    // find the group empty, then hear of 0 to 4 inserted. Zero rows have no valid range, so an
    // empty list skips its step.
    if (before > 0) {
        beginRemoveRows(group, 0, before - 1);
        m_items.remove(groupType);
        endRemoveRows();
    }
    if (!items.isEmpty()) {
        beginInsertRows(group, 0, int(items.size()) - 1);
        m_items.insert(groupType, items);
        endInsertRows();
    } else {
        m_items.insert(groupType, items);
    }
}

void QOSidebarOutlineModel::setIconSize(int size)
{
    if (size == m_iconSize)
        return;
    m_iconSize = size;
    // The cache keys do not contain the size, so icons of the old size would be found again if
    // they stayed.
    m_icons.clear();
    // No rows change here. The reset makes views ask for their icons again, but it also
    // invalidates persistent indexes, so views lose their selection and expanded groups.
    beginResetModel();
    endResetModel();
}

void QOSidebarOutlineModel::setColorIcons(bool color)
{
    if (color == m_colorIcons)
        return;
    m_colorIcons = color;
    m_icons.clear();
    beginResetModel();
    endResetModel();
}

QOSidebarItemPtr QOSidebarOutlineModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == kGroupRow)
        return nullptr;
    // Undoes the plus 1 of index(). value() gives a default where an entry is missing, so a row
    // past the end of its list yields a null item.
    const int group = int(index.internalId()) - 1;
    const int type = m_groups.value(group).toMap().value(QOSidebarGroupTypeKey).toInt();
    return m_items.value(type).value(index.row());
}

int QOSidebarOutlineModel::groupTypeAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    // A group row is its own position, while an entry row's number counts within its group and the
    // position has to come from the id.
    const int group = index.internalId() == kGroupRow ? index.row() : int(index.internalId()) - 1;
    return m_groups.value(group).toMap().value(QOSidebarGroupTypeKey, -1).toInt();
}

QModelIndex QOSidebarOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_groups.size() ? createIndex(row, 0, kGroupRow) : QModelIndex();
    if (parent.internalId() != kGroupRow)
        return {};
    // The plus 1 keeps the first group's entries apart from kGroupRow. Entries of the group at
    // position 2 carry id 3, which parent() turns back into row 2.
    return row < rowCount(parent) ? createIndex(row, 0, quintptr(parent.row() + 1)) : QModelIndex();
}

QModelIndex QOSidebarOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kGroupRow)
        return {};
    return createIndex(int(child.internalId()) - 1, 0, kGroupRow);
}

int QOSidebarOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    if (parent.internalId() != kGroupRow)
        return 0;
    return int(m_items.value(groupTypeAt(parent)).size());
}

QIcon QOSidebarOutlineModel::iconFor(const QOSidebarItem &item) const
{
    if (auto *tag = dynamic_cast<const QOSidebarTagItem *>(&item)) {
        const QString key = QStringLiteral("tag:%1").arg(tag->label());
        if (auto it = m_icons.constFind(key); it != m_icons.cend())
            return *it;
        // A ring of the label's colour around a filled circle; an empty ring for a plain tag.
        QPixmap pm(m_iconSize * 2, m_iconSize * 2);
        // Twice the pixels, drawn in logical units: at icon size 18 the pixmap is 36 pixels wide,
        // but the ring is laid out on 18 units.
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = labelColor(tag->label());
        const QRectF outer(2, 2, m_iconSize - 4, m_iconSize - 4);
        p.setPen(QPen(fill.alpha() ? fill.darker(120) : QColor(Qt::gray), 1));
        p.setBrush(fill);
        // The half unit aligns the edges of the 1-wide pen to whole units. At size 18 the ellipse
        // runs from 2.5 to 15.5 and its stroke reaches from 2 to 16.
        p.drawEllipse(outer.adjusted(0.5, 0.5, -0.5, -0.5));
        p.end();
        return m_icons[key] = QIcon(pm);
    }
    auto *desc = dynamic_cast<const QOSidebarDescItem *>(&item);
    // Colour icons are keyed by the item itself, plain ones by theme name, so plain rows with the
    // same icon name share one icon. The prefixes keep the kinds of key from colliding in the one
    // cache.
    const QString key = m_colorIcons && desc && desc->desc() ? QStringLiteral("item:") + ZKImageStore::iconKey(desc->desc())
                                                             : QStringLiteral("name:") + item.iconName();
    if (auto it = m_icons.constFind(key); it != m_icons.cend())
        return *it;
    QIcon icon;
    if (m_colorIcons && desc && desc->desc())
        icon = QIcon(ZKImageStore::sharedInstance().iconImage(desc->desc(), m_iconSize));
    else
        icon = QIcon::fromTheme(item.iconName());
    if (icon.isNull() && desc && desc->desc())
        icon = QIcon(ZKImageStore::sharedInstance().iconImage(desc->desc(), m_iconSize));
    // A null icon is kept too, so a lookup that found nothing is not repeated at the next paint.
    return m_icons[key] = icon;
}

QVariant QOSidebarOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == kGroupRow) {
        if (role == Qt::DisplayRole)
            return QOSidebarSettings::groupNameForGroupIdentifier(groupTypeAt(index));
        if (role == GroupTypeRole)
            return groupTypeAt(index);
        if (role == Qt::FontRole) {
            QFont f = QGuiApplication::font();
            f.setBold(true);
            // A 10 point font becomes 8.5 points. The lower bound keeps the size above zero, as
            // setPointSizeF requires.
            f.setPointSizeF(std::max(1.0, f.pointSizeF() * 0.85));
            return f;
        }
        if (role == Qt::ForegroundRole)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    }
    const QOSidebarItemPtr item = itemAt(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (role == Qt::ToolTipRole) {
            if (auto *d = dynamic_cast<const QOSidebarDescItem *>(item.get()); d && d->desc() && !d->desc()->isComputer())
                return d->desc()->path();
            return {};
        }
        return item->name();
    case Qt::DecorationRole: return iconFor(*item);
    case Qt::ForegroundRole:
        if (item->isDimmed())
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    // A bare pointer that keeps nothing alive: it is good only while something still holds the
    // item, and setItems may drop the last list that does.
    case ItemRole: return QVariant::fromValue(static_cast<const void *>(item.get()));
    case GroupTypeRole: return groupTypeAt(index);
    case EjectableRole: return item->isEjectable();
    default: return {};
    }
}

Qt::ItemFlags QOSidebarOutlineModel::flags(const QModelIndex &index) const
{
    // The invalid index is the top level, so drops between groups or below the last row need this
    // flag.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    if (index.internalId() == kGroupRow)
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    const QOSidebarItemPtr item = itemAt(index);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (item && item->isSelectable())
        f |= Qt::ItemIsSelectable;
    return f;
}
