#pragma once
// A search field: a line edit with a menu button at its left (the field's menu: recent searches
// and whatever the owner adds) and a clear button. Searches the user confirms (Return) are kept
// as recents in the user defaults under the field's autosave name, newest first; the menu lists
// them, and "Clear Recents" forgets them. Main thread.

#include <QLineEdit>
#include <functional>

class QMenu;
class QToolButton;

class ZKSearchField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaximumRecents = 10;

    explicit ZKSearchField(QWidget *parent = nullptr);

    void setRecentsAutosaveName(const QString &name) { m_autosaveName = name; }
    QStringList recentSearches() const;
    void addRecentSearch(const QString &text);
    void clearRecents();

    // Called to fill the menu each time it opens, after the recents part.
    void setMenuBuilder(std::function<void(QMenu *menu)> builder) { m_menuBuilder = std::move(builder); }
    QMenu *searchMenu() const { return m_menu; }
    // Fills the menu as it would be shown (also run when it opens).
    void rebuildMenu();

Q_SIGNALS:
    // A recent search was chosen; the field shows it already.
    void recentChosen(const QString &text);

private:
    QString m_autosaveName;
    QMenu *m_menu = nullptr;
    QAction *m_menuAction = nullptr;
    std::function<void(QMenu *)> m_menuBuilder;
};
