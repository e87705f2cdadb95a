/*
 * Runs a column of two stacked module panes. The constructor makes the modules and their records,
 * while the widgets are built at the first view() call, which then takes the module views in. Show
 * and hide events of the root view add the modules to the host and remove them. A disclosure click
 * restarts a short timer, and its timeout saves the collapsed state and animates the pane. Updates
 * and width changes of the info table lead to a new measure. The height of the column is computed
 * from the panes' target heights, so it does not depend on how far an animation has got.
 */
#include "QOColumnViewController.h"
#include "QOModuleSettingsViewController.h"

#include "QOCoreDataManager.h"
#include "QOFoundation.h"
#include "QOModulePlugin.h"
#include "QOPluginHost.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kHeaderHeight = 30;
// What is left of a pane's chrome below its header: 34 - 30 = 4 points. buildPane() adds it under
// the area, so that header and gap together make up the height that fixedHeight() counts.
constexpr int kPaneGap = QOColumnViewController::kPaneChromeHeight - kHeaderHeight;

QString uuidString(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

// A pane record for a module of the preview column, and its module; the record goes again when no
// module can be made of it.
std::unique_ptr<QOModulePluginWrapper> makeModule(const QString &bundleIdentifier, QOPluginHost *host)
{
    // Asked before a record is created, so a module that is not installed leaves nothing in the
    // store.
    if (!QOPluginLoader::sharedLoader().hasModule(bundleIdentifier))
        return nullptr;
    const QOPluginSettingsPtr record = QOPluginSettings::create();
    if (!record)
        return nullptr;
    // The record must be filled in before the wrapper is made, because the module looks up its
    // settings by this identifier while it is being made.
    record->setIdentifier(QOColumnViewController::moduleSettingsIdentifier());
    record->setBundleIdentifier(bundleIdentifier);
    record->setColumn(true);
    std::unique_ptr<QOModulePluginWrapper> wrapper = QOModulePluginWrapper::wrapper(record, host, false);
    // The module has found its settings under the fixed identifier; the pane record takes one of
    // its own at once (the store keeps one record of a kind per identifier, so the other column's
    // and the other pane's records stay).
    record->setIdentifier(uuidString(QUuid::createUuid()));
    if (!wrapper)
        record->deleteSettings();
    return wrapper;
}

} // namespace

// The column's root view: tells the controller when it is shown and hidden on screen.
class QOColumnViewController::RootView : public QWidget {
public:
    explicit RootView(QOColumnViewController *controller) : m_controller(controller) {}

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // Spontaneous events come from the window system, for instance when the window is
        // minimised or restored. They are passed over, so the modules stay registered with the
        // host through a minimise.
        if (!event->spontaneous() && m_controller)
            m_controller->viewWillAppear();
    }
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        if (!event->spontaneous() && m_controller)
            m_controller->viewWillDisappear();
    }

private:
    QPointer<QOColumnViewController> m_controller;
};

QOColumnViewController::QOColumnViewController(quint16 browserID, QOPluginHost *host, ZKBrowserOptionsModelPtr browserOptions)
    : m_browserID(browserID), m_host(host), m_browserOptions(std::move(browserOptions))
{
    m_peekpane = makeModule(kQOPeekpaneBundleIdentifier, host);
    m_factsheet = makeModule(kQOFactsheetBundleIdentifier, host);
    // Gives the new records their browser for the current state of the panes; the observer below
    // takes care of later swaps.
    matchpanesSwapped();
    if (m_browserOptions)
        m_browserOptions->addObserver(this, [this](const ZKNotification &n) {
            if (n.containsKey(QStringLiteral("dualBrowserSwapped")))
                matchpanesSwapped();
        });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &QOColumnViewController::applicationWillTerminate);
    // Starting a running single-shot timer again restarts it, so quick clicks merge into one
    // action. Clicks at 0 and 30 ms give one timeout at about 80 ms, and the toggle then reads the
    // state the button has at that moment.
    for (Pane *pane : {&m_preview, &m_info}) {
        pane->toggleTimer.setSingleShot(true);
        pane->toggleTimer.setInterval(kToggleDelay);
    }
    connect(&m_preview.toggleTimer, &QTimer::timeout, this, [this] {
        // The sender is a QPointer: a button deleted during the delay reads as null and the toggle
        // is dropped.
        if (m_preview.toggleSender)
            togglePreview(m_preview.toggleSender);
    });
    connect(&m_info.toggleTimer, &QTimer::timeout, this, [this] {
        if (m_info.toggleSender)
            toggleInfo(m_info.toggleSender);
    });
}

QOColumnViewController::~QOColumnViewController()
{
    if (m_browserOptions)
        m_browserOptions->removeObserver(this);
    // Drops the info module's notification, which placeModuleViews() subscribed to and whose
    // callback uses this object.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    // The settings popover is the module's (its wrapper keeps it): closed, not deleted.
    if (m_popover)
        m_popover->close();
    // Takes the modules off the host while their wrappers still exist. When the hide event has
    // already done so, m_registered is false and this does nothing.
    viewWillDisappear();
    // The modules own their views: taken out before the column's view goes.
    for (QOModulePluginWrapper *w : {m_peekpane.get(), m_factsheet.get()}) {
        if (!w)
            continue;
        // Only a view that still sits inside the column is detached. Left there, it would be
        // deleted as a child of m_view although its module owns it.
        if (QWidget *v = w->mainViewController())
            if (m_view && m_view->isAncestorOf(v)) {
                v->hide();
                v->setParent(nullptr);
            }
    }
    if (m_view) {
        m_view->removeEventFilter(this);
        delete m_view.data();
    }
    // Has to come before the wrappers are reset, since the records are reached through them.
    deletePaneSettings();
    m_peekpane.reset();
    m_factsheet.reset();
}

QString QOColumnViewController::moduleSettingsIdentifier()
{
    return uuidString(QOUUID::UUIDWithIndex(1));
}

// ---- The view ----

QWidget *QOColumnViewController::view()
{
    // m_view is a QPointer: it is null before the first use and again once a parent has deleted
    // the view, and in both cases a new one is built.
    if (!m_view)
        loadView();
    return m_view;
}

// Appends header, area and gap to the layout of `root`, which must be a QVBoxLayout because it is
// cast without a check. The area stays empty until placeModuleViews() fills it. A checked
// disclosure button stands for an expanded pane.
void QOColumnViewController::buildPane(Pane &pane, const QString &title, bool expanded, QWidget *root)
{
    auto *layout = static_cast<QVBoxLayout *>(root->layout());
    pane.header = new QWidget(root);
    pane.header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(pane.header);
    row->setContentsMargins(4, 0, 4, 0);
    pane.disclosure = new QToolButton(pane.header);
    pane.disclosure->setCheckable(true);
    pane.disclosure->setChecked(expanded);
    pane.disclosure->setAutoRaise(true);
    pane.disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    pane.disclosure->setToolTip(expanded ? tr("Hide %1").arg(title) : tr("Show %1").arg(title));
    // toggled() changes just the arrow and the tooltip; the pane itself moves on clicked(),
    // connected in loadView(). Setting the check state from code therefore redraws the button
    // without collapsing anything. With the button as context, the connection ends together with
    // the pointer it captures.
    connect(pane.disclosure, &QToolButton::toggled, pane.disclosure, [b = pane.disclosure.data(), title](bool on) {
        b->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        b->setToolTip(on ? tr("Hide %1").arg(title) : tr("Show %1").arg(title));
    });
    auto *label = new QLabel(title, pane.header);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    pane.settings = new QToolButton(pane.header);
    pane.settings->setAutoRaise(true);
    pane.settings->setText(QStringLiteral("…"));
    pane.settings->setIcon(QIcon::fromTheme(QStringLiteral("preferences-other")));
    pane.settings->setToolTip(tr("%1 Settings").arg(title));
    row->addWidget(pane.disclosure);
    row->addWidget(label, 1);
    row->addWidget(pane.settings);
    pane.area = new QWidget(root);
    auto *areaLayout = new QVBoxLayout(pane.area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane.header);
    layout->addWidget(pane.area);
    layout->addSpacing(kPaneGap);
}

void QOColumnViewController::loadView()
{
    auto *root = new RootView(this);
    root->setAutoFillBackground(true);
    root->setBackgroundRole(QPalette::Base);
    auto *outer = new QVBoxLayout(root);
    // Without this the layout would force its own minimum size on the widget. The height has to
    // come from setViewHeight() alone, as it differs from the sum of the contents while a pane is
    // animated.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget(root);
    auto *layout = new QVBoxLayout(inner);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    outer->addWidget(inner);
    // Set before placeModuleViews() runs, because setViewHeight() does nothing while m_view is
    // null.
    m_view = root;
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // A pane is built only for a module that exists. Elsewhere a null `area` therefore means that
    // there is no such pane.
    if (m_peekpane) {
        buildPane(m_preview, tr("Preview"), !defaults.boolForKey(kColumnPreviewCollapsedKey), inner);
        // clicked() arrives after the button has changed its check state, so togglePreview() reads
        // the state the user wants, not the old one.
        connect(m_preview.disclosure, &QToolButton::clicked, this, [this] { showPreview(m_preview.disclosure); });
        connect(m_preview.settings, &QToolButton::clicked, this, [this] { showPreviewPreferences(m_preview.settings); });
    }
    if (m_factsheet) {
        buildPane(m_info, tr("Info"), !defaults.boolForKey(kColumnInfoCollapsedKey), inner);
        connect(m_info.disclosure, &QToolButton::clicked, this, [this] { showInfo(m_info.disclosure); });
        connect(m_info.settings, &QToolButton::clicked, this, [this] { showInfoPreferences(m_info.settings); });
    }
    // Takes up the spare height at the bottom, so the panes stay at the top while the view is
    // taller than they are during an animation.
    layout->addStretch(1);
    placeModuleViews();
}

void QOColumnViewController::placeModuleViews()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (m_peekpane) {
        // Adding the view to the area's layout makes it a child of the area; the destructor undoes
        // this before it deletes the column.
        if (QWidget *v = m_peekpane->mainViewController())
            m_preview.area->layout()->addWidget(v);
        m_preview.settings->setEnabled(m_peekpane->settingsViewController() != nullptr);
    }
    if (m_factsheet) {
        QWidget *main = m_factsheet->mainViewController();
        auto *tabs = qobject_cast<QTabWidget *>(main);
        if (main)
            m_info.area->layout()->addWidget(main);
        // The info module may show tabs or one plain view. Measuring and filtering apply to the
        // first tab, or to the whole view when there are no tabs.
        m_infoFirstTab = tabs ? tabs->widget(0) : main;
        if (m_infoFirstTab) {
            // The wheel scrolls the column, not the info.
            m_infoFirstTab->installEventFilter(this);
            m_infoTable = m_infoFirstTab->findChild<QTableView *>();
            if (m_infoTable) {
                m_infoTable->installEventFilter(this);
                // Wheel events over the rows go to the viewport, whereas the resize that
                // eventFilter() looks for is the one of the table itself, so both are watched.
                m_infoTable->viewport()->installEventFilter(this);
            }
            // Subscribed with this column's first tab as the object, which is what tells its
            // updates from those of the info pane in another column.
            ZKNotificationCenter::defaultCenter().addObserver(this, kQOFactsheetEventNotification, m_infoFirstTab.data(),
                                                              [this](const ZKNotification &) { selectionUpdated(); });
        }
        m_info.settings->setEnabled(m_factsheet->settingsViewController() != nullptr);
    }
    m_previewHeight = kPreviewHeight;
    // Without a table there are no rows to add up, so the size hint of the first tab is taken
    // instead.
    if (m_infoTable)
        measureInfo();
    else
        m_infoHeight = m_infoFirstTab ? m_infoFirstTab->sizeHint().height() : 0;
    // The condition covers both tests: the height is 0 when the pane does not exist or is
    // collapsed. The measured heights are kept in either case, for a later expansion.
    const int preview = !m_preview.area || defaults.boolForKey(kColumnPreviewCollapsedKey) ? 0 : m_previewHeight;
    const int info = !m_info.area || defaults.boolForKey(kColumnInfoCollapsedKey) ? 0 : m_infoHeight;
    m_preview.constant = preview;
    m_info.constant = info;
    if (m_preview.area)
        m_preview.area->setFixedHeight(preview);
    if (m_info.area)
        m_info.area->setFixedHeight(info);
    updateViewHeight(preview, info);
}

int QOColumnViewController::fixedHeight() const
{
    // Headers and gaps stay when a pane is collapsed, so this depends on the modules alone: 68
    // points with both, 34 with one.
    return (m_peekpane ? kPaneChromeHeight : 0) + (m_factsheet ? kPaneChromeHeight : 0);
}

int QOColumnViewController::previewConstant() const
{
    // While the pane is animated this is already the height it is heading for, so toggling one
    // pane counts the other at its final size.
    return m_preview.area ? m_preview.constant : 0;
}

int QOColumnViewController::infoConstant() const
{
    return m_info.area ? m_info.constant : 0;
}

void QOColumnViewController::setViewHeight(int height)
{
    // Fixed: the column that holds the view gives it its width, never its height.
    if (m_view)
        m_view->setFixedHeight(height);
}

void QOColumnViewController::updateViewHeight(int previewConstant, int infoConstant)
{
    // With both modules, an open preview and 60 points of info rows this gives 200 + 60 + 68 =
    // 328; with the preview collapsed, 0 + 60 + 68 = 128.
    setViewHeight(previewConstant + infoConstant + fixedHeight());
}

QAbstractButton *QOColumnViewController::previewDisclosureButton() const { return m_preview.disclosure; }
QAbstractButton *QOColumnViewController::infoDisclosureButton() const { return m_info.disclosure; }
QAbstractButton *QOColumnViewController::previewSettingsButton() const { return m_preview.settings; }
QAbstractButton *QOColumnViewController::infoSettingsButton() const { return m_info.settings; }

QWidget *QOColumnViewController::presentedViewController() const
{
    // A closed popover stays in m_popover because the module keeps it, so visibility decides, not
    // the pointer.
    return m_popover && m_popover->isVisible() ? m_popover.data() : nullptr;
}

// ---- Shown and hidden ----

void QOColumnViewController::viewWillAppear()
{
    // Makes repeated calls harmless: the modules are added once per showing. Without a host the
    // flag stays false and viewWillDisappear() has nothing to undo.
    if (m_registered || !m_host)
        return;
    m_registered = true;
    for (QOModulePluginWrapper *w : {m_peekpane.get(), m_factsheet.get()})
        if (w)
            m_host->addModulePlugin(w);
    matchpanesSwapped();
}

void QOColumnViewController::viewWillDisappear()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (!m_host)
        return;
    for (QOModulePluginWrapper *w : {m_peekpane.get(), m_factsheet.get()})
        if (w)
            m_host->removeModulePlugin(w);
}

void QOColumnViewController::matchpanesSwapped()
{
    // Browser 1 is itself and any other number counts as 2. For browser 2 the records get 2
    // normally and 1 while the panes are swapped.
    const quint16 own = m_browserID == 1 ? 1 : 2;
    const quint16 other = own == 1 ? 2 : 1;
    const quint16 id = m_browserOptions && m_browserOptions->dualBrowserSwapped() ? other : own;
    for (QOModulePluginWrapper *w : {m_peekpane.get(), m_factsheet.get()})
        if (w && w->settings() && !w->settings()->isDeleted())
            w->settings()->setBrowserID(id);
}

// ---- Collapsing and expanding ----

void QOColumnViewController::showPreview(QAbstractButton *sender)
{
    m_preview.toggleSender = sender;
    m_preview.toggleTimer.start();
}

void QOColumnViewController::showInfo(QAbstractButton *sender)
{
    m_info.toggleSender = sender;
    m_info.toggleTimer.start();
}

void QOColumnViewController::animatePane(Pane &pane, int target, std::function<void()> done)
{
    // A stop halfway does not emit finished(), so the `done` of the interrupted animation is not
    // run. A collapse reversed in the middle thus does not shrink the column afterwards.
    if (pane.animation)
        pane.animation->stop();
    // The pane's height reads as the target from now on; the area follows the animation.
    pane.constant = target;
    auto *animation = new QVariantAnimation(this);
    pane.animation = animation;
    animation->setDuration(kAnimationDuration);
    // setFixedHeight() sets the minimum too, so this is the height last given to the area. A pane
    // stopped at 120 on its way to 200 collapses from 120, without a jump.
    animation->setStartValue(pane.area ? pane.area->minimumHeight() : 0);
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<QWidget> area = pane.area;
    connect(animation, &QVariantAnimation::valueChanged, this, [area](const QVariant &v) {
        if (area)
            area->setFixedHeight(v.toInt());
    });
    connect(animation, &QVariantAnimation::finished, this, [area, target, done = std::move(done)] {
        if (area)
            area->setFixedHeight(target);
        done();
    });
    // The animation deletes itself once it stops, and the QPointer in the pane then becomes null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QOColumnViewController::togglePreview(QAbstractButton *sender)
{
    if (!sender || !m_preview.area)
        return;
    // The button has already flipped, so unchecked means that the user has just asked for a
    // collapse.
    const bool collapse = !sender->isChecked();
    ZKUserDefaults::standardUserDefaults().setBool(kColumnPreviewCollapsedKey, collapse);
    // From here to the end of the animation infoFrameUpdated() ignores resizes of the table.
    m_collapsing = true;
    const int target = collapse ? 0 : kPreviewHeight;
    const int height = target + infoConstant() + fixedHeight();
    // The column grows before the area does and shrinks after it, so it has room for the pane
    // throughout. With 60 points of info, expanding goes from 128 to 328 at once while the area
    // grows from 0 to 200; collapsing holds 328 until the end.
    if (!collapse)
        setViewHeight(height);
    animatePane(m_preview, target, [this, collapse, height] {
        if (collapse)
            setViewHeight(height);
        m_collapsing = false;
    });
}

void QOColumnViewController::toggleInfo(QAbstractButton *sender)
{
    if (!sender || !m_info.area)
        return;
    const bool collapse = !sender->isChecked();
    ZKUserDefaults::standardUserDefaults().setBool(kColumnInfoCollapsedKey, collapse);
    m_collapsing = true;
    // selectionUpdated() measures even while the pane is collapsed, so this is the height of the
    // latest rows and not of those shown before the collapse.
    const int target = collapse ? 0 : m_infoHeight;
    const int height = previewConstant() + target + fixedHeight();
    if (!collapse)
        setViewHeight(height);
    animatePane(m_info, target, [this, collapse, height] {
        if (collapse)
            setViewHeight(height);
        // The table's own frame changes settle first: they are not measures of new content.
        QTimer::singleShot(kInfoSettleDelay, this, [this] { m_collapsing = false; });
    });
}

// ---- Measuring the info ----

void QOColumnViewController::measureInfo()
{
    // Adds up the actual row heights, as rows can differ: 20, 20 and 34 give 74. No table, no
    // model or no rows give 0. The width is stored with the result, since infoFrameUpdated()
    // compares against it.
    int height = 0;
    if (QTableView *table = m_infoTable) {
        const int rows = table->model() ? table->model()->rowCount() : 0;
        for (int r = 0; r < rows; ++r)
            height += table->rowHeight(r);
        m_infoWidth = table->width();
    }
    m_infoHeight = height;
}

void QOColumnViewController::selectionUpdated()
{
    measureInfo();
    // A collapsed pane keeps a height of 0, while m_infoHeight takes the new measure.
    const int info = ZKUserDefaults::standardUserDefaults().boolForKey(kColumnInfoCollapsedKey) ? 0 : m_infoHeight;
    m_info.constant = info;
    // A running animation sets the area's height at each step, so it is not set from here at the
    // same time.
    if (m_info.area && !(m_info.animation && m_info.animation->state() == QAbstractAnimation::Running))
        m_info.area->setFixedHeight(info);
    updateViewHeight(previewConstant(), info);
}

void QOColumnViewController::infoFrameUpdated()
{
    // Only a new width calls for a new measure, as it can wrap the text differently. Height
    // changes follow from the heights set here, and reacting to them would make the column answer
    // its own changes.
    if (m_collapsing || !m_infoTable || m_infoTable->width() == m_infoWidth)
        return;
    selectionUpdated();
}

bool QOColumnViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Without a parent there is nothing to scroll, and the event takes its normal way.
    if (event->type() == QEvent::Wheel && m_view && m_view->parentWidget()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QWidget *target = m_view->parentWidget();
        // The position in a wheel event is relative to its receiver, so a copy is made with the
        // position mapped to the parent; deltas, phase and modifiers are carried over. Returning
        // true keeps the table from scrolling as well.
        QWheelEvent copy(target->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                         wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted());
        QCoreApplication::sendEvent(target, &copy);
        return true;
    }
    // The widget has its new geometry by the time this event arrives, so width() can be compared
    // at once. The event still goes on to the table.
    if (event->type() == QEvent::Resize && watched == m_infoTable)
        infoFrameUpdated();
    return QObject::eventFilter(watched, event);
}

// ---- Settings ----

void QOColumnViewController::showPreviewPreferences(QWidget *sender)
{
    showPreferences(m_peekpane.get(), sender);
}

void QOColumnViewController::showInfoPreferences(QWidget *sender)
{
    showPreferences(m_factsheet.get(), sender);
}

void QOColumnViewController::showPreferences(QOModulePluginWrapper *wrapper, QWidget *sender)
{
    if (!wrapper || !sender)
        return;
    // The column form of the module's settings popover: its options and presets.
    QOModuleSettingsViewController *popover = wrapper->settingsPopover();
    if (m_popover && m_popover->isVisible()) {
        // One popover at a time: its own button closes it, the other does nothing.
        if (m_popover == popover)
            m_popover->close();
        return;
    }
    if (!popover)
        return;
    m_popover = popover;
    popover->showRelativeTo(sender);
}

// ---- The end ----

void QOColumnViewController::deletePaneSettings()
{
    // Runs at termination and again in the destructor; the isDeleted() test turns the second run
    // into a no-op.
    for (QOModulePluginWrapper *w : {m_peekpane.get(), m_factsheet.get()})
        if (w && w->settings() && !w->settings()->isDeleted())
            w->settings()->deleteSettings();
}

void QOColumnViewController::applicationWillTerminate()
{
    deletePaneSettings();
    // The store saves at termination before this runs: the deletion is saved here.
    if (QOCoreDataManager *store = QOCoreDataManager::sharedManager())
        store->save();
}
