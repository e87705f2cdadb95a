#pragma once
// The Browser pane: how smart sorting groups kinds of items (ZKSmartSortTableModel), the folder a
// new window or tab opens on ("kZKDefaultTabPath"), the style of new windows, tabs and panes,
// spring-loaded folders, what a Ctrl-click or middle click on a folder opens, and icon previews on
// network volumes.
//
// The starting-folder pop-up offers Home, Documents and the computer, the stored folder when it is
// none of them (titled with a "~" path), and "Choose…" (tag 747), which asks for a folder. A stored
// folder that is gone or is a file selects Home, as new windows do then.

#include <QWidget>
#include <functional>

class QComboBox;
class QTableView;
class ZKSmartSortTableModel;

inline const QString kZKPrefsDefaultTabPath = QStringLiteral("kZKDefaultTabPath");

class ZKBrowserPrefsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChooseTag = 747;

    explicit ZKBrowserPrefsView(QWidget *parent = nullptr);
    ~ZKBrowserPrefsView() override;

    // What "Choose…" asks: the chosen folder, or "" when the person cancelled. The standard one is a
    // folder dialog; tests put their own.
    using Chooser = std::function<QString(QWidget *window, const QString &startFolder)>;
    static void setChooser(Chooser chooser);

    QTableView *smartSortTable() const { return m_smartSortTable; }
    ZKSmartSortTableModel *smartSortModel() const { return m_smartSortModel; }
    QComboBox *startingDirectoryPopUp() const { return m_startingDirectory; }
    // The "kZKDefaultTabPath" folder; the home folder when the key is absent or names no folder.
    static QString defaultPath();
    static void setDefaultPath(const QString &path);
    void buildStartingDirectoryPopUp();

private:
    void startingDirectoryPopUpAction(int row);

    QTableView *m_smartSortTable = nullptr;
    ZKSmartSortTableModel *m_smartSortModel = nullptr;
    QComboBox *m_startingDirectory = nullptr;
};
