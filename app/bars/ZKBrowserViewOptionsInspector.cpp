/*
 * Runs the floating panel that shows and edits the view options of the window in front. Focus
 * changes and notifications lead to updateCurrentOptions, which finds the target window, assigns
 * its model to the page of its style and calls refreshControls. Controls are registered in
 * m_bindings by page and key: refreshing carries model values into them with signals blocked, and
 * their own signals write the person's changes to the page's model. The model's observer then
 * refreshes the panel. The switch between default and folder options instead writes to the
 * directory attributes store and has the view take a new model.
 */
#include "ZKBrowserViewOptionsInspector.h"

#include "Browser.h"
#include "BrowserModel.h"
#include "ZKBrowserEventHub.h"
#include "ZKBrowserViewController.h"
#include "ZKBrowserViewOptionsToggleButton.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKException.h"
#include "ZKLog.h"
#include "ZKPerform.h"
#include "ZKResponder.h"
#include "ZKSetBackgroundWindowController.h"
#include "ZKStandardImages.h"
#include "ZKStandardMenus.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptionsMgr.h"
#include "ZKWindow.h"
#include "ZKWindowSaveHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace {
const QString kAutosaveName = QStringLiteral("Browser View Options Panel");
const QString kQOUseSystemColors = QStringLiteral("QOUseSystemColors");

// A static inside a function is made at first use, so it does not depend on the start-up order of
// other globals. It stays empty until setFontChooser fills it.
ZKBrowserViewOptionsInspector::FontChooser &fontChooser()
{
    static ZKBrowserViewOptionsInspector::FontChooser chooser;
    return chooser;
}

// The window delegate's answer: a browser window's current browser, or a model of its own.
bool askDelegate(QWidget *window, ZKBrowserViewOptionsInspector::Target *target)
{
    if (!window)
        return false;
    ZKResponder *document = ZKResponderChain::windowDocument(window);
    if (!document)
        return false;
    // Tested first, so a document that offers both interfaces counts as a browser window.
    if (auto *browsers = dynamic_cast<ZKCBMWindowDelegate *>(document)) {
        target->delegate = browsers;
        target->window = window;
        // May be null, and the window still counts as having answered: the target then has neither
        // browser nor model, and the panel shows disabled controls instead of turning to another
        // window.
        target->browser = browsers->CBM_currentBrowser();
        return true;
    }
    if (auto *provider = dynamic_cast<ZKViewOptionsModelProvider *>(document)) {
        target->delegate = provider;
        target->window = window;
        target->model = provider->viewOptionsModel();
        return true;
    }
    return false;
}

// A family "Noto Sans" at 10.5 points reads "Noto Sans 10.5"; whole sizes show no decimals.
QString fontTitle(const QFont &font)
{
    return QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSizeF());
}
} // namespace

// Ties one control to one option key of one page. The two pointers differ for a slider, where the
// whole row is disabled but the bar alone reports changes. Both turn null when their widget is
// destroyed, and refreshControls then passes the binding over.
struct ZKBrowserViewOptionsInspector::Binding {
    ZKBrowserViewOptionsInspector::Page page;
    QString key;
    QPointer<QWidget> control;     // what is enabled and disabled
    QPointer<QObject> source;      // what reports the person's changes (signals blocked while shown)
    std::function<void(const QVariant &)> show;
};

ZKBrowserViewOptionsInspector::ZKBrowserViewOptionsInspector()
{
    setFloatingPanel(true);
    setHidesOnDeactivate(true);
    // Called for its effect, not its result: the window and its controls are to exist before the
    // observers below can report anything.
    window();
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    // This signal and the key-window notification may both report one change of window.
    // updateCurrentOptions works everything out afresh, so a second run comes to the same result.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *) { updateCurrentOptions(); });
    center.addObserver(this, NSWindowDidBecomeKeyNotification, nullptr, [this](const ZKNotification &) { updateCurrentOptions(); });
    // A view took another options model (a new view style, a folder with options of its own):
    // looked at once the view has switched.
    center.addObserver(this, ZKBrowserViewOptionsChangedNotification, nullptr, [this](const ZKNotification &) { scheduleRefresh(); });
    center.addObserver(this, kZKBrowserStateChangedNotification, nullptr, [this](const ZKNotification &n) {
        // Acts on event number 0 alone. A notification without an "event" entry converts to 0 as
        // well and is therefore acted on.
        if (n.userInfo.value(QStringLiteral("event")).toLongLong() == 0)
            updateCurrentOptions();
    });
    center.addObserver(this, kZKSetBackgroundWindowNotification, nullptr, [this](const ZKNotification &n) {
        // Notifications from other senders are ignored. Once the panel's own sheet has sent one
        // the pointer is dropped, which lets setColorsButtonAction open a new sheet.
        if (m_backgroundSheet && n.object == m_backgroundSheet.data())
            m_backgroundSheet = nullptr;
    });
    ZKUserDefaults::standardUserDefaults().observeKey(this, kQOUseSystemColors, [this](const QVariant &) { systemColorsChanged(); });
}

ZKBrowserViewOptionsInspector::~ZKBrowserViewOptionsInspector()
{
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    // The window goes after this part of the panel: nothing it or the application reports while it
    // is taken down (a page changing, the focus moving) may reach the panel any more.
    disconnect(qApp, nullptr, this, nullptr);
    if (isWindowLoaded()) {
        QWidget *w = window();
        disconnect(w, nullptr, this, nullptr);
        // The controls' handlers use this panel as their context. Qt would cut those connections
        // by itself only in the QObject destructor, when m_bindings and the model pointers are
        // already gone.
        for (QObject *child : w->findChildren<QObject *>())
            disconnect(child, nullptr, this, nullptr);
    }
    if (m_backgroundSheet)
        m_backgroundSheet->closeButtonAction();
    // Passing null ends the observer registrations. The models are shared and may live on after
    // the panel, and the registered handlers hold a pointer to it.
    setCurrentOptions(nullptr);
    setDesktopOptions(nullptr);
}

// Replaces the font dialog for every later click on the font button; an empty chooser brings Qt's
// own dialog back.
void ZKBrowserViewOptionsInspector::setFontChooser(FontChooser chooser)
{
    fontChooser() = std::move(chooser);
}

// ---- The window

QWidget *ZKBrowserViewOptionsInspector::makeWindow()
{
    // The local variable hides the window() method, which is of no use here, as the window it
    // stands for is still being built.
    auto *window = new QWidget;
    window->setObjectName(QStringLiteral("ZKBrowserViewOptionsInspector"));
    window->setWindowTitle(tr("View Options"));
    auto *layout = new QVBoxLayout(window);
    // Holds the window at the layout's size hint: the person cannot resize it, and it changes size
    // with the page shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_windowButton = new ZKBrowserViewOptionsToggleButton(window);
    m_windowButton->setObjectName(QStringLiteral("windowButton"));
    m_windowButton->setText(tr("Default Options"));
    m_windowButton->setAlternateTitle(tr("This Folder's Options"));
    // A checked button stands for the folder's own options, hence the negation. clicked is sent
    // for the person's click and not for setChecked, so updateWindowButton does not end up here.
    connect(m_windowButton, &QAbstractButton::clicked, this, [this](bool checked) { setUseDefaultOptions(!checked); });
    layout->addWidget(m_windowButton);

    layout->addWidget(makeCommonOptions(window));

    m_tabView = new QTabWidget(window);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    // Each page holds its controls in one widget, which is hidden while another page is shown: the
    // tab view is then as large as the shown page (it asks every page for its size).
    auto page = [](QWidget *content) {
        auto *holder = new QWidget;
        auto *l = new QVBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        content->setObjectName(QStringLiteral("pageContent"));
        l->addWidget(content);
        return holder;
    };
    // The order sets the page indexes, 0 list, 1 icons, 2 columns and 3 desktop, which
    // updateCurrentOptions selects by number.
    m_tabView->addTab(page(makeListPage()), tr("List"));
    m_tabView->addTab(page(makeIconPage()), tr("Icons"));
    m_tabView->addTab(page(makeColumnPage()), tr("Columns"));
    m_tabView->addTab(page(makeDesktopPage()), tr("Desktop"));
    // Connected after the pages are in: the first addTab already emits currentChanged, and the
    // handler asks for window(), which is not ready at that point.
    connect(m_tabView, &QTabWidget::currentChanged, this, [this] { resizeWindowToFitCurrentTabViewItem(); });
    layout->addWidget(m_tabView);

    auto *buttons = new QHBoxLayout;
    m_colorsButton = new QPushButton(tr("Background…"), window);
    m_colorsButton->setObjectName(QStringLiteral("colorsButton"));
    connect(m_colorsButton, &QPushButton::clicked, this, &ZKBrowserViewOptionsInspector::setColorsButtonAction);
    m_restoreButton = new QPushButton(tr("Restore Defaults"), window);
    m_restoreButton->setObjectName(QStringLiteral("restoreDefaults"));
    connect(m_restoreButton, &QPushButton::clicked, this, &ZKBrowserViewOptionsInspector::restoreDefaults);
    buttons->addWidget(m_colorsButton);
    buttons->addStretch();
    buttons->addWidget(m_restoreButton);
    layout->addLayout(buttons);
    return window;
}

void ZKBrowserViewOptionsInspector::windowDidLoad()
{
    QWidget *w = window();
    setDesktopOptions(ZKViewOptionsMgr::sharedInstance().desktopOptions());
    // Movable by its background.
    w->installEventFilter(this);
    m_windowSaveHelper = ZKWindowSaveHelper::helper(w, kAutosaveName);
    if (!m_windowSaveHelper->setFrameUsingAutosaveName()) {
        // No saved frame: the window is centred on the free area of the primary screen. On an area
        // of 1920 x 1040 at the origin, centre (959, 519), a window of 400 x 600, centre (199,
        // 299), goes to (760, 220).
        w->adjustSize();
        if (QScreen *screen = QGuiApplication::primaryScreen())
            w->move(screen->availableGeometry().center() - w->rect().center());
    }
    updateCurrentOptions();
    m_usesSystemColors = ZKBrowserViewOptionsToggleButton::usesSystemColors();
    // Needed even after updateCurrentOptions, which changes the page only if the index differs.
    // Without a change no signal comes, and the contents of the other pages would still be
    // showing.
    resizeWindowToFitCurrentTabViewItem();
}

// Lets go of the models and their observers. With no model behind any page, the refresh leaves the
// controls disabled until windowDidShow takes the models up again.
void ZKBrowserViewOptionsInspector::windowWillClose()
{
    setCurrentOptions(nullptr);
    setDesktopOptions(nullptr);
    m_listOptions = m_iconOptions = m_columnOptions = nullptr;
    refreshControls();
}

void ZKBrowserViewOptionsInspector::windowDidShow()
{
    // A closed panel stays alive: its desktop page gets its content again.
    setDesktopOptions(ZKViewOptionsMgr::sharedInstance().desktopOptions());
    updateCurrentOptions();
}

bool ZKBrowserViewOptionsInspector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        // childAt finds nothing where the bare window shows, in the margins and gaps of the
        // layout. The window handle is null until the native window exists. Returning true
        // consumes the press, since the window system carries on the drag from here.
        if (press->button() == Qt::LeftButton && window()->windowHandle() && window()->childAt(press->position().toPoint()) == nullptr) {
            window()->windowHandle()->startSystemMove();
            return true;
        }
    }
    return ZKWindowController::eventFilter(watched, event);
}

QWidget *ZKBrowserViewOptionsInspector::makeCommonOptions(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    QList<QPair<QString, QVariant>> arrange, sort;
    // A separator arrives as an empty map, which gives an empty title and an invalid value; combo
    // recognises that pair and inserts a separator.
    for (const QVariant &v : arrangeByMenuContents()) {
        const QVariantMap m = v.toMap();
        arrange.append({m.value(QStringLiteral("title")).toString(), m.value(QStringLiteral("arrangeOrder"))});
    }
    for (const QVariant &v : sortByMenuContents()) {
        const QVariantMap m = v.toMap();
        sort.append({m.value(QStringLiteral("title")).toString(), m.value(QStringLiteral("sortOrder"))});
    }
    // Bound to CurrentPage, so the controls above the tabs edit the target's model whichever tab
    // is in front.
    form->addRow(tr("Arrange By:"), combo(box, CurrentPage, QStringLiteral("arrangeOrder"), arrange));
    form->addRow(tr("Sort By:"), combo(box, CurrentPage, QStringLiteral("sortOrder"), sort));
    m_fontButton = new QPushButton(box);
    m_fontButton->setObjectName(QStringLiteral("fontButton"));
    connect(m_fontButton, &QPushButton::clicked, this, &ZKBrowserViewOptionsInspector::fontButtonAction);
    form->addRow(tr("Font:"), m_fontButton);
    auto *checks = new QWidget(box);
    auto *grid = new QGridLayout(checks);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QString, QString>> options = {
        {QStringLiteral("showIconPreview"), tr("Show icon preview")},
        {QStringLiteral("showInvisibles"), tr("Show hidden items")},
        {QStringLiteral("alwaysShowFileExtensions"), tr("Show all file extensions")},
        {QStringLiteral("dimInvisibles"), tr("Dim hidden items")},
        {QStringLiteral("boldFolders"), tr("Folders in bold")},
        {QStringLiteral("italicizeAliases"), tr("Links in italics")},
    };
    // Two boxes to a row: option 3 goes to row 1, column 1.
    for (int i = 0; i < options.size(); ++i)
        grid->addWidget(check(checks, CurrentPage, options[i].first, options[i].second), i / 2, i % 2);
    form->addRow(checks);
    return box;
}

// The list and column styles take their small icon sizes from a number box.
QSpinBox *ZKBrowserViewOptionsInspector::iconSizeBox(QWidget *page, Page which, const ModelPtr *options)
{
    auto *size = new QSpinBox(page);
    // The box clamps what it is given: a model value of 200 shows as 128. As signals are blocked
    // while values are shown, the clamped number is not written back to the model.
    size->setRange(12, 128);
    size->setObjectName(QStringLiteral("iconSize"));
    m_bindings.push_back(std::make_unique<Binding>(Binding{which, QStringLiteral("iconSize"), size, size,
                                                           [size](const QVariant &v) { size->setValue(v.toInt()); }}));
    // Captures the address of the panel's member, not the model in it, because the member is given
    // another model, or null, each time the target changes. The connection ends with the panel
    // that holds the member.
    connect(size, &QSpinBox::valueChanged, this, [options](int v) {
        if (*options)
            (*options)->setIconSize(quint64(v));
    });
    return size;
}

QWidget *ZKBrowserViewOptionsInspector::makeListPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    form->addRow(tr("Icon size:"), iconSizeBox(page, ListPage, &m_listOptions));
    layout->addLayout(form);
    for (const auto &[key, title] : QList<QPair<QString, QString>>{
             {QStringLiteral("useRelativeDates"), tr("Use relative dates")},
             {QStringLiteral("calculateAllSizes"), tr("Calculate all sizes")},
             {QStringLiteral("showRowSeparators"), tr("Alternating row colours")},
             {QStringLiteral("showHorizontalGrid"), tr("Horizontal grid lines")},
             {QStringLiteral("showVerticalGrid"), tr("Vertical grid lines")}})
        layout->addWidget(check(page, ListPage, key, title));
    auto *columns = new QGroupBox(tr("Show columns:"), page);
    auto *grid = new QGridLayout(columns);
    const QList<QPair<QString, QString>> titles = {
        {QStringLiteral("dateModifiedColumn"), tr("Date Modified")}, {QStringLiteral("dateCreatedColumn"), tr("Date Created")},
        {QStringLiteral("dateAddedColumn"), tr("Date Added")}, {QStringLiteral("dateLastOpenedColumn"), tr("Date Last Opened")},
        {QStringLiteral("sizeColumn"), tr("Size")}, {QStringLiteral("kindColumn"), tr("Kind")},
        {QStringLiteral("versionColumn"), tr("Version")}, {QStringLiteral("labelColumn"), tr("Label")},
        {QStringLiteral("ownerColumn"), tr("Owner")}, {QStringLiteral("groupColumn"), tr("Group")},
        {QStringLiteral("applicationColumn"), tr("Application")}, {QStringLiteral("extensionColumn"), tr("Extension")},
        {QStringLiteral("parentColumn"), tr("Parent")}, {QStringLiteral("accessColumn"), tr("Permissions")},
        {QStringLiteral("pathColumn"), tr("Path")}, {QStringLiteral("commentsColumn"), tr("Comments")},
        {QStringLiteral("itemInfoColumn"), tr("Item Info")}, {QStringLiteral("tagsColumn"), tr("Tags")},
        {QStringLiteral("ratingColumn"), tr("Rating")},
    };
    for (int i = 0; i < titles.size(); ++i)
        grid->addWidget(check(columns, ListPage, titles[i].first, titles[i].second), i / 2, i % 2);
    layout->addWidget(columns);
    layout->addStretch();
    return page;
}

QWidget *ZKBrowserViewOptionsInspector::makeIconPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    form->addRow(tr("Icon size:"), slider(page, IconPage, QStringLiteral("iconSize"), 16, 512, 1, false));
    // The model keeps the spacing as a fraction from 0 to 1; the scale of 100 turns it into the
    // whole steps a slider needs.
    form->addRow(tr("Grid spacing:"), slider(page, IconPage, QStringLiteral("gridSpacing"), 0, 100, 100, true));
    form->addRow(tr("Label position:"), combo(page, IconPage, QStringLiteral("labelPosition"),
                                              {{tr("Bottom"), 0}, {tr("Right"), 1}}));
    layout->addLayout(form);
    layout->addWidget(check(page, IconPage, QStringLiteral("showItemInfo"), tr("Show item info")));
    layout->addStretch();
    return page;
}

QWidget *ZKBrowserViewOptionsInspector::makeColumnPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    form->addRow(tr("Icon size:"), iconSizeBox(page, ColumnPage, &m_columnOptions));
    layout->addLayout(form);
    layout->addWidget(check(page, ColumnPage, QStringLiteral("autoresizeColumns"), tr("Resize columns to fit names")));
    layout->addWidget(check(page, ColumnPage, QStringLiteral("showColumnHeaders"), tr("Show column headers")));
    layout->addStretch();
    return page;
}

// Some keys, such as iconSize, also occur on other pages. The bindings stay apart because each is
// identified by page and key together, and DesktopPage yields a model only while the desktop is
// the target.
QWidget *ZKBrowserViewOptionsInspector::makeDesktopPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    form->addRow(tr("Icon size:"), slider(page, DesktopPage, QStringLiteral("iconSize"), 16, 512, 1, false));
    form->addRow(tr("Label position:"), combo(page, DesktopPage, QStringLiteral("labelPosition"),
                                              {{tr("Bottom"), 0}, {tr("Right"), 1}}));
    layout->addLayout(form);
    layout->addWidget(check(page, DesktopPage, QStringLiteral("showItemInfo"), tr("Show item info")));
    // Off, icons stay where they are put; on, they stand on the grid in order.
    layout->addWidget(check(page, DesktopPage, QStringLiteral("keepIconsArranged"), tr("Keep arranged")));
    layout->addWidget(check(page, DesktopPage, QStringLiteral("snapToGrid"), tr("Snap to grid")));
    layout->addWidget(check(page, DesktopPage, QStringLiteral("includeFilesAndFolders"), tr("Files and folders")));
    layout->addWidget(check(page, DesktopPage, QStringLiteral("includeHardDisks"), tr("Hard disks")));
    layout->addWidget(check(page, DesktopPage, QStringLiteral("includeRemovableMedia"), tr("Removable media")));
    layout->addWidget(check(page, DesktopPage, QStringLiteral("includeNetworkServers"), tr("Network servers")));
    layout->addStretch();
    return page;
}

// The key serves as object name, as lookup in the model's optionTypes and as the name under which
// the value is written. A key that the model does not list leaves the box disabled.
QCheckBox *ZKBrowserViewOptionsInspector::check(QWidget *parent, Page page, const QString &key, const QString &title)
{
    auto *box = new QCheckBox(title, parent);
    box->setObjectName(key);
    m_bindings.push_back(std::make_unique<Binding>(Binding{page, key, box, box, [box](const QVariant &v) { box->setChecked(v.toBool()); }}));
    // The model is looked up when the box is toggled, not when it is made, so one box serves each
    // target in turn.
    connect(box, &QCheckBox::toggled, this, [this, page, key](bool on) {
        if (const ModelPtr model = modelForPage(page))
            model->setValueForKey(on, key);
    });
    return box;
}

QComboBox *ZKBrowserViewOptionsInspector::combo(QWidget *parent, Page page, const QString &key,
                                                const QList<QPair<QString, QVariant>> &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(key);
    for (const auto &[title, value] : items) {
        if (title.isEmpty() && !value.isValid())
            box->insertSeparator(box->count());
        else
            box->addItem(title, value);
    }
    m_bindings.push_back(std::make_unique<Binding>(Binding{page, key, box, box, [box](const QVariant &v) {
        // For a value that no entry carries findData returns -1, and the box then shows no
        // selection. The entries need integer data to be found.
        box->setCurrentIndex(box->findData(v.toInt()));
    }}));
    // activated is sent for the person's choice and not for setCurrentIndex. An entry without a
    // valid value writes nothing.
    connect(box, &QComboBox::activated, this, [this, page, key, box](int index) {
        const QVariant value = box->itemData(index);
        if (const ModelPtr model = modelForPage(page); model && value.isValid())
            model->setValueForKey(value, key);
    });
    return box;
}

QWidget *ZKBrowserViewOptionsInspector::slider(QWidget *parent, Page page, const QString &key, int minimum, int maximum,
                                               double scale, bool gridImages)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QSlider(Qt::Horizontal, row);
    bar->setObjectName(key);
    bar->setRange(minimum, maximum);
    auto *value = new QLabel(row);
    if (gridImages) {
        auto image = [row](const char *name) {
            auto *label = new QLabel(row);
            label->setPixmap(QPixmap::fromImage(ZKStandardImages::imageNamed(QString::fromLatin1(name), row->devicePixelRatioF())));
            return label;
        };
        layout->addWidget(image("ZKCollapsedGridImage"));
        layout->addWidget(bar);
        layout->addWidget(image("ZKExpandedGridImage"));
        // The grid images take the place of the number. The pointer must be null before the two
        // functions below capture it, since they test it to see whether there is a label to
        // update.
        delete value;
        value = nullptr;
    } else {
        layout->addWidget(bar);
        // Keeps room for four digits, so the row does not shift when the number grows from two
        // digits to three.
        value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("0000")));
        layout->addWidget(value);
    }
    m_bindings.push_back(std::make_unique<Binding>(Binding{page, key, row, bar, [bar, value, scale](const QVariant &v) {
        // Rounded, not cut: 0.29 * 100 gives 28.999999999999996 in floating point and has to come
        // out as 29.
        const int position = int(std::lround(v.toDouble() * scale));
        // The bar's signals are blocked during a refresh, so its valueChanged handler does not run
        // and the label has to be set here too.
        bar->setValue(position);
        if (value)
            value->setText(QString::number(position));
    }}));
    connect(bar, &QSlider::valueChanged, this, [this, page, key, scale, value](int position) {
        if (value)
            value->setText(QString::number(position));
        // With a scale of 1 the position is written as an integer; otherwise it is turned back
        // into a fraction, so position 35 at scale 100 writes 0.35.
        if (const ModelPtr model = modelForPage(page))
            model->setValueForKey(scale == 1 ? QVariant(position) : QVariant(position / scale), key);
    });
    return row;
}

// Returns the widget that reports changes, which for a slider is the bar and not its row. Null
// when no binding matches or its widget has been destroyed.
QWidget *ZKBrowserViewOptionsInspector::controlForKey(Page page, const QString &key) const
{
    for (const auto &b : m_bindings)
        if (b->page == page && b->key == key)
            return qobject_cast<QWidget *>(b->source.data());
    return nullptr;
}

// ---- The target

bool ZKBrowserViewOptionsInspector::findTarget(Target *target)
{
    Target found;
    // The active window is asked first and the main window next, for the case that the active one
    // has no document that answers. The first answer ends the search.
    bool answered = askDelegate(QApplication::activeWindow(), &found) || askDelegate(ZKWindow::mainWindow(), &found);
    if (!answered) {
        // Last resort: the visible ZKWindows come first and so take precedence over other
        // top-level widgets. Minimised widgets are left out of the second group, and contains
        // keeps a window from being asked twice.
        QList<QWidget *> windows;
        for (ZKWindow *w : ZKWindow::visibleWindows())
            windows.append(w);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->isMinimized() && !windows.contains(w))
                windows.append(w);
        for (QWidget *w : std::as_const(windows))
            if ((answered = askDelegate(w, &found)))
                break;
    }
    if (found.browser) {
        BrowserModel *model = found.browser->browserModel();
        found.model = model ? model->viewOptionsModel() : nullptr;
        const ZKFileServerRequestPtr request = found.browser->serverRequest();
        const ZKFileDescPtr folder = request ? request->directory() : nullptr;
        // Without a request or a directory the key stays empty, which updateCurrentOptions takes
        // as a target that cannot have options of its own.
        found.folderKey = folder ? folder->dictionaryKey() : QString();
        found.browserID = found.browser->browserID();
    } else if (found.model) {
        // A window that supplies its own model has no folder, so a fixed key and browser number 1
        // stand in for one in the attributes store.
        found.folderKey = kFindWindowFolderKey;
        found.browserID = 1;
    }
    if (target)
        *target = found;
    return answered;
}

void ZKBrowserViewOptionsInspector::updateCurrentOptions()
{
    Target target;
    // When no window answers, the panel keeps the options it showed last.
    if (!findTarget(&target))
        return;
    const ModelPtr &model = target.model;
    // The desktop's model, column models and targets without a folder key have no folder options
    // to choose: the switch is disabled and stands on the defaults.
    const bool noOwnOptions = target.folderKey.isEmpty() || dynamic_cast<ZKDesktopOptionsModel *>(model.get())
                              || dynamic_cast<ZKColumnViewOptionsModel *>(model.get());
    if (noOwnOptions) {
        m_enableUseDefaultOptions = false;
        setUseDefaultOptionsInternal(true);
    } else {
        m_enableUseDefaultOptions = true;
        // Goes through the internal setter, because this only displays what the store says. The
        // plain setter would write the setting back and call this method again.
        setUseDefaultOptionsInternal(ZKDirectoryAttributesStore::sharedInstance().useDefaultViewOptions(target.folderKey, target.browserID));
    }
    // Cleared first, so that at most one of the three is set afterwards and the pages of the other
    // styles find no model.
    m_listOptions = m_iconOptions = m_columnOptions = nullptr;
    setCurrentOptions(model);
    if (m_backgroundSheet) {
        // An open background sheet moves along to the new target's model, except that it is closed
        // when the target is the desktop.
        if (model && model == ZKViewOptionsMgr::sharedInstance().desktopOptions())
            m_backgroundSheet->closeButtonAction();
        else
            m_backgroundSheet->setViewOptions(model);
    }
    switch (model ? model->browserViewStyle() : ZKBrowserViewStyleNone) {
    case ZKBrowserViewStyleList: m_listOptions = model; break;
    case ZKBrowserViewStyleIcon: m_iconOptions = model; break;
    case ZKBrowserViewStyleColumn: m_columnOptions = model; break;
    default: break;
    }
    // The page of the target's style comes forward.
    if (m_tabView && model) {
        const int style = model->browserViewStyle();
        // Any style other than the three selects page 3, the desktop. The numbers must match the
        // order of the addTab calls in makeWindow.
        const int index = style == ZKBrowserViewStyleList     ? 0
                          : style == ZKBrowserViewStyleIcon   ? 1
                          : style == ZKBrowserViewStyleColumn ? 2
                                                              : 3;
        if (m_tabView->currentIndex() != index)
            m_tabView->setCurrentIndex(index);
    }
    // Comes last because it reads the page models assigned above. setCurrentOptions itself
    // refreshes nothing; its observer reacts to later changes in the model.
    refreshControls();
}

// Gathers the notifications of one turn into a single update. The flag is lowered before the
// update runs, so a notification sent during it schedules another turn and is not lost.
void ZKBrowserViewOptionsInspector::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    ZKPerform::nextTurn(this, [this] {
        m_refreshPending = false;
        updateCurrentOptions();
    });
}

void ZKBrowserViewOptionsInspector::setCurrentOptions(const ModelPtr &model)
{
    // One token serves whichever model is current, so the old registration has to end before the
    // new model takes the token over. Passing the same model again works too: it is removed and
    // added anew.
    if (m_currentOptions)
        m_currentOptions->removeObserver(&m_currentObserver);
    m_currentOptions = model;
    if (m_currentOptions)
        m_currentOptions->addObserver(&m_currentObserver, [this](const ZKNotification &) { refreshControls(); });
}

// Has a token separate from the current model's, because while the desktop is the target both
// members hold the same model and it carries two registrations.
void ZKBrowserViewOptionsInspector::setDesktopOptions(const ModelPtr &model)
{
    if (m_desktopOptions)
        m_desktopOptions->removeObserver(&m_desktopObserver);
    m_desktopOptions = model;
    if (m_desktopOptions)
        m_desktopOptions->addObserver(&m_desktopObserver, [this](const ZKNotification &) { refreshControls(); });
}

// Null means that the page has nothing to edit at the moment. refreshControls then disables the
// page's controls, and the change handlers write nothing.
ZKBrowserViewOptionsInspector::ModelPtr ZKBrowserViewOptionsInspector::modelForPage(Page page) const
{
    switch (page) {
    case CurrentPage: return m_currentOptions;
    case ListPage: return m_listOptions;
    case IconPage: return m_iconOptions;
    case ColumnPage: return m_columnOptions;
    case DesktopPage:
        // Nothing but the desktop shows these options: they are edited while it is the target.
        return m_currentOptions && m_currentOptions == m_desktopOptions ? m_desktopOptions : nullptr;
    }
    return nullptr;
}

void ZKBrowserViewOptionsInspector::refreshControls()
{
    for (const auto &b : m_bindings) {
        if (!b->control || !b->source)
            continue;
        const ModelPtr model = modelForPage(b->page);
        // A control whose key the model does not offer is disabled and keeps the value it showed
        // before.
        const bool enabled = model && model->optionTypes().contains(b->key);
        b->control->setEnabled(enabled);
        if (enabled) {
            // Without the block, setting a check box or slider would send its change signal and
            // write the value straight back to the model, whose observer calls this method.
            const QSignalBlocker block(b->source);
            b->show(model->valueForKey(b->key));
        }
    }
    if (m_fontButton) {
        m_fontButton->setEnabled(m_currentOptions != nullptr);
        m_fontButton->setText(m_currentOptions ? fontTitle(m_currentOptions->font()) : QString());
    }
    if (m_colorsButton) {
        m_colorsButton->setEnabled(m_currentOptions && m_currentOptions->supportsColorOptions() && !m_usesSystemColors);
        // The views draw in the system's colours then, whatever the options say.
        m_colorsButton->setToolTip(m_usesSystemColors ? tr("The views use the desktop theme's colours") : QString());
    }
    if (m_restoreButton)
        m_restoreButton->setEnabled(m_currentOptions != nullptr);
    updateWindowButton();
}

void ZKBrowserViewOptionsInspector::updateWindowButton()
{
    if (!m_windowButton)
        return;
    const QSignalBlocker block(m_windowButton);
    m_windowButton->setEnabled(m_enableUseDefaultOptions);
    m_windowButton->setChecked(!m_useDefaultOptions);
    m_windowButton->update();
}

// ---- The switch

void ZKBrowserViewOptionsInspector::setUseDefaultOptions(bool useDefault)
{
    m_useDefaultOptions = useDefault;
    updateWindowButton();
    // A click reaches this point with the flag down and is written to the store. While
    // setUseDefaultOptionsInternal holds the flag up, only the button's display changes.
    if (!m_updatingSetUseDefaultOptions)
        updateUseDefaultOptionsDirectorySetting();
}

void ZKBrowserViewOptionsInspector::setUseDefaultOptionsInternal(bool useDefault)
{
    m_updatingSetUseDefaultOptions = true;
    // An exception must not skip the line that lowers the flag: if it stayed up, later clicks
    // would change the button but not reach the store.
    try {
        setUseDefaultOptions(useDefault);
    } catch (const std::exception &e) {
        ZKLog("ZKBrowserViewOptionsInspector", "setUseDefaultOptions_Internal:", QString::fromUtf8(e.what()));
    }
    m_updatingSetUseDefaultOptions = false;
}

void ZKBrowserViewOptionsInspector::updateUseDefaultOptionsDirectorySetting()
{
    Target target;
    if (!findTarget(&target) || target.folderKey.isEmpty())
        return;
    ZKDirectoryAttributesStore &store = ZKDirectoryAttributesStore::sharedInstance();
    // Turning to the folder's own options also records the style now on show, before the switch
    // itself is stored. Going back to the defaults leaves the recorded style alone.
    if (!m_useDefaultOptions && target.model)
        store.setViewStyle(target.model->browserViewStyle(), target.folderKey, target.browserID);
    store.setUseDefaultViewOptions(m_useDefaultOptions, target.folderKey, target.browserID);
    if (target.browser) {
        if (BrowserModel *model = target.browser->browserModel())
            model->setNewRequestAndViewOptions(nullptr, nullptr);
    } else if (auto *provider = static_cast<ZKViewOptionsModelProvider *>(target.delegate)) {
        // A target with a folder key but no browser can only come from the provider branch of
        // askDelegate, which is what the cast above relies on. A style of 0 leaves the provider's
        // model as it is.
        if (const int style = provider->browserStyle())
            if (const ModelPtr model = ZKViewOptionsMgr::sharedInstance().optionsForViewStyle(style, target.folderKey, target.browserID))
                provider->setViewOptionsModel(model);
    }
    // The view may have taken a different model by now, so the panel looks again. This does not
    // loop, because updateCurrentOptions sets the switch through the internal setter.
    updateCurrentOptions();
}

// ---- Commands of the panel

const QVariantList &ZKBrowserViewOptionsInspector::arrangeByMenuContents()
{
    // Read once from the standard menu, so the panel offers the same orders as the menu does. The
    // menu has no parent and is deleted by the unique_ptr once its entries are copied; an entry
    // "Kind" becomes "Arrange by Kind".
    if (m_arrangeByMenuContents.isEmpty()) {
        std::unique_ptr<QMenu> menu(ZKStandardMenus::arrangeByMenu(nullptr));
        for (QAction *item : menu->actions())
            m_arrangeByMenuContents.append(item->isSeparator()
                                               ? QVariantMap{}
                                               : QVariantMap{{QStringLiteral("arrangeOrder"), item->data().toInt()},
                                                             {QStringLiteral("title"), tr("Arrange by %1").arg(item->text())}});
    }
    return m_arrangeByMenuContents;
}

// Works like arrangeByMenuContents, but files the value under sortOrder, the key that
// makeCommonOptions reads for this list.
const QVariantList &ZKBrowserViewOptionsInspector::sortByMenuContents()
{
    if (m_sortByMenuContents.isEmpty()) {
        std::unique_ptr<QMenu> menu(ZKStandardMenus::sortByMenu(nullptr));
        for (QAction *item : menu->actions())
            m_sortByMenuContents.append(item->isSeparator()
                                            ? QVariantMap{}
                                            : QVariantMap{{QStringLiteral("sortOrder"), item->data().toInt()},
                                                          {QStringLiteral("title"), tr("Sort by %1").arg(item->text())}});
    }
    return m_sortByMenuContents;
}

// Nothing is refreshed here: the controls follow when the model notifies the observer set in
// setCurrentOptions.
void ZKBrowserViewOptionsInspector::restoreDefaults()
{
    if (m_currentOptions)
        m_currentOptions->restoreDefaults();
}

void ZKBrowserViewOptionsInspector::setColorsButtonAction()
{
    // One sheet at a time: the pointer doubles as the mark that a sheet is open, and further
    // clicks do nothing until it is cleared.
    if (!m_currentOptions || m_backgroundSheet)
        return;
    m_backgroundSheet = ZKSetBackgroundWindowController::setBackground(window(), m_currentOptions);
}

void ZKBrowserViewOptionsInspector::fontButtonAction()
{
    if (!m_currentOptions)
        return;
    const QFont current = m_currentOptions->font();
    // Stays empty when the person cancels, so the model is left untouched. The dialog returns a
    // font in either case, which is why ok decides and not the font.
    std::optional<QFont> chosen;
    if (fontChooser()) {
        chosen = fontChooser()(current, window());
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, current, window(), tr("Font"));
        if (ok)
            chosen = font;
    }
    if (chosen)
        fontChanged(*chosen);
}

// Tests the model again, because the dialog runs an event loop of its own in which a change of
// window can replace or clear the current options. The font goes to the model that is current when
// the choice is made.
void ZKBrowserViewOptionsInspector::fontChanged(const QFont &font)
{
    if (m_currentOptions)
        m_currentOptions->setFont(font);
}

void ZKBrowserViewOptionsInspector::systemColorsChanged()
{
    // Set before refreshControls, which reads the flag to decide on the Background button and its
    // tool tip.
    m_usesSystemColors = ZKBrowserViewOptionsToggleButton::usesSystemColors();
    if (m_windowButton)
        m_windowButton->update();
    // The sheet sets colours that the views do not draw while the system's are in use, so it is
    // closed.
    if (m_usesSystemColors && m_backgroundSheet)
        m_backgroundSheet->closeButtonAction();
    refreshControls();
}

void ZKBrowserViewOptionsInspector::resizeWindowToFitCurrentTabViewItem()
{
    if (!m_tabView)
        return;
    // Only the selected page counts for the size: the others' controls are hidden.
    for (int i = 0; i < m_tabView->count(); ++i)
        if (QWidget *content = m_tabView->widget(i)->findChild<QWidget *>(QStringLiteral("pageContent"), Qt::FindDirectChildrenOnly))
            content->setVisible(i == m_tabView->currentIndex());
    // The tab view's size hint has changed with the hidden contents. It is invalidated first and
    // the layout is then activated, so that adjustSize works from the new page's size and not the
    // previous one's.
    m_tabView->updateGeometry();
    QWidget *w = window();
    // Remembered so that the top left corner stays in place and the panel grows or shrinks to the
    // right and downwards.
    const QPoint topLeft = w->pos();
    if (QLayout *layout = w->layout())
        layout->activate();
    w->adjustSize();
    w->move(topLeft);
}
