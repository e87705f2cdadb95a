/*
 * Runs the preferences window: one instance at a time, with a toolbar that switches panes and a
 * Features pane that holds a table of sub-panes. Views come from replaceable factories, are made
 * when first needed and are then kept for the life of the window. Toolbar clicks, table selections
 * and showPanel all end in installView, which saves the choice, sizes the window and places the
 * view. An application-wide event filter keeps the views placed while the window resizes and
 * offers key events to the sub-pane shown. windowDidLoad has to run before any pane can be
 * installed, as it builds the model, the toolbar and the Features view.
 */
#include "ZKPreferencesController.h"

#include "QOFileOperationPrefsView.h"
#include "QOLabelsPrefsView.h"
#include "ZKAppearancePrefsView.h"
#include "ZKBrowserPrefsView.h"
#include "ZKCompressionPrefsView.h"
#include "ZKContextMenuPrefsView.h"
#include "ZKDesktopPrefsView.h"
#include "ZKDropboxPrefsView.h"
#include "ZKFileComparisonPrefsView.h"
#include "ZKGeneralPrefsView.h"
#include "ZKPreviewPrefsView.h"
#include "ZKTerminalPrefsView.h"
#include "ZKTextEditorPrefsView.h"
#include "ZKKeyboardPrefsView.h"
#include "ZKNetworkPrefsView.h"
#include "ZKUserDefaults.h"
#include "ZKWindowSaveHelper.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <cmath>

namespace {
// A QPointer, so it turns null by itself when the closed window is deleted, and the next show()
// makes a new one.
QPointer<ZKPreferencesController> &currentController()
{
    static QPointer<ZKPreferencesController> controller;
    return controller;
}

// Gives the buttons' order from left to right and is also the list of identifiers setPaneFactory
// accepts.
const QStringList &toolbarOrder()
{
    static const QStringList order = {ZKPreferencesController::kGeneral, ZKPreferencesController::kBrowser,
                                      ZKPreferencesController::kFeatures, ZKPreferencesController::kAppearance,
                                      ZKPreferencesController::kFinder};
    return order;
}

// The toolbar panes this framework brings.
QMap<QString, ZKPreferencesController::ViewFactory> builtInPanes()
{
    return {
        {ZKPreferencesController::kGeneral, [] { return new ZKGeneralPrefsView; }},
        {ZKPreferencesController::kBrowser, [] { return new ZKBrowserPrefsView; }},
        {ZKPreferencesController::kAppearance, [] { return new ZKAppearancePrefsView; }},
    };
}

// Starts as a copy of the built-in panes at first use; setPaneFactory changes it and
// resetFactories puts the copy back.
QMap<QString, ZKPreferencesController::ViewFactory> &paneFactories()
{
    static QMap<QString, ZKPreferencesController::ViewFactory> factories = builtInPanes();
    return factories;
}

// The sub-panes this framework brings.
QMap<int, ZKPreferencesController::ViewFactory> builtInFeatures()
{
    return {
        {ZKPreferencesController::Compression, [] { return new ZKCompressionPrefsView; }},
        {ZKPreferencesController::Keyboard, [] { return new ZKKeyboardPrefsView; }},
        {ZKPreferencesController::ContextualMenu, [] { return new ZKContextMenuPrefsView; }},
        {ZKPreferencesController::FileOperation, [] { return new QOFileOperationPrefsView; }},
        {ZKPreferencesController::TextEditor, [] { return new ZKTextEditorPrefsView; }},
        {ZKPreferencesController::Preview, [] { return new ZKPreviewPrefsView; }},
        {ZKPreferencesController::Terminal, [] { return new ZKTerminalPrefsView; }},
        {ZKPreferencesController::FileComparison, [] { return new ZKFileComparisonPrefsView; }},
        {ZKPreferencesController::Labels, [] { return new QOLabelsPrefsView; }},
        {ZKPreferencesController::Network, [] { return new ZKNetworkPrefsView; }},
        {ZKPreferencesController::Desktop, [] { return new ZKDesktopPrefsView; }},
        {ZKPreferencesController::Dropbox, [] { return new ZKDropboxPrefsView; }},
    };
}

// The keys matter as much as the factories: windowDidLoad hands them to the model as the sub-panes
// this window has.
QMap<int, ZKPreferencesController::ViewFactory> &featureFactories()
{
    static QMap<int, ZKPreferencesController::ViewFactory> factories = builtInFeatures();
    return factories;
}

QIcon toolbarIcon(const QString &identifier)
{
    static const QMap<QString, QString> themeNames = {
        {ZKPreferencesController::kGeneral, QStringLiteral("preferences-system")},
        {ZKPreferencesController::kBrowser, QStringLiteral("system-file-manager")},
        {ZKPreferencesController::kFeatures, QStringLiteral("applications-utilities")},
        {ZKPreferencesController::kAppearance, QStringLiteral("preferences-desktop-theme")},
        {ZKPreferencesController::kFinder, QStringLiteral("system-file-manager")},
    };
    QIcon icon = QIcon::fromTheme(themeNames.value(identifier));
    // Any other identifier, or an icon the theme lacks: the document icon.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

// The size a pane or sub-pane asks for: its fixed size, else what its layout wants.
QSize fixedSizeOf(QWidget *view)
{
    if (!view)
        return {0, 0};
    // Equal limits mean the size is already fixed, either by the view itself or by an earlier call
    // here, so asking again gives the same answer without a new layout pass.
    if (view->minimumSize() == view->maximumSize())
        return view->minimumSize();
    view->adjustSize();
    view->setFixedSize(view->size());
    return view->size();
}

// A view made by `factory` inside `parent`, hidden until it is placed, its size fixed.
QWidget *makeView(const ZKPreferencesController::ViewFactory &factory, QWidget *parent)
{
    // An empty factory, as a lookup of an unknown identifier returns, must not be called; it
    // yields null, and callers treat that as "no such view".
    QWidget *view = factory ? factory() : nullptr;
    if (!view)
        return nullptr;
    view->setParent(parent);
    // Hidden explicitly, because a child that was never hidden would appear together with its
    // parent.
    view->hide();
    fixedSizeOf(view);
    return view;
}
} // namespace

// Features is refused because the controller builds that pane itself. An empty factory removes the
// pane. The toolbar is built once per window, so an open window keeps the buttons it has and a
// change to them shows in the next one.
void ZKPreferencesController::setPaneFactory(const QString &identifier, ViewFactory factory)
{
    if (identifier == kFeatures || !toolbarOrder().contains(identifier))
        return;
    if (factory)
        paneFactories().insert(identifier, std::move(factory));
    else
        paneFactories().remove(identifier);
}

// Takes identifiers from 0 up to, but not including, kFeatureCount and ignores others; an empty
// factory removes the sub-pane. The rows of an open window are already built and do not change.
void ZKPreferencesController::setFeatureFactory(int identifier, ViewFactory factory)
{
    if (identifier < 0 || identifier >= ZKPrefsTableModel::kFeatureCount)
        return;
    if (factory)
        featureFactories().insert(identifier, std::move(factory));
    else
        featureFactories().remove(identifier);
}

void ZKPreferencesController::resetFactories()
{
    paneFactories() = builtInPanes();
    featureFactories() = builtInFeatures();
}

// Opens the window or brings the existing one forward, then applies the panel request. The pane is
// installed before the window becomes visible, so its first size is set at once rather than
// animated.
ZKPreferencesController *ZKPreferencesController::show(int panel)
{
    ZKPreferencesController *controller = currentController();
    if (!controller) {
        controller = new ZKPreferencesController;
        currentController() = controller;
        controller->windowDidLoad();
        // Qualified because the static show(int) of this class hides the one inherited from
        // QWidget.
        controller->QMainWindow::show();
    }
    controller->raise();
    controller->activateWindow();
    controller->showPanel(panel);
    return controller;
}

ZKPreferencesController *ZKPreferencesController::current()
{
    return currentController();
}

ZKPreferencesController::ZKPreferencesController()
{
    // Closing deletes the window with its cached views; nobody else has to delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ZKPreferencesController"));
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("ZKPreferencesContent"));
    setCentralWidget(m_content);
    // Sees the content's and the Features view's resizes, and the keys of the sub-panes.
    qApp->installEventFilter(this);
}

// The filter and a running animation both work on this window, so they are ended before its
// members and children go.
ZKPreferencesController::~ZKPreferencesController()
{
    qApp->removeEventFilter(this);
    if (m_resize)
        m_resize->stop();
}

// Gives "ZKPreferencesController-viewID". The class name is part of the key, so renaming the class
// would lose the saved pane; the same holds for the selected row and the saved frame.
QString ZKPreferencesController::defaultsKey_viewID()
{
    return QStringLiteral("%1-viewID").arg(QLatin1String(staticMetaObject.className()));
}

QString ZKPreferencesController::defaultsKey_selectedIndex()
{
    return QStringLiteral("%1-selectedIndex").arg(QLatin1String(staticMetaObject.className()));
}

// Returns an empty string for an unknown identifier. stateFromPreferences relies on that to reject
// stored values, so each new toolbar pane needs a name here.
QString ZKPreferencesController::displayNameForViewID(const QString &identifier)
{
    if (identifier == kGeneral)
        return QCoreApplication::translate("preferencesUI", "General");
    if (identifier == kBrowser)
        return QCoreApplication::translate("preferencesUI", "Browser");
    if (identifier == kFeatures)
        return QCoreApplication::translate("preferencesUI", "Features");
    if (identifier == kAppearance)
        return QCoreApplication::translate("preferencesUI", "Appearance");
    if (identifier == kFinder)
        return QCoreApplication::translate("preferencesUI", "Finder");
    return {};
}

QString ZKPreferencesController::stateFromPreferences(int *selectedIndex)
{
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (selectedIndex) {
        // Only a whole number below 12 names a row; text, fractions and negative numbers do not.
        const QVariant stored = defaults.objectForKey(defaultsKey_selectedIndex());
        bool ok = false;
        const qlonglong index = stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray
                                    ? 0
                                    : stored.toLongLong(&ok);
        // Comparing with the double catches fractions: 3.0 converts to 3 and is kept, while 2.5
        // converts to a whole number that differs from it and gives row 0. So do -1 and
        // kFeatureCount itself.
        const bool whole = ok && stored.toDouble() == double(index);
        *selectedIndex = whole && index >= 0 && index < ZKPrefsTableModel::kFeatureCount ? int(index) : 0;
    }
    // A value that is not text counts as empty, which has no display name and therefore ends as
    // General.
    const QVariant viewID = defaults.objectForKey(defaultsKey_viewID());
    const QString identifier = viewID.typeId() == QMetaType::QString ? viewID.toString() : QString();
    return displayNameForViewID(identifier).isEmpty() ? kGeneral : identifier;
}

void ZKPreferencesController::windowDidLoad()
{
    // Centred on its screen unless a saved frame says otherwise.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    m_frameSaver = ZKWindowSaveHelper::helper(this, QString::fromLatin1(staticMetaObject.className()));
    m_frameSaver->setFrameUsingAutosaveName(false);

    // Has to come before buildFeaturesView, which fills its table from the model, and so does
    // m_idealWidth, which sets the first width of the container.
    m_model = ZKPrefsModel::model(featureFactories().keys());
    m_idealWidth = kIdealContainerWidth;
    buildToolbar();
    m_featuresView = buildFeaturesView();
    m_featuresView->hide();
    // Any change of the selected row brings up Features, except while m_syncingTable is set: then
    // the code that set the flag does the installing itself.
    m_model->setSelectionObserver([this] {
        if (!m_syncingTable)
            installView(kFeatures);
    });

    int index = 0;
    // Read before the selection is set below, because the observer may install Features at that
    // point and overwrite the saved pane.
    const QString stored = stateFromPreferences(&index);
    // A stored row the window does not offer opens the first one.
    if (!m_model->hasRow(index) && !m_model->tableContents().isEmpty())
        index = m_model->tableContents().first()->identifier;
    m_model->setSelectedIndex(index);
    // A stored pane without a view (the Finder pane, which this desktop has no use for) opens
    // General, else Features.
    QString pane = stored;
    // Features is a sure fallback, since buildToolbar adds its button even when no factory is
    // registered.
    if (!m_toolbarItems.contains(pane))
        pane = m_toolbarItems.contains(kGeneral) ? kGeneral : kFeatures;
    installView(pane);
}

void ZKPreferencesController::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("ZKPrefsToolbarController"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    // With the toggle action hidden and no context menu, the user has no menu for hiding the
    // toolbar, the only way between panes.
    m_toolbar->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_toolbarGroup = new QActionGroup(this);
    m_toolbarGroup->setExclusive(true);
    for (const QString &identifier : toolbarOrder()) {
        // Panes without a factory get no button, and installView refuses an identifier without a
        // button.
        if (identifier != kFeatures && !paneFactories().contains(identifier))
            continue;
        QAction *item = m_toolbar->addAction(toolbarIcon(identifier), displayNameForViewID(identifier));
        item->setObjectName(identifier);
        item->setData(identifier);
        item->setCheckable(true);
        m_toolbarGroup->addAction(item);
        m_toolbarItems.insert(identifier, item);
        // triggered, unlike toggled, is not emitted by setChecked, so installView can check the
        // button without calling itself again.
        connect(item, &QAction::triggered, this, [this, identifier] { installView(identifier); });
    }
    validateToolbarItems();
}

QWidget *ZKPreferencesController::buildFeaturesView()
{
    auto *view = new QWidget(m_content);
    view->setObjectName(QStringLiteral("featuresView"));
    m_featuresTable = new QListWidget(view);
    m_featuresTable->setObjectName(QStringLiteral("featuresTable"));
    m_featuresTable->setIconSize(QSize(16, 16));
    m_featuresTable->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const auto &row : m_model->tableContents()) {
        auto *item = new QListWidgetItem(row->image, row->name, m_featuresTable);
        item->setData(Qt::UserRole, row->identifier);
    }
    // A click goes to the model first, whose observer then installs the sub-pane. Null comes when
    // no row is current; changes made by installView itself are skipped through the flag.
    connect(m_featuresTable, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item && !m_syncingTable)
            m_model->setSelectedIndex(item->data(Qt::UserRole).toInt());
    });
    m_featuresIcon = new QLabel(view);
    m_featuresIcon->setObjectName(QStringLiteral("featuresIconView"));
    m_featuresTitle = new QLabel(view);
    m_featuresTitle->setObjectName(QStringLiteral("featuresTitleView"));
    QFont bold = m_featuresTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_featuresTitle->setFont(bold);
    m_featuresContainer = new QWidget(view);
    m_featuresContainer->setObjectName(QStringLiteral("featuresContainerView"));
    // Only a starting geometry; layOutFeaturesView replaces it once the view has its real size.
    m_featuresContainer->setGeometry(kFeaturesTableWidth, kFeaturesHeaderHeight, int(m_idealWidth), kMinimumFeaturesHeight - kFeaturesHeaderHeight);
    return view;
}

// Places the table at the left over the full height, the icon and title in the header, and the
// container in the rest. Widths and heights are held at 0 or more, as the view can be very small
// for a moment.
void ZKPreferencesController::layOutFeaturesView()
{
    const QSize size = m_featuresView->size();
    m_featuresTable->setGeometry(0, 0, kFeaturesTableWidth, size.height());
    constexpr int kMargin = 8;
    m_featuresIcon->setGeometry(kFeaturesTableWidth + kMargin, kMargin, 32, 32);
    // The title starts 48 pixels right of the table (margin, icon, margin) and leaves a margin at
    // the end: with 500 pixels beside the table it is 444 wide.
    m_featuresTitle->setGeometry(kFeaturesTableWidth + 2 * kMargin + 32, kMargin,
                                 std::max(0, size.width() - kFeaturesTableWidth - 3 * kMargin - 32), 32);
    m_featuresContainer->setGeometry(kFeaturesTableWidth, kFeaturesHeaderHeight, std::max(0, size.width() - kFeaturesTableWidth),
                                     std::max(0, size.height() - kFeaturesHeaderHeight));
    if (m_shownFeature) {
        const QSize sub = m_shownFeature->size();
        // floor keeps the rounding to the left on both sides of zero: a container of 501 and a
        // sub-pane of 440 give 30, while 439 and 440 give -1, where a plain cast would give 0.
        m_shownFeature->move(int(std::floor((m_featuresContainer->width() - sub.width()) / 2.0)), 0);
    }
}

void ZKPreferencesController::layOutShownPane()
{
    if (!m_shownPane)
        return;
    // Features fills the whole content. Its own resize event then reaches eventFilter, which lays
    // out its inside; the other panes keep their fixed size and are only moved.
    if (m_shownPane == m_featuresView) {
        m_featuresView->setGeometry(m_content->rect());
        return;
    }
    // Centred across, touching the top.
    m_shownPane->move(int(std::floor((m_content->width() - m_shownPane->width()) / 2.0)), 0);
}

// Returns the kept view, or makes and keeps it. A factory that yields null is not remembered, so
// it is asked again next time.
QWidget *ZKPreferencesController::paneView(const QString &identifier)
{
    if (identifier == kFeatures)
        return m_featuresView;
    if (QWidget *view = m_views.value(identifier))
        return view;
    QWidget *view = makeView(paneFactories().value(identifier), m_content);
    if (view)
        m_views.insert(identifier, view);
    return view;
}

// Works like paneView, but looks for a kept view before it checks that the model has the row. The
// container owns the view.
QWidget *ZKPreferencesController::featureView(int identifier)
{
    if (QWidget *view = m_featureViews.value(identifier))
        return view;
    if (!m_model->hasRow(identifier))
        return nullptr;
    QWidget *view = makeView(featureFactories().value(identifier), m_featuresContainer);
    if (view)
        m_featureViews.insert(identifier, view);
    return view;
}

// The one place that switches panes, also called when only the sub-pane changes. An unknown
// identifier or a pane without a view returns before anything is saved, so the present pane stays
// as it is.
void ZKPreferencesController::installView(const QString &identifier)
{
    if (!m_toolbarItems.contains(identifier))
        return;
    QWidget *pane = paneView(identifier);
    if (!pane)
        return;
    ZKUserDefaults::standardUserDefaults().setObject(defaultsKey_viewID(), identifier);
    m_toolbarItems.value(identifier)->setChecked(true);

    QSize content;
    QWidget *sub = nullptr;
    if (identifier == kFeatures) {
        const auto selected = m_model->selectedModel();
        sub = selected ? featureView(selected->identifier) : nullptr;
        // Hidden here because the Features pane itself may stay on screen while its sub-pane is
        // exchanged.
        if (m_shownFeature && m_shownFeature != sub)
            m_shownFeature->hide();
        // Measures the sub-pane and never m_featuresView, whose size must stay free to follow the
        // content. Without a sub-pane this is 0 by 0 and the minimums below decide.
        const QSize subSize = fixedSizeOf(sub);
        content.setHeight(std::max(kMinimumFeaturesHeight, subSize.height() + kFeaturesHeaderHeight));
        // The room left of the container, where the table sits, comes on top.
        content.setWidth(int(std::max<double>(subSize.width(), m_idealWidth)) + kFeaturesTableWidth);
    } else {
        // The larger of pane and minimum wins in each direction: with an ideal width of 600, a
        // pane 440 wide gets 600 and one of 700 gets 700.
        const QSize paneSize = fixedSizeOf(pane);
        content.setHeight(std::max(kMinimumPaneHeight, paneSize.height()));
        content.setWidth(int(std::max<double>(paneSize.width(), m_idealWidth)));
    }

    // True when another row is chosen within Features; the pane then stays visible and only the
    // sub-pane changes.
    const bool wasShown = m_shownPane == pane;
    if (m_shownPane && !wasShown)
        m_shownPane->hide();
    m_currentViewID = identifier;
    setWindowTitle(displayNameForViewID(identifier));
    setContentSize(content);
    // Placed by hand, because the resize may change nothing or be just beginning; later steps are
    // followed through eventFilter.
    if (!wasShown) {
        m_shownPane = pane;
        layOutShownPane();
        pane->show();
    }
    if (identifier == kFeatures) {
        m_shownFeature = sub;
        const auto selected = m_model->selectedModel();
        m_featuresTitle->setText(selected ? selected->name : QString());
        m_featuresIcon->setPixmap(selected && !selected->largeImage.isNull() ? selected->largeImage.pixmap(32, 32) : QPixmap());
        layOutFeaturesView();
        if (sub)
            sub->show();
        // The table follows the model (a row chosen by showPanel).
        m_syncingTable = true;
        // setCurrentRow emits currentItemChanged. Without the flag its handler would set the
        // model's selection again and could lead back into this method.
        for (int row = 0; row < m_featuresTable->count(); ++row)
            if (selected && m_featuresTable->item(row)->data(Qt::UserRole).toInt() == selected->identifier)
                m_featuresTable->setCurrentRow(row);
        m_syncingTable = false;
        // Saved only with Features showing, so visiting another pane leaves the remembered row
        // alone.
        if (selected)
            ZKUserDefaults::standardUserDefaults().setInteger(defaultsKey_selectedIndex(), selected->identifier);
    }
}

// Takes the size of the content area and adds the toolbar's height: 600 by 400 with a toolbar of
// 60 makes a window of 600 by 460. A visible window glides to the new size; at the end the size is
// fixed, so the user cannot change it.
void ZKPreferencesController::setContentSize(QSize size)
{
    // An animation stopped midway does not emit finished, so the size it was heading for is not
    // applied over the new one.
    if (m_resize)
        m_resize->stop();
    // Above the content area there is only the toolbar.
    const QSize windowSize = size + QSize(0, m_toolbar->isHidden() ? 0 : m_toolbar->sizeHint().height());
    // The limits from the last setFixedSize would hold the window at its old size, so they are
    // lifted first.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The top edge stays where it is.
    const QRect target(geometry().topLeft(), windowSize);
    if (!isVisible() || geometry().size() == windowSize) {
        setGeometry(target);
        setFixedSize(windowSize);
        return;
    }
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(kResizeDuration);
    animation->setStartValue(geometry());
    animation->setEndValue(target);
    // Fixed only at the end, since a fixed size would block the steps in between.
    connect(animation, &QPropertyAnimation::finished, this, [this, windowSize] { setFixedSize(windowSize); });
    m_resize = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Jumps a running animation to its end. Reaching the end emits finished, so the size is fixed just
// as after a full run; without an animation nothing happens.
void ZKPreferencesController::finishResize()
{
    if (m_resize)
        m_resize->setCurrentTime(m_resize->duration());
}

// Empty until windowDidLoad has built the label.
QString ZKPreferencesController::featuresTitle() const
{
    return m_featuresTitle ? m_featuresTitle->text() : QString();
}

// Only ShowContextualMenu does anything, and only if its row exists; other values leave the
// present pane.
void ZKPreferencesController::showPanel(int panel)
{
    if (panel != ShowContextualMenu || !m_model->hasRow(ContextualMenu))
        return;
    // The flag keeps the observer out, so Features is installed once, by the call below, whether
    // or not the selection really changes.
    m_syncingTable = true;
    m_model->setSelectedIndex(ContextualMenu);
    m_syncingTable = false;
    installView(kFeatures);
}

namespace {
// Finds the sub-pane that may receive keys, or null. The identifier is checked because
// m_shownFeature stays set after a switch to another pane. The cast goes from QWidget across to an
// unrelated interface, so it needs dynamic_cast; it gives null for a sub-pane that does not
// implement it.
ZKPrefsKeyFilterClient *keyClient(const QString &viewID, QWidget *shownFeature)
{
    if (viewID != ZKPreferencesController::kFeatures || !shownFeature || !shownFeature->isVisible())
        return nullptr;
    return dynamic_cast<ZKPrefsKeyFilterClient *>(shownFeature);
}
} // namespace

// True means the sub-pane used the key; false lets it go its normal way, also when there is no
// sub-pane that wants keys.
bool ZKPreferencesController::keyFilter_handleKeyEvent(QKeyEvent *event)
{
    ZKPrefsKeyFilterClient *client = keyClient(m_currentViewID, m_shownFeature);
    return client && client->keyFilter_handleKeyEvent(event);
}

// Asks whether the sub-pane wants a key before shortcuts are tried; the work itself is left to
// keyFilter_handleKeyEvent when the press arrives.
bool ZKPreferencesController::keyFilter_intercepts(QKeyEvent *event)
{
    ZKPrefsKeyFilterClient *client = keyClient(m_currentViewID, m_shownFeature);
    return client && client->keyFilter_intercepts(event);
}

// Called once while the toolbar is built and again on each activation change, which enables the
// buttons when the window becomes active.
void ZKPreferencesController::validateToolbarItems()
{
    // The toolbar answers only while its window is the active one.
    for (QAction *item : std::as_const(m_toolbarItems))
        item->setEnabled(isActiveWindow());
}

void ZKPreferencesController::closeEvent(QCloseEvent *event)
{
    // The frame is saved first, while the window still exists with its geometry.
    if (m_frameSaver)
        m_frameSaver->saveFrameUsingAutosaveName();
    QMainWindow::closeEvent(event);
}

void ZKPreferencesController::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        validateToolbarItems();
    QMainWindow::changeEvent(event);
}

bool ZKPreferencesController::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes are only watched, not consumed, so the widget still gets its event. During an
    // animated resize this keeps the pane centred at each step.
    if (event->type() == QEvent::Resize) {
        if (watched == m_content)
            layOutShownPane();
        else if (watched == m_featuresView)
            layOutFeaturesView();
    }
    // Every event of the application passes here: only keys of this window go further.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    // Qt also sends key events to the window's QWindow, which is not a widget. The type test skips
    // those, makes the cast valid and keeps one press from being handled twice.
    const bool inThisWindow = watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this;
    // A key the sub-pane takes is kept from the shortcuts; its key press follows.
    if (event->type() == QEvent::ShortcutOverride && inThisWindow && keyFilter_intercepts(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && inThisWindow) {
        // Accepting the press and returning true ends it here: neither the focused widget nor its
        // parents see it. If the sub-pane declines, it goes on as usual.
        if (keyFilter_handleKeyEvent(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
