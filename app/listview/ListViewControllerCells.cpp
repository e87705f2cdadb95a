// The list's answers about its cells and rows: which cell draws each column and the heading of a
// group, how each is prepared, how tall a row is, the tool tip of a shortened name, the values a
// rating click or a tags editor write, and the sort a header click asks for.

#include "ListViewController.h"

#include "ListView.h"
#include "ZKFileOutlineModel.h"
#include "ZKFileServer.h"
#include "ZKListViewOptionsModel.h"
#include "ZKLog.h"

#include <QHeaderView>

namespace {
// A row lower than this is logged (and drawn as it is).
constexpr double kMinimumLoggedRowHeight = 0.1;
} // namespace

// ---- Cells ----

ZKCell *ListViewController::dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index)
{
    // A row drawn across: only a group's heading is.
    return m_cells.dataCell(view, column, column < 0 ? m_model->itemForIndex(index) : nullptr);
}

// Runs for each cell about to be drawn: the shared look from ListAppearance is completed with the
// column's own alignment, then ZKListCellSet puts the row's item and that look into the cell.
void ListViewController::willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index)
{
    // Taken by value, so the alignment set below holds for this cell only and does not carry over
    // to the next column.
    ZKListCellSet::Look look = m_appearance.displayLook();
    // A negative column is a row drawn across, such as a group's heading. It has no column spec,
    // so it keeps the alignment that came with the look.
    if (column >= 0) {
        const ZKColumnSpec *spec = m_columns.columnSpecWithID(view->columnIdentifier(column));
        look.alignment = spec ? spec->alignment : ZKTextAlignmentLeft;
    }
    ZKListCellSet::prepareRow(view, cell, column, index, m_model->itemForIndex(index), m_appearance.cellLook(), look);
}

// Starts from the view's row height and scales it for a group's heading. An index without an item
// gets the plain height.
int ListViewController::heightOfRowByItem(ZKFileOutlineView *view, const QModelIndex &index)
{
    const ZKFileServerItemPtr item = m_model->itemForIndex(index);
    double height = view->rowHeight();
    if (item && item->isGroupHeader())
        height *= ListAppearance::kGroupRowHeightFactor;
    if (height < kMinimumLoggedRowHeight) {
        ZKLog("ListViewController", "listView:heightOfRowByItem:",
              QStringLiteral("Row height < 1.0\nanItem = %1\n[anItem item] = %2\naListView = %3\n[aListView rowHeight] = %4\n"
                             "rowNum = %5\n\n")
                  .arg(QString::number(quintptr(index.internalPointer()), 16),
                       item && item->desc() ? item->desc()->path() : QStringLiteral("(null)"),
                       view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className()) : view->objectName())
                  .arg(double(view->rowHeight()), 0, 'f', 6)
                  .arg(view->rowForIndex(index)));
    }
    // Rounded only after the group factor is applied, so a fractional product goes to the nearest
    // whole pixel instead of being cut off.
    return qRound(height);
}

QString ListViewController::toolTipForCell(ZKFileOutlineView *view, int, const QModelIndex &index, const QPointF &)
{
    return ZKListCellSet::nameToolTip(view, index, m_model->itemForIndex(index));
}

// ---- Editing ----

bool ListViewController::shouldEditTableColumn(ZKFileOutlineView *view, int column, const QModelIndex &index)
{
    // The cell editor must know which item the tags belong to before the editing starts, so it is
    // told here, ahead of the answer. Other columns need no such preparation.
    if (view->columnIdentifier(column) == QLatin1String("tags"))
        m_cellEditor.beginEditingTags(m_model->itemForIndex(index));
    return true;
}

void ListViewController::setObjectValue(ZKFileOutlineView *view, const QVariant &value, int column, const QModelIndex &index)
{
    const ZKFileServerItemPtr item = m_model->itemForIndex(index);
    const QString identifier = view->columnIdentifier(column);
    // Tags left as they were need no writing.
    if (item && identifier == QLatin1String("tags") && item->valueForAttributeID(ZKAttributeTags).toStringList() == value.toStringList())
        return;
    // String lists compare in order, so the same tags in a different order count as a change and
    // are written.
    m_cellEditor.setObjectValue(item, identifier, value);
}

// ---- Sorting by the header ----

void ListViewController::syncUISortSettings(const ZKSortDescriptors &descriptors)
{
    // The listing's descriptors put the arrangement first; the outline's put the sort first.
    setSyncingSortSettings(true);
    // The result holds at least the sort descriptor, which is why first() is used below without a
    // check for an empty list.
    const ZKSortDescriptors outline = outlineDescriptorsForServer(descriptors);
    m_outlineSortDescriptors = outline;
    const int column = m_model->columnForIdentifier(outline.first().key());
    {
        // Setting the indicator makes the header emit a signal. It is blocked because this change
        // comes from the listing and is not a click.
        QSignalBlocker block(m_view->header());
        if (column < 0)
            m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
        else
            m_view->header()->setSortIndicator(column, outline.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    setSyncingSortSettings(false);
}

void ListViewController::headerClicked(int logicalIndex)
{
    headerClickedOnColumn(m_model->headerData(logicalIndex, Qt::Horizontal, ZKOutlineColumnIdentifierRole).toString());
}

// Turns a click into a new descriptor order, stores it, moves the header's arrow to match and then
// has the listing sorted. An empty identifier, as for a section without one, changes nothing.
void ListViewController::headerClickedOnColumn(const QString &identifier)
{
    if (identifier.isEmpty())
        return;
    // Copied before the member is overwritten: sortDescriptorsDidChange needs the earlier order to
    // find the arrangement that must be kept.
    const ZKSortDescriptors old = m_outlineSortDescriptors;
    const ZKSortDescriptors current = outlineDescriptorsAfterClick(old, identifier);
    m_outlineSortDescriptors = current;
    {
        QSignalBlocker block(m_view->header());
        m_view->header()->setSortIndicator(m_model->columnForIdentifier(identifier),
                                           current.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    sortDescriptorsDidChange(old);
}

void ListViewController::sortDescriptorsDidChange(const ZKSortDescriptors &old)
{
    // While syncUISortSettings applies the listing's own sort, nothing is sent back, otherwise the
    // listing would be asked to sort by what it has just reported.
    if (syncingSortSettings())
        return;
    updateToSortDescriptors(serverDescriptorsAfterHeaderChange(old, m_outlineSortDescriptors), false);
}

// Rebuilds the descriptors from the listing's sort and arrange orders instead of reordering the
// given ones. Arranged by kind and sorted by size, the listing's kind, size becomes size, kind.
ZKSortDescriptors ListViewController::outlineDescriptorsForServer(const ZKSortDescriptors &descriptors)
{
    const int arrangeOrder = ZKFileServer::arrangeOrderForSortDescriptors(descriptors);
    const int sortOrder = ZKFileServer::sortOrderForSortDescriptors(descriptors);
    ZKSortDescriptors outline{ZKFileServer::sortDescriptorForAttributeID(ZKFileServer::attributeIDForSortOrder(sortOrder),
                                                                         ZKSortDescriptor::sortAscending(descriptors))};
    // An arrange order of 0 means no arrangement, and the outline then has the sort alone.
    if (arrangeOrder != 0)
        outline.append(ZKFileServer::sortDescriptorForAttributeID(ZKFileServer::attributeIDForArrangeOrder(arrangeOrder),
                                                                  ZKSortDescriptor::arrangeAscending(descriptors)));
    return outline;
}

ZKSortDescriptors ListViewController::outlineDescriptorsAfterClick(const ZKSortDescriptors &outline,
                                                                   const QString &identifier)
{
    const ZKSortDescriptor prototype = ZKFileServer::sortDescriptorForAttributeID(identifier, true);
    ZKSortDescriptors current = outline;
    // With size ascending, then kind, a click on size gives size descending, then kind. A click on
    // name gives name ascending, size, kind.
    if (!current.isEmpty() && current.first().attributeID == prototype.attributeID) {
        current.first().ascending = !current.first().ascending;
    } else {
        // Any earlier entry for the clicked attribute goes first, so that it is not listed twice
        // once the new one is put in front.
        current.removeIf([&](const ZKSortDescriptor &d) { return d.attributeID == prototype.attributeID; });
        current.prepend(prototype);
    }
    return current;
}

ZKSortDescriptors ListViewController::serverDescriptorsAfterHeaderChange(const ZKSortDescriptors &old,
                                                                         const ZKSortDescriptors &outline)
{
    // Only the sort changes: the arrangement that follows it stays.
    ZKSortDescriptors list = old.isEmpty() ? outline : old;
    // Only the first descriptor is taken from the outline, so columns clicked earlier do not pile
    // up. From old size, kind and outline name, size, kind, the list becomes name, kind.
    if (!old.isEmpty() && !outline.isEmpty())
        list.first() = outline.first();
    // The listing wants the arrangement first, so name, kind is handed over as kind, name. A lone
    // sort is unaffected.
    std::reverse(list.begin(), list.end());
    return list;
}
