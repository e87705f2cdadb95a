/*
 * Edits two command lists, one per menu, with the pop-up deciding which of them the left table
 * shows and changes. The tables turn mouse and key events into calls on this delegate, which
 * checks them against its own arrays. An edit takes a copy of the list, changes it, passes it to
 * syncWithNewArray to update the member and the manager together, and then calls reloadTables. The
 * tables hold names alone, so a row number has meaning only as an index into the matching array,
 * and the two must not drift apart.
 */
#include "ZKContextMenuPrefsView.h"

#include "ZKContextualMenuItemMgr.h"
#include "ZKPoofAnimation.h"
#include "ZKPropertyList.h"

#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <algorithm>

namespace {
const QString kSeparatorID = QStringLiteral("separator");

// An entry that is no map, or has no identifier, gives an empty string.
QString identifierOf(const QVariant &item)
{
    return item.toMap().value(ZKContextualMenuItemMgr::kIDKey).toString();
}

// The one text element of a property-list array in `data` under `type`; empty when the data is no
// such list.
QString onlyElement(const QMimeData *data, const QString &type)
{
    if (!data || !data->hasFormat(type))
        return {};
    const QVariant list = ZKPropertyList::fromData(data->data(type));
    // The size is checked along with the type, so an array of two identifiers is refused as a
    // whole instead of being cut to its first.
    if (list.typeId() != QMetaType::QVariantList || list.toList().size() != 1)
        return {};
    const QVariant element = list.toList().first();
    return element.typeId() == QMetaType::QString ? element.toString() : QString();
}

// A row index written as a decimal string; -1 for anything else.
int indexFrom(const QString &text)
{
    bool ok = false;
    const int index = text.toInt(&ok);
    // Writing the number back and comparing refuses other spellings that toInt accepts, such as
    // "+3" or "03".
    return ok && index >= 0 && QString::number(index) == text ? index : -1;
}
} // namespace

ZKContextMenuPrefsView::ZKContextMenuPrefsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contextualMenuView"));
    ZKContextualMenuItemMgr &mgr = ZKContextualMenuItemMgr::sharedInstance();
    // These copies are what the tables show and what drops are checked against; they are filled
    // before the first reloadTables.
    m_actionMenuItemArray = ZKContextualMenuItemMgr::namedItems(mgr.actionMenuItemIDs());
    m_contextualMenuItemArray = ZKContextualMenuItemMgr::namedItems(mgr.contextualMenuItemIDs());
    m_availableMenuItemArray = mgr.availableItemIDs();

    auto *layout = new QGridLayout(this);
    m_menuPopup = new QComboBox(this);
    m_menuPopup->setObjectName(QStringLiteral("menuPopup"));
    m_menuPopup->addItem(tr("Contextual Menu"), int(ContextualMenu));
    m_menuPopup->addItem(tr("Action Menu"), int(ActionMenu));
    connect(m_menuPopup, &QComboBox::activated, this, [this] { reloadTables(); });
    layout->addWidget(m_menuPopup, 0, 0);
    layout->addWidget(new QLabel(tr("Drag commands into the menu:"), this), 0, 1);

    m_menuTable = new ZKContextMenuTable(this, true, this);
    m_menuTable->setObjectName(QStringLiteral("menuTable"));
    m_menuTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_commandsTable = new ZKContextMenuTable(this, false, this);
    m_commandsTable->setObjectName(QStringLiteral("commandsTable"));
    // Rows here can be dragged without being selected, since the table remembers the pressed row
    // itself.
    m_commandsTable->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_menuTable, 1, 0);
    layout->addWidget(m_commandsTable, 1, 1);

    m_restore = new QPushButton(tr("Restore Default"), this);
    m_restore->setObjectName(QStringLiteral("restoreDefaultButton"));
    connect(m_restore, &QPushButton::clicked, this, [this] {
        setListToDefault();
        reloadTables();
    });
    layout->addWidget(m_restore, 2, 0, Qt::AlignLeft);

    reloadTables();
    setFixedSize(520, 420);
}

bool ZKContextMenuPrefsView::editsActionMenu() const
{
    return m_menuPopup->currentData().toInt() == ActionMenu;
}

QVariantList ZKContextMenuPrefsView::arrayForTable(const ZKContextMenuTable *table) const
{
    if (table == m_menuTable)
        return editsActionMenu() ? m_actionMenuItemArray : m_contextualMenuItemArray;
    return m_availableMenuItemArray;
}

// Looks in the list of the menu now chosen, so a command used in the action menu can still be
// added to the contextual menu.
bool ZKContextMenuPrefsView::isInEditedList(const QString &identifier) const
{
    const QVariantList list = arrayForTable(m_menuTable);
    return std::any_of(list.cbegin(), list.cend(), [&](const QVariant &item) { return identifierOf(item) == identifier; });
}

void ZKContextMenuPrefsView::reloadTables()
{
    // Clearing the table loses the current row, so its number is kept and set again if the new
    // list still reaches that far. NoUpdate moves the current row without selecting it, which
    // keeps a later Delete from removing a row the user didn't select.
    const int current = m_menuTable->currentRow();
    m_menuTable->clear();
    for (const QVariant &item : arrayForTable(m_menuTable))
        m_menuTable->addItem(item.toMap().value(ZKContextualMenuItemMgr::kNameKey).toString());
    if (current >= 0 && current < m_menuTable->count())
        m_menuTable->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    m_commandsTable->clear();
    for (const QVariant &item : m_availableMenuItemArray) {
        auto *row = new QListWidgetItem(item.toMap().value(ZKContextualMenuItemMgr::kNameKey).toString(), m_commandsTable);
        // A command the menu has already shows disabled (the separator never).
        const QString id = identifierOf(item);
        if (id != kSeparatorID && isInEditedList(id))
            row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
    }
}

// Doesn't redraw: callers follow it with reloadTables, which also brings the disabled rows of the
// command table up to date.
void ZKContextMenuPrefsView::syncWithNewArray(const QVariantList &array)
{
    ZKContextualMenuItemMgr &mgr = ZKContextualMenuItemMgr::sharedInstance();
    if (editsActionMenu()) {
        m_actionMenuItemArray = array;
        mgr.setActionMenuItemIDs(array);
    } else {
        m_contextualMenuItemArray = array;
        mgr.setContextualMenuItemIDs(array);
    }
}

void ZKContextMenuPrefsView::setListToDefault()
{
    syncWithNewArray(ZKContextualMenuItemMgr::namedItems(editsActionMenu() ? ZKContextualMenuItemMgr::factoryActionMenuItemIDs()
                                                                           : ZKContextualMenuItemMgr::factoryContextualMenuItemIDs()));
}

// The caller takes over the returned object. Both the identifier and the row are written so that a
// drop can check one against the other.
QMimeData *ZKContextMenuPrefsView::tableView_writeRow(ZKContextMenuTable *table, int row)
{
    const QVariantList list = arrayForTable(table);
    if (row < 0 || row >= list.size())
        return nullptr;
    const QString id = identifierOf(list.at(row));
    // The disabled look alone doesn't stop a drag, because the table starts drags from the pressed
    // row whatever its flags, so a command already in the menu is refused here as well.
    if (table == m_commandsTable && id != kSeparatorID && isInEditedList(id))
        return nullptr;
    auto *data = new QMimeData;
    data->setData(kCommandsType, ZKPropertyList::toData(QVariantList{id}));
    data->setData(kIndexesType, ZKPropertyList::toData(QVariantList{QString::number(row)}));
    return data;
}

// Runs repeatedly while the pointer moves, so it looks just for the type; the contents are read in
// tableView_acceptDrop.
bool ZKContextMenuPrefsView::tableView_validateDrop(ZKContextMenuTable *table, const QMimeData *data)
{
    return table == m_menuTable && data && data->hasFormat(kCommandsType);
}

bool ZKContextMenuPrefsView::tableView_acceptDrop(ZKContextMenuTable *table, const QMimeData *data, int row, bool fromSelf)
{
    if (table != m_menuTable)
        return false;
    const QString id = onlyElement(data, kCommandsType);
    const QString indexText = onlyElement(data, kIndexesType);
    if (id.isEmpty() || indexText.isEmpty())
        return false;
    QVariantList list = arrayForTable(table);
    // A row equal to the size is valid and means the end of the list.
    if (row < 0 || row > list.size())
        return false;
    int destination = row;
    if (fromSelf) {
        // A move: the index must hold that command.
        const int from = indexFrom(indexText);
        if (from < 0 || from >= list.size() || identifierOf(list.at(from)) != id)
            return false;
        list.removeAt(from);
        // The gap was counted with the dragged row still in place, and removing a row above it
        // shifts the gap up by one. In A B C D, moving A (0) to gap 3 inserts at 2 and gives B C A
        // D; moving D (3) to gap 1 inserts at 1 and gives A D B C.
        if (from < row)
            destination = row - 1;
    } else {
        // A copy: a command of the list of all, and only once unless it is the separator.
        const bool available = std::any_of(m_availableMenuItemArray.cbegin(), m_availableMenuItemArray.cend(),
                                           [&](const QVariant &item) { return identifierOf(item) == id; });
        if (!available || (id != kSeparatorID && isInEditedList(id)))
            return false;
    }
    // Both a move and a copy insert an entry made anew from the identifier, so nothing but the
    // identifier is taken over from the drag.
    list.insert(destination, ZKContextualMenuItemMgr::dictionaryForID(id));
    // A drop that leaves the list as it was did nothing.
    if (list == arrayForTable(table))
        return false;
    syncWithNewArray(list);
    reloadTables();
    return true;
}

void ZKContextMenuPrefsView::tableView_keyDown(ZKContextMenuTable *table)
{
    if (table != m_menuTable)
        return;
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        return;
    // Removing from the bottom up keeps the remaining numbers valid: with rows 1 and 3 selected,
    // taking out 1 first would move the old row 3 to 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    QVariantList list = arrayForTable(table);
    for (int row : rows)
        if (row < list.size())
            list.removeAt(row);
    syncWithNewArray(list);
    reloadTables();
    table->clearSelection();
}

// The table check matters because arrayForTable answers for the command table too, and syncing
// that array would overwrite the edited menu with the list of all commands.
void ZKContextMenuPrefsView::tableView_removeIndex(ZKContextMenuTable *table, int index)
{
    QVariantList list = arrayForTable(table);
    if (table != m_menuTable || index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    syncWithNewArray(list);
    reloadTables();
}

// A taken drop reports another action than IgnoreAction and ends here, since tableView_acceptDrop
// has already changed the list. A button still held means that the drag was broken off, for
// instance with Escape, and not let go, so the row stays.
void ZKContextMenuPrefsView::tableView_draggingEnded(ZKContextMenuTable *table, const QMimeData *data, Qt::DropAction action,
                                                     bool outsideWindow)
{
    // Only a row of the edited list let go where nothing took it, outside the window, goes.
    if (table != m_menuTable || action != Qt::IgnoreAction || !outsideWindow || QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    const int index = indexFrom(onlyElement(data, kIndexesType));
    const QVariantList list = arrayForTable(table);
    // The row must still hold the dragged command, as the list may have changed while the drag was
    // running.
    if (index < 0 || index >= list.size() || identifierOf(list.at(index)) != onlyElement(data, kCommandsType))
        return;
    tableView_removeIndex(table, index);
    ZKPoofAnimation::showAtPoint(QCursor::pos());
}
