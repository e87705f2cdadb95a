/*
 * Builds the size browser window and ties its parts together. The constructor creates the views on
 * the model's tree, connects them and starts the walk last; from then on batch() brings columns,
 * ring, status line and toolbar up to date, whether the walk or a removal changed the tree. The
 * columns hold the selection, and clicks in the ring go through them. The removing commands check
 * the item and give node and token to the model's removeWhile; trash and delete then start the
 * file operation, while secure delete waits for its panel to report the start.
 */
#include "ZKSizeBrowserController.h"

#include "QODeleteManager.h"
#include "QOTrashManager.h"
#include "ZKActionToken.h"
#include "ZKLocalizedString.h"
#include "ZKRevealer.h"
#include "ZKSizeBrowserColumns.h"
#include "ZKSizeBrowserModel.h"
#include "ZKSizeBrowserPathBar.h"
#include "ZKSizeRingView.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKWindowSaveHelper.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

namespace {

// Windows are deleted on close, which turns their QPointer null. Those entries are dropped on each
// access, so callers see live windows in the order they were opened. Returned by reference because
// sizeBrowser appends to it.
QList<QPointer<ZKSizeBrowserController>> &openList()
{
    static QList<QPointer<ZKSizeBrowserController>> list;
    list.removeAll(nullptr);
    return list;
}

} // namespace

QList<ZKSizeBrowserController *> ZKSizeBrowserController::openBrowsers()
{
    QList<ZKSizeBrowserController *> out;
    for (const auto &w : openList())
        out << w.data();
    return out;
}

ZKSizeBrowserController *ZKSizeBrowserController::sizeBrowser(const ZKFileDescPtr &folder)
{
    // A null folder and the computer entry get no window, so callers must expect null.
    if (!folder || folder->isComputer())
        return nullptr;
    for (ZKSizeBrowserController *open : openBrowsers())
        if (open->m_model->folder()->nativePath() == folder->nativePath()) {
            open->raise();
            open->activateWindow();
            return open;
        }
    auto *controller = new ZKSizeBrowserController(folder);
    openList() << controller;
    if (!controller->m_frame->setFrameUsingAutosaveName())
        controller->resize(900, 560);
    controller->show();
    controller->activateWindow();
    return controller;
}

ZKSizeBrowserController::ZKSizeBrowserController(const ZKFileDescPtr &folder)
    : m_model(new ZKSizeBrowserModel(folder, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ZKSizeBrowser"));
    setWindowTitle(m_model->windowTitle());

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ZKSizeBrowserToolbar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The identifier is the key of the label, the object name and the action's data, from which
    // validateToolbar learns what it is enabling. A new row also needs a case in
    // validateToolbarItem, which answers false for identifiers it does not know.
    const struct {
        const QString &identifier;
        const char *icon;
        void (ZKSizeBrowserController::*action)();
        const char *table;
    } items[] = {
        {ZKShowInNewWindowToolbarItemIdentifier, "window-new", &ZKSizeBrowserController::openInNewWindowAction, "default"},
        {ZKMoveToTrashToolbarItemIdentifier, "user-trash", &ZKSizeBrowserController::moveToTrashAction, "default"},
        {ZKDeleteToolbarItemIdentifier, "edit-delete", &ZKSizeBrowserController::deleteAction, "default"},
        {ZKSecureDeleteToolbarItemIdentifier, "edit-delete-shred", &ZKSizeBrowserController::secureDeleteAction, "menuBar"},
    };
    for (const auto &item : items) {
        QAction *a = toolbar->addAction(QIcon::fromTheme(QString::fromLatin1(item.icon)),
                                        ZKLocalizedString(item.identifier, QString::fromLatin1(item.table)));
        a->setObjectName(item.identifier);
        a->setData(item.identifier);
        connect(a, &QAction::triggered, this, item.action);
        m_toolbarActions << a;
    }
    addToolBar(toolbar);

    m_columns = new ZKSizeBrowserColumns(m_model->root());
    m_ring = new ZKSizeRingView;
    m_ring->setFolder(m_model->root());
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(m_columns);
    split->addWidget(m_ring);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ZKSizeBrowserPathBar(folder));
    layout->addWidget(split, 1);
    setCentralWidget(central);
    m_info = new QLabel;
    statusBar()->addWidget(m_info, 1);

    connect(m_columns, &ZKSizeBrowserColumns::selectionChanged, this, &ZKSizeBrowserController::selectionChanged);
    // A click in the ring takes the way of a selection in the columns: selectNode opens the path
    // and emits selectionChanged, which in turn updates the ring.
    connect(m_ring, &ZKSizeRingView::nodeClicked, m_columns, &ZKSizeBrowserColumns::selectNode);
    // The model's timer stops when the walk ends, so later removals and returns reach the views
    // through this signal.
    connect(m_model, &ZKSizeBrowserModel::treeChanged, this, &ZKSizeBrowserController::batch);
    m_frame = ZKWindowSaveHelper::helper(this, QString::fromLatin1(kAutosaveName));
    m_columns->columns().first()->setFocus();
    validateToolbar();

    // Started last because batch() uses the columns, the ring, the info label and the toolbar
    // actions.
    m_model->start([this] { batch(); },
                   [this] {
                       m_walkDone = true;
                       QApplication::beep();   // the walk is done
                   });
}

// Defaulted here because the header only declares ZKWindowSaveHelper, and unique_ptr needs the
// complete type to delete it.
ZKSizeBrowserController::~ZKSizeBrowserController() = default;

void ZKSizeBrowserController::closeEvent(QCloseEvent *e)
{
    // The walk stops with the window; a worker stuck on a stalled folder is left to end alone.
    m_model->walker().stop();
    QMainWindow::closeEvent(e);
}

// The columns go first because their refresh can drop a removed selection, which
// selectionChanged() has to see. That call is made even for an unchanged selection, since the size
// in the status line and the enabled commands may differ.
void ZKSizeBrowserController::batch()
{
    m_columns->refresh();
    m_ring->refresh();
    selectionChanged();
}

ZKSizeNode *ZKSizeBrowserController::selectedNode() const
{
    return m_columns->selectedNode();
}

void ZKSizeBrowserController::selectionChanged()
{
    // Another volume is not a Folder either, so the ring shows its parent. Without a selection
    // both the ring and the status line describe the root.
    ZKSizeNode *node = selectedNode();
    // The ring follows the selected folder (the folder of a selected file).
    ZKSizeNode *folder = node ? (node->kind() == ZKSizeNode::Folder ? node : node->parent()) : m_model->root();
    if (m_ring->folder() != folder)
        m_ring->setFolder(folder);
    const ZKSizeNode *shown = node ? node : m_model->root();
    m_info->setText(shown->name() + QStringLiteral(": ") + ZKSizeBrowserModel::infoText(shown)
                    + (shown->isPartial() ? QStringLiteral(" ") + ZKLocalizedString(QStringLiteral("(not all readable)")) : QString()));
    validateToolbar();
}

// Also the guard inside the removing commands, which are public and can be called without the
// toolbar.
bool ZKSizeBrowserController::validateToolbarItem(const QString &identifier) const
{
    ZKSizeNode *node = selectedNode();
    if (!node || node->isRemoved())
        return false;
    if (identifier == ZKShowInNewWindowToolbarItemIdentifier)
        return true;
    // Another volume can be shown in a window but not removed from here. A pending node has a
    // removal still running, and a second one must not start on it.
    if (identifier == ZKMoveToTrashToolbarItemIdentifier || identifier == ZKDeleteToolbarItemIdentifier
        || identifier == ZKSecureDeleteToolbarItemIdentifier)
        return node->kind() != ZKSizeNode::OtherVolume && !m_model->isPending(node);
    return false;
}

void ZKSizeBrowserController::validateToolbar()
{
    for (QAction *a : m_toolbarActions)
        a->setEnabled(validateToolbarItem(a->data().toString()));
}

void ZKSizeBrowserController::openInNewWindowAction()
{
    if (ZKSizeNode *node = selectedNode())
        ZKRevealer::revealParentAndSelectItem(ZKSizeBrowserModel::descOf(node), nullptr, nullptr,
                                              ZKRevealer::behaviorFromUserDefaults());
}

void ZKSizeBrowserController::moveToTrashAction()
{
    ZKSizeNode *node = selectedNode();
    if (!node || !validateToolbarItem(ZKMoveToTrashToolbarItemIdentifier))
        return;
    const ZKActionTokenPtr token = ZKActionToken::moveToTrash();
    // The path is kept as file name bytes; decodeName turns them into the QString that the URL
    // needs.
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(node->path()));
    // The model must know the token before the trash starts. tokenEnded() ignores tokens it has no
    // entry for, so a failure reported too early would not bring the node back. When removeWhile
    // answers false, nothing is trashed.
    if (m_model->removeWhile(node, token))
        QOTrashManager::sharedManager().trashURL(url, token);
}

// Runs once the question was answered with Delete. It keeps the order of moveToTrashAction:
// removeWhile first, then the operation.
void ZKSizeBrowserController::deleteNow(ZKSizeNode *node)
{
    const ZKActionTokenPtr token = ZKActionToken::delete_();
    const ZKFileDescPtr desc = ZKSizeBrowserModel::descOf(node);
    if (m_model->removeWhile(node, token))
        QODeleteManager::sharedManager().deleteWithActionToken(token, {desc}, 0, false);
}

void ZKSizeBrowserController::deleteAction()
{
    ZKSizeNode *node = selectedNode();
    if (!node || !validateToolbarItem(ZKDeleteToolbarItemIdentifier))
        return;
    // Deleting bypasses the trash: it always asks, as the browser's Delete does.
    auto *box = new QMessageBox(QMessageBox::Warning, ZKLocalizedString(QStringLiteral("WARNING!")),
                                ZKLocalizedString(QStringLiteral("This action bypasses the Trash. You cannot undo this action.")),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("ZKSizeBrowserDeleteAlert"));
    QPushButton *cancel = box->addButton(ZKLocalizedString(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    QPushButton *remove = box->addButton(ZKLocalizedString(QStringLiteral("Delete")), QMessageBox::DestructiveRole);
    // Cancel takes both Enter and Escape, so deleting needs a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The node the question was asked about, whatever is selected when it is answered.
    QPointer<ZKSizeBrowserController> guard(this);
    connect(box, &QMessageBox::buttonClicked, this, [this, guard, node, remove](QAbstractButton *b) {
        // open() does not block, so the tree can change while the box is up; a node taken out in
        // the meantime is left alone.
        if (guard && b == remove && !node->isRemoved())
            deleteNow(node);
    });
    box->open();
}

void ZKSizeBrowserController::secureDeleteAction()
{
    ZKSizeNode *node = selectedNode();
    if (!node || !validateToolbarItem(ZKSecureDeleteToolbarItemIdentifier))
        return;
    // Stored before the panel runs because deletePanel_deleteStarted() gets no arguments and reads
    // them from here. The node stays in the tree until that call, so a panel that never starts
    // deleting changes nothing.
    m_secureDeleteNode = node;
    m_secureDeleteToken = ZKActionToken::delete_();
    ZKSecureDeletePanelController::runWithDescs({ZKSizeBrowserModel::descOf(node)}, false, this, this, m_secureDeleteToken);
}

// Takes the node out of the tree but starts no file operation itself. The stored node is cleared
// as it is read, so a second call without a new secureDeleteAction() does nothing. The token is
// the one given to the panel, and its outcome decides whether the node comes back.
void ZKSizeBrowserController::deletePanel_deleteStarted()
{
    // The node the panel was opened for, not whatever is selected now.
    ZKSizeNode *node = std::exchange(m_secureDeleteNode, nullptr);
    const ZKActionTokenPtr token = std::move(m_secureDeleteToken);
    if (node && token)
        m_model->removeWhile(node, token);
}
