#pragma once
// The state of the go-to-folder panel: the folder whose subfolders are shown, its list (from a
// ZKFolderListCache), what the person typed after the last "/" (the filter), the rows shown, the
// selected row, and whether the keyboard-shortcut area is shown.
//
// Typed text is cleaned (cleanedFilter) before it becomes the filter: "~/" starts at home,
// "~user/" at that user's home, a leading "/" at the root, and each complete component before a
// "/" that names an existing item moves the model there. The rows shown are those whose name
// contains the filter (ignoring letter case and diacritics): first those that begin with it, then
// the others, each group in natural name order. Main thread only.

#include "ZKFolderListCache.h"

#include <QObject>
#include <optional>
#include <vector>

class ZKGotoFolderUIModel : public QObject {
    Q_OBJECT
public:
    explicit ZKGotoFolderUIModel(QObject *parent = nullptr);
    ~ZKGotoFolderUIModel() override;

    ZKFileDescPtr directory() const { return m_directory; }
    void setDirectory(const ZKFileDescPtr &directory);

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    // What typed text leaves as the filter; may move the model to another folder on the way.
    QString cleanedFilter(const QString &text);
    // The typed text handed over: cleaned, then set as the filter.
    void setTypedText(const QString &text) { setFilter(cleanedFilter(text)); }

    // The subfolders, in listing order; nullopt while not yet listed.
    const std::optional<ZKGotoFolderList> &list() const { return m_list; }
    void setList(const std::optional<ZKGotoFolderList> &list);
    const ZKGotoFolderList &filteredList() const { return m_filteredList; }

    // -1: none.
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    // The selected row's folder; null when none is selected or the index is past the end.
    ZKFileDescPtr selectedDirectory() const;

    // The folder itself first, its ancestors outward, the computer last.
    ZKFileDescList pathComponents();

    bool shortCutsVisible() const { return m_shortCutsVisible; }
    void setShortCutsVisible(bool visible);
    // The keyboard-shortcut lines: (key, what it does).
    static QList<QPair<QString, QString>> shortCuts();

    ZKFolderListCache *folderListCache();

    // Another user's home for "~name" (through the password database); empty when unknown.
    static QString homeOfUser(const QString &userName);

Q_SIGNALS:
    void directoryChanged();
    void filterChanged();
    void filteredListChanged();
    void selectedDirectoryChanged();
    void shortCutsVisibleChanged();

private:
    // The positions of the rows in name order (by the ranks the listing gave them).
    static std::vector<qsizetype> inNameOrder(const ZKGotoFolderList &rows);
    // Made once per list, before any typing, so that a keystroke only searches.
    void prepareSearch();
    void updateFilteredList();
    void listArrived(const ZKGotoFolderList &list, const ZKFileDescPtr &directory);

    ZKFileDescPtr m_directory;
    std::optional<ZKGotoFolderList> m_list;
    std::optional<ZKFileDescList> m_pathComponents;
    QString m_filter;
    ZKGotoFolderList m_filteredList;
    // The list prepared for filtering: the rows in name order, and their folded names one after
    // another in one string, each followed by a separator (row i's name starts at starts[i]; the
    // last entry is the string's length). One search runs through the string at each keystroke.
    struct Search {
        ZKGotoFolderList byName;
        QString folded;
        std::vector<qsizetype> starts;
    };
    std::optional<Search> m_search;
    // The rows (by their place in name order) m_filteredList holds when it was made by filtering,
    // in its order (none otherwise).
    std::optional<std::vector<qsizetype>> m_shown;
    ZKFolderListCache *m_cache = nullptr;
    int m_selectedIndex = -1;
    bool m_shortCutsVisible = false;
};
