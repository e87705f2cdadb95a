/*
 * Asks the user to confirm a deletion and choose an overwrite level, then passes the listed items
 * to the shared delete manager. The static entry point builds the dialog, fills its private fields
 * and calls run(), which populates the table, picks the radio button and shows the dialog. From
 * there the clicks drive the rest: the delete button reads the level, starts the deletion and
 * closes, while cancel only closes. A guarded pointer shared by the whole class remembers the
 * dialog run last, so other code can find it while it exists.
 */
#include "ZKSecureDeletePanelController.h"

#include "QODeleteManager.h"
#include "ZKLocalizedString.h"
#include "ZKUserDefaults.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// A QPointer clears itself when its dialog is destroyed, so openPanel() gives null after the panel
// has closed and no reset is needed. Running a second panel replaces the entry, and the first can
// then no longer be found through it.
QPointer<ZKSecureDeletePanelController> &current()
{
    static QPointer<ZKSecureDeletePanelController> panel;
    return panel;
}
} // namespace

ZKSecureDeletePanelController *ZKSecureDeletePanelController::openPanel() { return current().data(); }

ZKSecureDeletePanelController::ZKSecureDeletePanelController(QWidget *parentWindow)
    : QDialog(parentWindow), m_parentWindow(parentWindow)
{
    // With this attribute done() also frees the dialog. A pointer returned by runWithDescs() must
    // therefore not be used after closing, unless it is held in a guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ZKLocalizedString(QStringLiteral("Delete")));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(ZKLocalizedString(QStringLiteral("These items will be deleted immediately. You cannot undo this action.")));
    title->setWordWrap(true);
    layout->addWidget(title);

    m_fileTable = new QTableWidget(0, 2, this);
    m_fileTable->setHorizontalHeaderLabels({ZKLocalizedString(QStringLiteral("Name")), ZKLocalizedString(QStringLiteral("Path"))});
    m_fileTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileTable->setFocusPolicy(Qt::NoFocus);
    m_fileTable->verticalHeader()->hide();
    m_fileTable->horizontalHeader()->setStretchLastSection(true);
    m_fileTable->setIconSize(QSize(13, 13));
    layout->addWidget(m_fileTable);

    m_securityLevelRadioMatrix = new QButtonGroup(this);
    auto *plain = new QRadioButton(ZKLocalizedString(QStringLiteral("Delete")), this);
    auto *overwrite = new QRadioButton(ZKLocalizedString(QStringLiteral("Overwrite once, then delete")), this);
    // The button ids are the levels themselves: selectedLevel() returns the checked id and
    // selectLevel() finds a button by it. A further level needs a button whose id is its number.
    m_securityLevelRadioMatrix->addButton(plain, 0);
    m_securityLevelRadioMatrix->addButton(overwrite, 1);
    plain->setChecked(true);
    layout->addWidget(plain);
    layout->addWidget(overwrite);
    auto *note = new QLabel(ZKLocalizedString(QStringLiteral(
        "Overwriting cannot guarantee that the data is erased on journaling or copy-on-write file systems "
        "(such as ext4, Btrfs or ZFS) and on flash storage (SSDs, memory cards), which keep older copies of blocks.")));
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    note->setFont(small);
    layout->addWidget(note);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel)->setText(ZKLocalizedString(QStringLiteral("Cancel")));
    // A button box emits no accepted() or rejected() for a destructive button, so Delete is
    // connected through its own clicked signal.
    QPushButton *del = buttons->addButton(ZKLocalizedString(QStringLiteral("Delete")), QDialogButtonBox::DestructiveRole);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelAction(); });
    connect(del, &QPushButton::clicked, this, [this] { deleteButtonAction(); });
    layout->addWidget(buttons);
    resize(520, 360);
}

ZKSecureDeletePanelController *ZKSecureDeletePanelController::runWithDescs(const ZKFileDescList &descs, bool useDefaultLevel,
                                                                           ZKSecureDeletePanelControllerDelegate *delegate,
                                                                           QWidget *parentWindow, const ZKActionTokenPtr &actionToken)
{
    auto *panel = new ZKSecureDeletePanelController(parentWindow);
    // Without the remembered level m_defaultLevel stays 0: plain deletion is preselected and the
    // user's choice is not stored.
    if (useDefaultLevel) {
        panel->m_useDefaultLevel = true;
        const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(kSecureDeletePanelLevel);
        panel->m_defaultLevel = stored.isValid() ? stored.toULongLong() : 1;
    }
    panel->m_descs = descs;
    panel->m_delegate = delegate;
    panel->m_actionToken = actionToken;
    // This must come last, because run() fills the dialog from m_descs and m_defaultLevel.
    panel->run();
    return panel;
}

void ZKSecureDeletePanelController::run()
{
    current() = this;
    m_fileTable->setRowCount(int(m_descs.size()));
    for (int row = 0; row < m_descs.size(); ++row) {
        const ZKFileDescPtr &d = m_descs[row];
        auto *name = new QTableWidgetItem(d->displayName());
        name->setIcon(QIcon::fromTheme(d->isDirectory() ? QStringLiteral("folder") : QStringLiteral("text-x-generic")));
        m_fileTable->setItem(row, 0, name);
        m_fileTable->setItem(row, 1, new QTableWidgetItem(d->path()));
    }
    m_fileTable->resizeColumnToContents(0);
    selectLevel(m_defaultLevel);
    setWindowModality(m_parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    if (!m_parentWindow) {
        if (QScreen *screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // open() returns at once, so the caller of runWithDescs() gets a panel that is still waiting
    // for its answer.
    open();
}

quint64 ZKSecureDeletePanelController::selectedLevel() const
{
    // checkedId() is -1 when no button is checked; that is reported as 0, the plain deletion.
    const int id = m_securityLevelRadioMatrix->checkedId();
    return id < 0 ? 0 : quint64(id);
}

void ZKSecureDeletePanelController::selectLevel(quint64 level)
{
    // A level without a button leaves the choice as it is.
    if (QAbstractButton *b = m_securityLevelRadioMatrix->button(int(level)))
        b->setChecked(true);
}

void ZKSecureDeletePanelController::deleteButtonAction()
{
    // The level is fixed first because deleteItems() both stores it and passes it on. The deletion
    // starts before done(1), which begins the end of the object that holds the items and the
    // token.
    m_level = selectedLevel();
    deleteItems();
    done(1);
}

void ZKSecureDeletePanelController::cancelAction()
{
    done(0);
}

void ZKSecureDeletePanelController::deleteItems()
{
    // The delegate is optional and not owned; one that is given must live as long as the panel can
    // still be confirmed.
    if (m_delegate)
        m_delegate->deletePanel_deleteStarted();
    if (m_useDefaultLevel)
        ZKUserDefaults::standardUserDefaults().setObject(kSecureDeletePanelLevel, m_level);
    QODeleteManager::sharedManager().deleteWithActionToken(m_actionToken, m_descs, int(m_level), false);
}
