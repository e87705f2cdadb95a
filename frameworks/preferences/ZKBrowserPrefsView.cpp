/*
 * Builds the browser settings from bound controls and handles the starting-folder pop-up by hand,
 * since its rows depend on the stored folder and on what exists on disk. A choice in the pop-up
 * goes through startingDirectoryPopUpAction to setDefaultPath, and the observer on the key then
 * rebuilds the list, so the code that stores a folder need not update the pop-up. The folder
 * chooser is one setting shared by all instances. The smart sorting table works on its own model,
 * which this pane owns.
 */
#include "ZKBrowserPrefsView.h"

#include "ZKPrefsBinding.h"
#include "ZKSmartSortTableModel.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// A static inside the function is constructed at the first call, so it can be used at any time,
// even before a pane exists. It starts empty, which selects the standard dialog.
ZKBrowserPrefsView::Chooser &folderChooser()
{
    static ZKBrowserPrefsView::Chooser c;
    return c;
}

bool isFolder(const QString &path)
{
    // isDir follows symbolic links, so a link to a folder counts as a folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString tildePath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test so that only whole path components match: with home /home/ann,
    // /home/ann/Music becomes ~/Music, but /home/anna stays as it is.
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}
} // namespace

void ZKBrowserPrefsView::setChooser(Chooser c)
{
    // Replaces the chooser for every pane until the next call; an empty function brings the folder
    // dialog back.
    folderChooser() = std::move(c);
}

ZKBrowserPrefsView::ZKBrowserPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("browserView"));
    auto *layout = new QVBoxLayout(this);

    auto *form = new QFormLayout;
    m_startingDirectory = new QComboBox(this);
    m_startingDirectory->setObjectName(kZKPrefsDefaultTabPath);
    form->addRow(tr("New windows open:"), m_startingDirectory);
    form->addRow(tr("New windows show:"), ZKPrefsBinding::popUp(this, QStringLiteral("kZKNewWindowsViewType"),
                                                               {{tr("List"), qint64(1)}, {tr("Icons"), qint64(2)},
                                                                {tr("Columns"), qint64(4)}}));
    form->addRow(tr("Ctrl-click on a folder opens:"),
                 ZKPrefsBinding::popUp(this, QStringLiteral("kCommandClickOpenBehavior"),
                                       {{tr("A new window"), qint64(0)}, {tr("A new tab"), qint64(1)}}));
    layout->addLayout(form);

    auto *sorting = new QGroupBox(tr("Smart sorting groups"), this);
    auto *sortingLayout = new QVBoxLayout(sorting);
    m_smartSortModel = new ZKSmartSortTableModel(this);
    m_smartSortTable = new QTableView(sorting);
    m_smartSortTable->setObjectName(kZKSmartSortOrderArray);
    m_smartSortTable->setModel(m_smartSortModel);
    m_smartSortTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_smartSortTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_smartSortTable->setDragDropMode(QAbstractItemView::DragDrop);
    // After a drag that ends as a move, the view removes the dragged rows itself. With copy as the
    // default action it leaves the rows to the model.
    m_smartSortTable->setDefaultDropAction(Qt::CopyAction);
    // Drops go between rows instead of replacing the contents of the row under the pointer.
    m_smartSortTable->setDragDropOverwriteMode(false);
    m_smartSortTable->setDropIndicatorShown(true);
    m_smartSortTable->verticalHeader()->hide();
    m_smartSortTable->horizontalHeader()->setStretchLastSection(true);
    // Room for the header and four rows of default height, plus 4 pixels.
    m_smartSortTable->setFixedHeight(m_smartSortTable->horizontalHeader()->sizeHint().height()
                                     + 4 * m_smartSortTable->verticalHeader()->defaultSectionSize() + 4);
    sortingLayout->addWidget(m_smartSortTable);
    layout->addWidget(sorting);

    auto *panes = new QGroupBox(tr("Windows and tabs"), this);
    auto *panesLayout = new QVBoxLayout(panes);
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("hideTabBarForSingleTab"),
                                                    tr("Hide the tab bar while a pane has one tab")));
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("QOPreserveCollapsedPane"),
                                                    tr("A hidden pane comes back as it was")));
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("kShowDualPaneCommandNotifications"),
                                                    tr("Say what commands between the two panes did")));
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("doubleClickWhenClickingIcon"),
                                                    tr("A click on an item's icon in a list opens it")));
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("showIconPreviewsOnNetworkVolumes"),
                                                    tr("Show icon previews on network volumes")));
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("kArrowKeysLoopAround"),
                                                    tr("Up and Down go round at the ends of a list")));
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("pathNavigatorBelowBrowser"),
                                                    tr("Path bar below the list")));
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("restoreLocationAfterDrag"),
                                                    tr("A list keeps its place after a drag out of it")));
    panesLayout->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("_FXShowPosixPathInTitle"),
                                                    tr("Full path in the window title")));
    // These three keys switch something off while their titles say what is on, so a ticked box
    // stands for a key that is false.
    panesLayout->addWidget(ZKPrefsBinding::invertedCheckBox(panes, QStringLiteral("disableWarnBrowserCloseWithTabs"),
                                                            tr("Ask before closing a window with several tabs")));
    panesLayout->addWidget(ZKPrefsBinding::invertedCheckBox(panes, QStringLiteral("_ZKDisableItemSelectionAfterTrashing"),
                                                            tr("Select the next item after moving one to the Trash")));
    panesLayout->addWidget(ZKPrefsBinding::invertedCheckBox(panes, QStringLiteral("_ZKDisableSharedFolderBanner"),
                                                            tr("Show the banner over shared folders")));
    auto *spring = new QHBoxLayout;
    spring->addWidget(ZKPrefsBinding::checkBox(panes, QStringLiteral("kSpringLoadedFolders"),
                                               tr("Spring-loaded folders, after (seconds):")));
    auto *delay = ZKPrefsBinding::doubleField(panes, QStringLiteral("kSpringLoadedTimerInterval"), 0.1, 5.0, 0.1, 1);
    spring->addWidget(delay);
    spring->addStretch(1);
    panesLayout->addLayout(spring);
    layout->addWidget(panes);
    layout->addStretch(1);

    buildStartingDirectoryPopUp();
    // activated is emitted for a choice made by the user and not when code sets the index, so a
    // rebuild cannot store a folder.
    connect(m_startingDirectory, &QComboBox::activated, this, &ZKBrowserPrefsView::startingDirectoryPopUpAction);
    ZKUserDefaults::standardUserDefaults().observeKey(this, kZKPrefsDefaultTabPath, [this](const QVariant &) { buildStartingDirectoryPopUp(); });
    setFixedSize(sizeHint().expandedTo(QSize(480, 0)));
}

ZKBrowserPrefsView::~ZKBrowserPrefsView()
{
    // Table and model are both children that the base destructors delete later. Parting them while
    // both still exist makes the order of those deletions irrelevant to the view.
    m_smartSortTable->setModel(nullptr);
}

QString ZKBrowserPrefsView::defaultPath()
{
    const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(kZKPrefsDefaultTabPath);
    // A value of another type is treated like an absent one and not converted to text.
    const QString path = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    // Cleaning turns /srv/data/ into /srv/data, so that the comparison with the paths in the
    // pop-up finds equal folders. The disk is asked at each call, so a folder that has vanished
    // falls back to home at once.
    return isFolder(path) ? QDir::cleanPath(path) : QDir::homePath();
}

void ZKBrowserPrefsView::setDefaultPath(const QString &path)
{
    // The path is stored unchecked; a value that is no folder is caught on reading, in
    // defaultPath.
    ZKUserDefaults::standardUserDefaults().setObject(kZKPrefsDefaultTabPath, path);
}

void ZKBrowserPrefsView::buildStartingDirectoryPopUp()
{
    // Clearing and filling move the current index several times, and none of these steps should
    // reach listeners of the pop-up.
    const QSignalBlocker quiet(m_startingDirectory);
    m_startingDirectory->clear();
    const QString home = QDir::homePath();
    QStringList paths;
    auto add = [&](const QString &title, const QString &path, const QIcon &icon) {
        // A path is listed once, under its first title: if the documents folder is the home
        // folder, only Home appears. Skipping both the row and the list entry keeps the position
        // in paths equal to the row.
        if (paths.contains(path))
            return;
        m_startingDirectory->addItem(icon, title, path);
        paths << path;
    };
    add(QCoreApplication::translate("preferencesUI", "Home"), home, QIcon::fromTheme(QStringLiteral("user-home")));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isFolder(documents))
        add(QCoreApplication::translate("preferencesUI", "Documents"), QDir::cleanPath(documents),
            QIcon::fromTheme(QStringLiteral("folder-documents")));
    add(QCoreApplication::translate("preferencesUI", "Computer"), QStringLiteral("/"), QIcon::fromTheme(QStringLiteral("computer")));
    // The fallback to home needs no extra row, since home is already in the list.
    const QString stored = defaultPath();
    if (!paths.contains(stored))
        add(tildePath(stored), stored, QIcon::fromTheme(QStringLiteral("folder")));
    m_startingDirectory->insertSeparator(m_startingDirectory->count());
    m_startingDirectory->addItem(tr("Choose…"));
    // The tag has a role of its own, apart from the path role. On other rows this role is empty
    // and reads as 0, so they cannot be taken for this one.
    m_startingDirectory->setItemData(m_startingDirectory->count() - 1, kChooseTag, Qt::UserRole + 1);
    // The folder rows come first and in step with paths, so the index is the row. The stored
    // folder is in the list by now, hence the result is not -1.
    m_startingDirectory->setCurrentIndex(int(paths.indexOf(stored)));
}

void ZKBrowserPrefsView::startingDirectoryPopUpAction(int row)
{
    if (m_startingDirectory->itemData(row, Qt::UserRole + 1).toInt() == kChooseTag) {
        // The pop-up now stands on the chooser row. Rebuilding first puts it back on the stored
        // folder, which is then right if the person cancels or the answer is refused.
        buildStartingDirectoryPopUp();
        const QString chosen = folderChooser() ? folderChooser()(window(), QDir::homePath())
                                         : QFileDialog::getExistingDirectory(window(), tr("Choose a Folder"), QDir::homePath());
        if (chosen.isEmpty())
            return;
        // A custom chooser can return any text, so the answer is tested before it is stored; a
        // refusal leaves the preference as it was.
        if (!isFolder(chosen)) {
            QApplication::beep();
            return;
        }
        setDefaultPath(QDir::cleanPath(chosen));
        return;
    }
    const QVariant value = m_startingDirectory->itemData(row);
    // A row that carries no path, such as the separator, stores nothing.
    if (value.typeId() != QMetaType::QString)
        return;
    setDefaultPath(value.toString());
}
