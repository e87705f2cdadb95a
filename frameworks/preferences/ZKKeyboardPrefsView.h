#pragma once
// The Keyboard sub-pane: an outline of the main menu with each command's shortcut; selecting a
// command and pressing a key combination gives it that shortcut (kept by ZKMenuKeyManager), and
// the restore button puts back the factory shortcut of the selected command, or of all of them
// (no selection, or Alt held). Two pop-ups say what Return and Enter do in a browser
// ("kReturnKeyStartsRename", "kEnterKeyStartsRename": open the selection, or rename it), two more
// the global keys of reveal and the application launcher (ZKFKeyPrefModel), each with its switch
// ("revealFKeyEnabled", "applicationLauncherFKeyEnabled"), and three switches make Ombrix the
// desktop's handler of ftp and afp addresses and of folders (ZKSchemeHandlers; each shows what the
// desktop answers, and a change that fails is told in an alert).
//
// Capturing, while the pane shows in the active window and a row is selected:
// - the arrows, Home, End, Page Up and Page Down without modifiers move in the outline;
// - Ctrl (the Command key) alone with M, Q or W is left to the application;
// - every other combination is taken: with Ctrl, Meta or a function key it becomes the shortcut
//   (a combination another command has, a reserved command or a row without a command beep),
//   Backspace alone as well; Escape alone clears the shortcut; other keys change nothing.
// The key is what the keyboard layout types for the key, with Shift when it types the same
// character (Ctrl+Shift+1 on a US layout is Ctrl+!). Shortcuts show as Qt writes them.

#include "ZKFKeyPrefModel.h"
#include "ZKMenuKeyEntry.h"
#include "ZKPreferencesController.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ZKKeyboardLayout;

inline const QString kZKReturnKeyStartsRename = QStringLiteral("kReturnKeyStartsRename");
inline const QString kZKEnterKeyStartsRename = QStringLiteral("kEnterKeyStartsRename");

class ZKKeyboardPrefsView : public QWidget, public ZKPrefsKeyFilterClient {
    Q_OBJECT
public:
    explicit ZKKeyboardPrefsView(QWidget *parent = nullptr);
    // The layout that turns key codes into characters (tests give a fixed one); not owned.
    void setKeyboardLayout(const ZKKeyboardLayout *layout) { m_layout = layout; }

    bool keyFilter_intercepts(QKeyEvent *event) override { return intercept(event); }
    bool keyFilter_handleKeyEvent(QKeyEvent *event) override;

    bool intercept(QKeyEvent *event) const;
    // The key string and modifiers of a key press (ZKMenuKeyEntry's forms).
    QString keyForEvent(QKeyEvent *event, quint64 *modifiers) const;
    static QString menuKeysString(const ZKMenuKeyEntry &entry);
    void setKey(const QString &key, quint64 modifiers, ZKMenuKeyEntry &entry);
    // withAll: every command (as with Alt held or nothing selected).
    void restoreDefault(bool withAll);

    QTreeWidget *outlineView() const { return m_outline; }
    QPushButton *restoreDefaultButton() const { return m_restore; }
    QComboBox *returnKeyPopUp() const { return m_returnKey; }
    QComboBox *enterKeyPopUp() const { return m_enterKey; }
    QComboBox *revealKeyPopUp() const { return m_revealKey; }
    QComboBox *launcherKeyPopUp() const { return m_launcherKey; }
    ZKFKeyPrefModel *fKeyModel() const { return m_fKeyModel.get(); }
    // The switch of "ftp", "afp" or "file".
    QCheckBox *schemeSwitch(const QString &scheme) const { return m_schemeSwitches.value(scheme); }
    // The row of a menu item, or null.
    QTreeWidgetItem *rowOfMenuItem(const QAction *item) const;
    // Builds the outline again from the menus.
    void reload();

private:
    void addRows(QTreeWidgetItem *parent, const QList<QAction *> &items);
    void reloadRow(QTreeWidgetItem *row);
    QAction *selectedMenuItem() const;
    void store(ZKMenuKeyEntry &entry);
    void updateRestoreTitle();

    QTreeWidget *m_outline = nullptr;
    QPushButton *m_restore = nullptr;
    QComboBox *m_returnKey = nullptr;
    QComboBox *m_enterKey = nullptr;
    QComboBox *m_revealKey = nullptr;
    QComboBox *m_launcherKey = nullptr;
    std::unique_ptr<ZKFKeyPrefModel> m_fKeyModel = ZKFKeyPrefModel::model();
    QHash<QString, QCheckBox *> m_schemeSwitches;
    QHash<QTreeWidgetItem *, QPointer<QAction>> m_items;
    const ZKKeyboardLayout *m_layout = nullptr;
};
