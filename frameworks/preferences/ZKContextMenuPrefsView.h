#pragma once
// The Contextual Menu sub-pane: choose the commands and their order of the contextual menu or of
// the action menu (the pop-up), from the list of every command. Dragging a command from that list
// into the edited list puts a copy in the gap where it is dropped (a command is there once, the
// separator as often as wanted); dragging inside the edited list moves the row; Delete or
// Backspace removes the selected rows; a row dragged out of the window and let go there goes
// away (with a poof). Restore Default puts back the factory list of the menu chosen. Every change
// is kept through ZKContextualMenuItemMgr at once, and the next menu shows it.
//
// A drag carries binary property lists under two MIME types: kCommandsType, an array with the
// row's identifier, and kIndexesType, an array with the row's index as a decimal string. A drop
// whose data is no such list, names a command the list cannot take or an index that does not hold
// that command changes nothing and is refused, as is a drop that leaves the list as it was.

#include "ZKContextMenuTable.h"

#include <QVariantList>
#include <QWidget>

class QComboBox;
class QPushButton;

class ZKContextMenuPrefsView : public QWidget, public ZKContextMenuTableDelegate {
    Q_OBJECT
public:
    static inline const QString kCommandsType = QStringLiteral("application/x-ombrix-menu-commands");
    static inline const QString kIndexesType = QStringLiteral("application/x-ombrix-menu-command-indexes");
    enum Menu { ContextualMenu = 0, ActionMenu = 1 };

    explicit ZKContextMenuPrefsView(QWidget *parent = nullptr);

    QComboBox *menuPopup() const { return m_menuPopup; }
    ZKContextMenuTable *menuTable() const { return m_menuTable; }
    ZKContextMenuTable *commandsTable() const { return m_commandsTable; }
    QPushButton *restoreDefaultButton() const { return m_restore; }

    // The list a table shows: the edited menu's for menuTable, every command for commandsTable.
    QVariantList arrayForTable(const ZKContextMenuTable *table) const;
    // The chosen menu's list becomes `array`, here and in the defaults.
    void syncWithNewArray(const QVariantList &array);
    void setListToDefault();
    void tableView_removeIndex(ZKContextMenuTable *table, int index);

    QMimeData *tableView_writeRow(ZKContextMenuTable *table, int row) override;
    bool tableView_acceptDrop(ZKContextMenuTable *table, const QMimeData *data, int row, bool fromSelf) override;
    bool tableView_validateDrop(ZKContextMenuTable *table, const QMimeData *data) override;
    void tableView_keyDown(ZKContextMenuTable *table) override;
    void tableView_draggingEnded(ZKContextMenuTable *table, const QMimeData *data, Qt::DropAction action, bool outsideWindow) override;

private:
    bool editsActionMenu() const;
    void reloadTables();
    bool isInEditedList(const QString &identifier) const;

    QComboBox *m_menuPopup = nullptr;
    ZKContextMenuTable *m_menuTable = nullptr;
    ZKContextMenuTable *m_commandsTable = nullptr;
    QPushButton *m_restore = nullptr;
    QVariantList m_actionMenuItemArray;
    QVariantList m_contextualMenuItemArray;
    QVariantList m_availableMenuItemArray;
};
