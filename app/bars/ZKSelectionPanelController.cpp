/*
 * Shows a tabbed dialog of criteria and selects the matching items in a browser view. The controls
 * are copied into the model first, and doSelect() then runs the test of the front tab alone,
 * reading its criteria from the model. Name, extension, label and date tests finish within the
 * call and give row positions to the view; the kind test runs on a pool thread and its answer
 * comes back to the main thread as a queued call. That answer may outlive both the dialog and the
 * view, so it holds them through guarded pointers.
 */
#include "ZKSelectionPanelController.h"

#include "QOTagColorViewController.h"
#include "ZKApplicationTypeInfoMgr.h"
#include "ZKBrowserViewController.h"
#include "ZKCPUs.h"
#include "ZKFileServerItem.h"
#include "ZKFileServerItemSearch.h"
#include "ZKLocalizedString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <vector>

namespace {
QString tr_(const char *text) { return ZKLocalizedString(QString::fromUtf8(text)); }
}

ZKSelectionPanelController *ZKSelectionPanelController::selectionPanel(QWidget *parentWindow, ZKBrowserViewController *viewController)
{
    auto *panel = new ZKSelectionPanelController(parentWindow, viewController);
    panel->run();
    return panel;
}

// Builds the pages in the order Name, Extension, Type, Kind, Date. The order matters: the tab
// index is kept in the model and doSelect() compares it with the model's page constants, so a page
// that is moved or inserted here must be matched there.
ZKSelectionPanelController::ZKSelectionPanelController(QWidget *parentWindow, ZKBrowserViewController *viewController)
    : QDialog(parentWindow), m_model(new ZKSelectionPanelModel(this)), m_viewController(viewController),
      m_parentWindow(parentWindow), m_runningAsSheet(parentWindow != nullptr)
{
    // The dialog deletes itself once closed, which is why a running kind test may not keep a plain
    // pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ZKSelectionPanel"));
    setWindowTitle(tr_("Select Items"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);

    // Name
    auto *name = new QWidget;
    auto *nameForm = new QFormLayout(name);
    m_contains = new QLineEdit;
    m_startsWith = new QLineEdit;
    m_endsWith = new QLineEdit;
    m_contains->setObjectName(QStringLiteral("nameContains"));
    m_startsWith->setObjectName(QStringLiteral("nameStartsWith"));
    m_endsWith->setObjectName(QStringLiteral("nameEndsWith"));
    m_nameIgnoreCase = new QCheckBox(tr_("Ignore case"));
    nameForm->addRow(tr_("Name contains:"), m_contains);
    nameForm->addRow(tr_("Name begins with:"), m_startsWith);
    nameForm->addRow(tr_("Name ends with:"), m_endsWith);
    nameForm->addRow(QString(), m_nameIgnoreCase);
    m_tabs->addTab(name, tr_("Name"));

    // Extension
    auto *ext = new QWidget;
    auto *extForm = new QFormLayout(ext);
    auto *extRow = new QHBoxLayout;
    m_extension = new QLineEdit;
    m_extension->setObjectName(QStringLiteral("extensionText"));
    m_extensionPullDown = new QToolButton;
    m_extensionPullDown->setPopupMode(QToolButton::InstantPopup);
    m_extensionPullDown->setArrowType(Qt::DownArrow);
    auto *extMenu = new QMenu(m_extensionPullDown);
    QFont small = extMenu->font();
    // One point smaller than the menu's usual font but not below 7: 10 becomes 9. A font sized in
    // pixels reports -1 points and also ends at 7.
    small.setPointSizeF(qMax(7.0, small.pointSizeF() - 1));
    extMenu->setFont(small);
    m_extensionPullDown->setMenu(extMenu);
    // The list is made when the menu is first opened, so a panel whose menu stays closed does no
    // MIME lookups. When there are no extensions, the disabled entry added below makes the menu
    // non-empty, and the search is not repeated.
    connect(extMenu, &QMenu::aboutToShow, this, [this, extMenu] {
        if (!extMenu->isEmpty())
            return;   // built once per sheet
        for (const auto &[extension, comment] : extensionMenuItems()) {
            QAction *a = extMenu->addAction(comment.isEmpty() ? extension : QStringLiteral("%1 (%2)").arg(extension, comment));
            // Only the bare extension is taken over, not the description in brackets that the menu
            // entry shows.
            connect(a, &QAction::triggered, this, [this, extension] {
                m_extension->setText(extension);
                m_model->extensionText = extension;
            });
        }
        if (extMenu->isEmpty())
            extMenu->addAction(tr_("No Extensions"))->setEnabled(false);
    });
    extRow->addWidget(m_extension, 1);
    extRow->addWidget(m_extensionPullDown);
    m_extensionIgnoreCase = new QCheckBox(tr_("Ignore case"));
    extForm->addRow(tr_("Extension:"), extRow);
    extForm->addRow(QString(), m_extensionIgnoreCase);
    m_tabs->addTab(ext, tr_("Extension"));

    // Codes and labels: no codes on this system, the labels work.
    auto *type = new QWidget;
    auto *typeForm = new QFormLayout(type);
    // These fields are not kept in members, so controlsToModel() has nothing to read from them.
    for (const char *label : {"Type:", "Creator:"}) {
        auto *field = new QLineEdit;
        field->setEnabled(false);
        field->setMaxLength(4);
        field->setPlaceholderText(tr_("Not used on this system"));
        typeForm->addRow(tr_(label), field);
    }
    m_labels = new QOTagColorViewController(QOTagColorViewController::kSelectionMode, this);
    typeForm->addRow(tr_("Labels:"), m_labels->view());
    // Label changes go to the model at once; controlsToModel() reads the labels again together
    // with the other controls.
    connect(m_labels, &QOTagColorViewController::labelsChanged, this,
            [this](const QList<int> &labels, const QList<int> &) { m_model->selectedLabels = labels; });
    m_tabs->addTab(type, tr_("Type"));

    // Kind
    auto *kind = new QWidget;
    auto *kindGrid = new QGridLayout(kind);
    const struct { const char *title; quint32 bit; } kinds[] = {
        {"Files", ZKSelectionPanelModel::kKindFiles}, {"Folders", ZKSelectionPanelModel::kKindFolders},
        {"Applications", ZKSelectionPanelModel::kKindApplications}, {"Symbolic Links", ZKSelectionPanelModel::kKindSymbolicLinks},
        {"Text", ZKSelectionPanelModel::kKindText}, {"RTF Documents", ZKSelectionPanelModel::kKindRTFs},
        {"PDF Documents", ZKSelectionPanelModel::kKindPDFs}, {"Images", ZKSelectionPanelModel::kKindImages},
        {"Audio", ZKSelectionPanelModel::kKindAudio}, {"Movies", ZKSelectionPanelModel::kKindMovies},
    };
    int i = 0;
    // Fills two columns row by row: Applications has index 2 and lands in row 1, column 0. The
    // pairs of bit and box stored here drive the copying in both directions, so a kind added to
    // the table needs no change in modelToControls() or controlsToModel().
    for (const auto &k : kinds) {
        auto *box = new QCheckBox(tr_(k.title));
        m_kindBoxes.append({k.bit, box});
        kindGrid->addWidget(box, i / 2, i % 2);
        ++i;
    }
    m_tabs->addTab(kind, tr_("Kind"));

    // Date
    auto *date = new QWidget;
    auto *dateGrid = new QGridLayout(date);
    m_modifiedOn = new QCheckBox(tr_("Modified:"));
    m_createdOn = new QCheckBox(tr_("Created:"));
    m_modifiedOn->setObjectName(QStringLiteral("modificationDateEnabled"));
    m_createdOn->setObjectName(QStringLiteral("creationDateEnabled"));
    m_modifiedMenu = new QComboBox;
    m_createdMenu = new QComboBox;
    m_modifiedMenu->addItems(ZKSelectionPanelModel::dateMenu());
    m_createdMenu->addItems(ZKSelectionPanelModel::dateMenu());
    dateGrid->addWidget(m_modifiedOn, 0, 0);
    dateGrid->addWidget(m_modifiedMenu, 0, 1);
    dateGrid->addWidget(m_createdOn, 1, 0);
    dateGrid->addWidget(m_createdMenu, 1, 1);
    // The empty third row takes the spare height and keeps the two date rows at the top.
    dateGrid->setRowStretch(2, 1);
    m_tabs->addTab(date, tr_("Date"));

    layout->addWidget(m_tabs);
    m_extend = new QCheckBox(tr_("Add to the current selection"));
    layout->addWidget(m_extend);
    m_count = new QLabel;
    layout->addWidget(m_count);

    // The box's own accepted and rejected signals are not connected. Each button works through its
    // clicked signal, so the dialog closes only where a slot calls done(), and Select and Deselect
    // All leave it open.
    auto *buttons = new QDialogButtonBox;
    QPushButton *deselect = buttons->addButton(tr_("Deselect All"), QDialogButtonBox::ResetRole);
    QPushButton *select = buttons->addButton(tr_("Select"), QDialogButtonBox::ApplyRole);
    QPushButton *selectClose = buttons->addButton(tr_("Select and Close"), QDialogButtonBox::AcceptRole);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    // Return pressed in one of the text fields triggers this button.
    selectClose->setDefault(true);
    connect(deselect, &QPushButton::clicked, this, &ZKSelectionPanelController::deselectAllAction);
    connect(select, &QPushButton::clicked, this, &ZKSelectionPanelController::selectAction);
    connect(selectClose, &QPushButton::clicked, this, &ZKSelectionPanelController::selectAndCloseAction);
    connect(close, &QPushButton::clicked, this, &ZKSelectionPanelController::closeAction);
    layout->addWidget(buttons);

    // Has to come after the last control is made, since it writes to controls on every page.
    modelToControls();
    updateNumberOfItemsSelected();
}

// Takes the controls' final state into the model, whichever way the dialog was closed. The
// controls can still be read here because the base class deletes child widgets only after this
// body has run.
ZKSelectionPanelController::~ZKSelectionPanelController()
{
    controlsToModel();
}

// Pairs each known extension with the description of its MIME type, sorted without regard to
// letter case. The type is looked up for a made-up name, "x.pdf" for "pdf", and by extension only,
// so no file is opened. An extension the MIME database doesn't know gets the default type and
// therefore an empty description.
QList<QPair<QString, QString>> ZKSelectionPanelController::extensionMenuItems()
{
    QMimeDatabase db;
    QList<QPair<QString, QString>> items;
    for (const QString &extension : ZKApplicationTypeInfoMgr::sharedInstance().allExtensions()) {
        const QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        items.append({extension, type.isDefault() ? QString() : type.comment()});
    }
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    return items;
}

// Stored indexes are clamped to what the controls offer, five pages and menu entries 0 to 5: a
// stored tab index of 7 opens page 4, and -1 opens page 0.
void ZKSelectionPanelController::modelToControls()
{
    m_tabs->setCurrentIndex(qBound(0, m_model->selectedTabIndex, 4));
    m_extend->setChecked(m_model->extendSelection);
    m_contains->setText(m_model->nameContains);
    m_startsWith->setText(m_model->nameStartsWith);
    m_endsWith->setText(m_model->nameEndsWith);
    m_nameIgnoreCase->setChecked(m_model->nameIgnoreCase);
    m_extension->setText(m_model->extensionText);
    m_extensionIgnoreCase->setChecked(m_model->extensionIgnoreCase);
    for (const auto &[bit, box] : m_kindBoxes)
        box->setChecked(m_model->kinds & bit);
    m_modifiedOn->setChecked(m_model->modificationDateEnabled);
    m_createdOn->setChecked(m_model->creationDateEnabled);
    m_modifiedMenu->setCurrentIndex(qBound(0, m_model->modifiedMenuIndex, 5));
    m_createdMenu->setCurrentIndex(qBound(0, m_model->createdMenuIndex, 5));
    m_labels->setLabels(m_model->selectedLabels);
}

// The reverse of modelToControls(); a value added to one belongs in the other as well. The kind
// bits are collected from zero, so clearing a box removes its bit.
void ZKSelectionPanelController::controlsToModel()
{
    m_model->selectedTabIndex = m_tabs->currentIndex();
    m_model->extendSelection = m_extend->isChecked();
    m_model->nameContains = m_contains->text();
    m_model->nameStartsWith = m_startsWith->text();
    m_model->nameEndsWith = m_endsWith->text();
    m_model->nameIgnoreCase = m_nameIgnoreCase->isChecked();
    m_model->extensionText = m_extension->text();
    m_model->extensionIgnoreCase = m_extensionIgnoreCase->isChecked();
    quint32 kinds = 0;
    for (const auto &[bit, box] : m_kindBoxes)
        if (box->isChecked())
            kinds |= bit;
    m_model->kinds = kinds;
    m_model->modificationDateEnabled = m_modifiedOn->isChecked();
    m_model->creationDateEnabled = m_createdOn->isChecked();
    m_model->modifiedMenuIndex = m_modifiedMenu->currentIndex();
    m_model->createdMenuIndex = m_createdMenu->currentIndex();
    m_model->selectedLabels = m_labels->labels();
}

// With a parent window the dialog blocks that window only, and open() returns at once. Without one
// it blocks the whole application, and exec() returns only when the dialog has been closed.
void ZKSelectionPanelController::run()
{
    if (m_runningAsSheet) {
        setWindowModality(Qt::WindowModal);
        open();
        return;
    }
    setWindowModality(Qt::ApplicationModal);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // The final size must be known before centring. On a free area of 1920 x 1080 at the
        // origin, a 400 x 300 dialog goes to 959 - 199 = 760 and 539 - 149 = 390.
        adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
    exec();
}

void ZKSelectionPanelController::updateNumberOfItemsSelected()
{
    // The number is put in after the text was translated, so a translation may place "%d"
    // anywhere. Without a view the count is 0.
    const qsizetype n = m_viewController ? m_viewController->numItemsSelected() : 0;
    m_model->numberOfSelectedItems = ZKLocalizedString(QStringLiteral("%d items selected")).replace(QLatin1String("%d"), QString::number(n));
    m_count->setText(m_model->numberOfSelectedItems);
}

// Runs the front tab's test over the visible items and hands the matches to the view. The controls
// are read first because the tests see only the model; that happens even without a view, when
// nothing is selected.
void ZKSelectionPanelController::doSelect()
{
    controlsToModel();
    if (!m_viewController)
        return;
    // The matches replace the selection in one step (the kind test's answer comes later and is
    // added to an emptied selection).
    const bool replace = !m_model->extendSelection;
    if (replace && m_model->selectedTabIndex == ZKSelectionPanelModel::kKindPage)
        m_viewController->deselectAll();
    // The view's own rows where it can share them: no list is made here.
    const ZKVisibleItems items = m_viewController->sharedVisibleItems();
    QList<qsizetype> positions;
    // The i-th visible item is at position i: no search needed for the tests run here.
    switch (m_model->selectedTabIndex) {
    case ZKSelectionPanelModel::kNamePage:
    case ZKSelectionPanelModel::kExtensionPage:
        positions = positionsMatching(items, ZKSelectionPanelModel::Matcher(*m_model, m_model->selectedTabIndex));
        break;
    case ZKSelectionPanelModel::kTypePage:
        // With no label chosen the positions stay empty, which is handled below like a test
        // without matches.
        if (!m_model->selectedLabels.isEmpty())
            for (qsizetype i = 0; i < items.size(); ++i)
                if (m_model->matchesLabels(items[i]->desc()))
                    positions.append(i);
        break;
    case ZKSelectionPanelModel::kKindPage: {
        // A copy for the worker, which must not read the model: the user can change it meanwhile,
        // or close the dialog and so delete it.
        const quint32 kinds = m_model->kinds;
        // With no kind chosen no test is started; a selection to be replaced was already emptied
        // above.
        if (!kinds)
            break;
        // The worker gets its own list of descriptors, so it doesn't depend on the view's rows,
        // which may change while it runs.
        ZKFileDescList descs;
        descs.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            descs.append(items[i]->desc());
        // Counts the tests under way; kindResultApplied() takes this one off again.
        ++m_kindTests;
        // The answer reaches the view even when the sheet closed meanwhile; it is dropped when the
        // view is gone.
        QPointer<ZKSelectionPanelController> self(this);
        QPointer<ZKBrowserViewController> view(m_viewController);
        // The guarded pointers only travel through the worker. They are examined on the main
        // thread, where the dialog and the view are deleted, so neither can vanish between the
        // check and the use.
        QThreadPool::globalInstance()->start([descs, kinds, self, view] {
            ZKFileDescList matches;
            for (const ZKFileDescPtr &desc : descs)
                if (ZKSelectionPanelModel::matchesKinds(desc, kinds))
                    matches.append(desc);
            // The application object is the receiver, not the dialog: a call queued for the dialog
            // would be discarded when the dialog is deleted. It also brings the call to the main
            // thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self, view, matches] {
                    // The selection comes first, because kindResultApplied() counts the selected
                    // items.
                    applyKindResult(view, matches);
                    if (self)
                        self->kindResultApplied();
                },
                Qt::QueuedConnection);
        });
        break;
    }
    case ZKSelectionPanelModel::kDatePage:
        // The menu entries are turned into dates once, before the pass, so all items are compared
        // with the same limits.
        positions = positionsMatching(items, ZKSelectionPanelModel::Matcher(*m_model, ZKSelectionPanelModel::kDatePage,
                                                                            ZKSelectionPanelModel::dateForMenuIndex(m_model->modifiedMenuIndex),
                                                                            ZKSelectionPanelModel::dateForMenuIndex(m_model->createdMenuIndex)));
        break;
    default:
        break;
    }
    // The kind page has no positions yet; applyKindResult() selects its matches later. On the
    // other pages an empty answer clears the selection when replacing and leaves it alone when
    // adding.
    if (m_model->selectedTabIndex != ZKSelectionPanelModel::kKindPage) {
        if (!positions.isEmpty()) {
            m_viewController->selectVisibleIndexes(positions, !replace);
            m_viewController->scrollToSelection();
        } else if (replace) {
            m_viewController->deselectAll();
        }
    }
    // After starting a kind test this count does not include its matches; it is brought up to date
    // when the answer arrives.
    updateNumberOfItemsSelected();
}

// Returns the rows that pass the test, in ascending order. A matcher without active criteria
// matches nothing here, not everything.
QList<qsizetype> ZKSelectionPanelController::positionsMatching(const ZKVisibleItems &items, const ZKSelectionPanelModel::Matcher &matches)
{
    if (!matches.isActive() || items.isEmpty())
        return {};
    // A long list is cut into parts that the calling thread and helpers take in turn; each part
    // keeps its positions in order, and the parts are joined in order. The items are shared, never
    // copied, and nothing changes them while the caller waits.
    const qsizetype parts = (items.size() + kPartSize - 1) / kPartSize;
    // The division rounds up: if kPartSize were 1000, 2500 items would make 3 parts, the last
    // covering rows 2000 to 2499. Each part has a list of its own, written only by the thread that
    // took the part, so no lock is needed.
    std::vector<QList<qsizetype>> found(static_cast<size_t>(parts));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        // The date test reads each item's attributes through a bare pointer while the pass runs.
        const ZKFileAttrsPass pass;
        // fetch_add gives each part number to one thread only, and a thread leaves once the
        // numbers run out. Relaxed order is enough because the counter passes no other data
        // between threads.
        for (qsizetype part; (part = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
            QList<qsizetype> &out = found[size_t(part)];
            const qsizetype end = std::min(items.size(), (part + 1) * kPartSize);
            for (qsizetype i = part * kPartSize; i < end; ++i) {
                // The items lie in memory in the order they were read, not in the rows' order:
                // what the test reads (item, descriptor, then path or attributes) is fetched a
                // few rows ahead, one step further each time, so that the waits for memory overlap.
                if (i + 3 * kFetchAhead < end)
                    __builtin_prefetch(items[i + 3 * kFetchAhead].get());
                if (i + 2 * kFetchAhead < end)
                    if (const ZKFileServerItem *item = items[i + 2 * kFetchAhead].get())
                        __builtin_prefetch(item->desc().get());
                if (i + kFetchAhead < end)
                    if (const ZKFileServerItem *item = items[i + kFetchAhead].get(); item && item->desc())
                        matches.prefetch(*item->desc(), pass);
                if (matches(items[i]->desc(), pass))
                    out.append(i);
            }
        }
    };
    // No more threads than parts, as a further one would find nothing to take; a list that fits in
    // one part asks for a single thread.
    ZKCPUs::runOnThreads(int(std::min<qsizetype>(parts, ZKCPUs::usable())), work);
    if (parts == 1)
        return std::move(found.front());
    // The total is added up first so that the joined list is allocated once.
    qsizetype total = 0;
    for (const auto &part : found)
        total += part.size();
    QList<qsizetype> positions;
    positions.reserve(total);
    for (const auto &part : found)
        positions.append(part);
    return positions;
}

// Selects a finished kind test's matches in the view. It works without the dialog, which may be
// closed by now. A match that the view no longer shows is skipped, and if none is left the view is
// neither changed nor scrolled.
void ZKSelectionPanelController::applyKindResult(ZKBrowserViewController *view, const ZKFileDescList &matches)
{
    // The view may be gone, or show other items now: each match is found among what it shows.
    if (!view || matches.isEmpty())
        return;
    const auto search = ZKFileServerItemSearch::search(view->visibleItems());
    QList<qsizetype> positions;
    for (const ZKFileDescPtr &desc : matches) {
        const qsizetype at = search->indexWithDesc(desc);
        if (at != ZKFileServerItemSearch::kNotFound)
            positions.append(at);
    }
    if (positions.isEmpty())
        return;
    // Adds to the selection in either mode: for a replacing selection doSelect() emptied it before
    // the test began, so whatever was selected since then stays.
    view->selectVisibleIndexes(positions, true);
    view->scrollToSelection();
}

// Called on the main thread for a dialog that still exists, after the matches were selected. The
// signal goes out last, so its receivers see the lowered test count and the new item count.
void ZKSelectionPanelController::kindResultApplied()
{
    --m_kindTests;
    updateNumberOfItemsSelected();
    Q_EMIT kindTestFinished();
}

void ZKSelectionPanelController::selectAction()
{
    doSelect();
}

// The selection is made before closing, while the controls can still be read. A kind test started
// here usually outlasts the dialog; its matches still reach the view, but the count and the signal
// are then skipped.
void ZKSelectionPanelController::selectAndCloseAction()
{
    doSelect();
    done(1);
}

void ZKSelectionPanelController::deselectAllAction()
{
    if (m_viewController)
        m_viewController->deselectAll();
    updateNumberOfItemsSelected();
}

// Leaves the view's selection as it is; the criteria typed so far still go into the model, through
// the destructor.
void ZKSelectionPanelController::closeAction()
{
    done(0);
}
