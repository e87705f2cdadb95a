/*
 * Runs one module pane of a window: a header over a content area showing a plug-in module's view,
 * with its drag, insertion, collapse and removal. Resizes, preview ticks and header animations
 * change a few layout numbers, and layOut() turns those into geometry. The settings record drives
 * state: the collapse button writes to it, and the observer callback does the visible work. A move
 * runs from draggingSessionWillBegin() through insertDraggedPane() or abandonMove() to
 * draggingSessionEnded(), sharing s_movedPane and m_moving. Insertion and removal rearrange nested
 * split controllers, so each reads its position in the tree before changing it and reports to the
 * modules controller last.
 */
#include "QOModuleViewController.h"
#include "ZKPoofAnimation.h"

#include "QOFoundation.h"
#include "QOModulePluginWrapper.h"
#include "QOModuleSettingsViewController.h"
#include "QOModulesController.h"
#include "QOModuleDragViewController.h"
#include "QOModulePasteboard.h"
#include "QOPluginLoader.h"
#include "QOSplitViewController.h"
#include "ZKAnimationContext.h"
#include "ZKAppearanceMgr.h"
#include "ZKColorStore.h"
#include "ZKFileBrowserDocument.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKShelvesController.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>
#include <QTimer>
#include <QGuiApplication>
#include <QCursor>
#include <QToolButton>
#include <QUuid>
#include <QVariantAnimation>

#include <cmath>

// Finds the controller through the document of the widget's window. The result is null for a null
// widget and for a window whose document is neither a browser document nor a modules controller,
// so callers have to test it.
QOModulesController *QOModulesController::forWidget(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    ZKResponder *document = ZKResponderChain::windowDocument(widget->window());
    // A browser window's modules are its shelves'.
    if (auto *browserDocument = dynamic_cast<ZKFileBrowserDocument *>(document))
        return browserDocument->shelves();
    return dynamic_cast<QOModulesController *>(document);
}

namespace {
// This key and kCollapsed name the two record values the pane observes; observeValueForKeyPath()
// compares against the same constants.
const QString kHidesHeader = QStringLiteral("hidesHeader");
// The name of the notification a module's view sends about collapsing. The next two constants are
// the keys of its user info: the state wanted, and whether only the priority has to follow.
const QString kDropStackCollapseAction = QStringLiteral("QODropStackCollapseAction");
const QString kDropStackCollapsed = QStringLiteral("QODropStackCollapsed");
const QString kDropStackActionCollapsed = QStringLiteral("QODropStackActionCollapsed");
const QString kCollapsed = QStringLiteral("collapsed");

// Works from the widget to its controller through the split view's delegate, so it finds a
// controller only where that controller is the delegate. Null and widgets of another kind give
// null, which lets callers pass a parent widget untested.
QOSplitViewController *controllerOfSplitView(QWidget *widget)
{
    auto *split = qobject_cast<QOSplitView *>(widget);
    return split ? dynamic_cast<QOSplitViewController *>(split->delegate()) : nullptr;
}

// A widget of the class named, the view itself first, then its descendants.
QWidget *findKindOfSubview(QWidget *view, const std::function<bool(QWidget *)> &matches)
{
    if (!view)
        return nullptr;
    if (matches(view))
        return view;
    // findChildren() is recursive, so deeply nested views are found too; the first match in its
    // order wins.
    for (QWidget *child : view->findChildren<QWidget *>())
        if (matches(child))
            return child;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------

QOModuleContentView::QOModuleContentView(QWidget *parent) : QWidget(parent) {}

void QOModuleContentView::setHasBorder(bool border)
{
    m_hasBorder = border;
    update();
}

void QOModuleContentView::paintEvent(QPaintEvent *)
{
    if (!m_hasBorder)
        return;
    QPainter p(this);
    p.setPen(ZKColorStore::sharedInstance().frameColor(false));
    // A one pixel pen draws a rectangle one pixel wider and taller than its size. For a 10 by 10
    // view the 9 by 9 rectangle covers pixels 0 to 9; without the adjustment the right and bottom
    // lines would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------------

// The pane's view lays out the header and the content, reports its frame changes and the pointer
// entering it.
class QOModuleViewController::View : public QWidget {
public:
    explicit View(QOModuleViewController *controller) : m_controller(controller) { setMinimumSize(0, 0); }
    QSize sizeHint() const override { return {200, 100}; }
    // A zero minimum lets a split view squeeze the pane to nothing, which collapsing and closing a
    // shelf rely on.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (!m_controller)
            return;
        // Layout comes first, so that the children already fit the new size when the change is
        // reported and the configuration is saved.
        m_controller->layOut();
        m_controller->frameChanged();
    }
    void enterEvent(QEnterEvent *event) override
    {
        // The keys are asked from the windowing system, since a key pressed while another
        // application had the focus sent no event here.
        if (m_controller)
            m_controller->mouseEntered(event->position().toPoint(), QGuiApplication::queryKeyboardModifiers());
    }

private:
    // The view can outlive its controller when a parent widget owns it, so the pointer has to
    // clear itself and each handler tests it.
    QPointer<QOModuleViewController> m_controller;
};

// Follows the view the header takes its look from: its palette, its properties and its children,
// and those of the view inside it that gave the look.
class QOModuleViewController::BindingWatcher : public QObject {
public:
    // The watcher is a child of the view it follows and is deleted with it, which is why m_view
    // can be a plain pointer while the pane and the source are held by QPointer.
    BindingWatcher(QOModuleViewController *pane, QWidget *view) : QObject(view), m_pane(pane), m_view(view)
    {
        view->installEventFilter(this);
    }
    void watchSource(QWidget *source)
    {
        if (m_source == source)
            return;
        if (m_source)
            m_source->removeEventFilter(this);
        m_source = source;
        // The view itself already has this filter from the constructor, so a filter is installed
        // only on a different widget.
        if (source && source != m_view)
            source->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::DynamicPropertyChange:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            rebindSoon();
            break;
        default:
            break;
        }
        // The filter only observes; returning false lets the widget handle the event as usual.
        return false;
    }

private:
    // Puts the rebinding off to the next turn of the event loop and merges a burst of events into
    // one. The delay matters for ChildAdded, which Qt sends while the child may still be under
    // construction, so its class could not be recognised yet.
    void rebindSoon()
    {
        if (m_pending || !m_pane)
            return;
        m_pending = true;
        QPointer<BindingWatcher> self(this);
        QTimer::singleShot(0, m_pane, [self] {
            if (!self)
                return;
            self->m_pending = false;
            // By the time the timer fires, the header may have been bound to another view, such as
            // a different tab's page; this watcher's view must not take it back.
            if (self->m_pane && self->m_pane->m_boundView == self->m_view)
                self->m_pane->bindHeaderWithPluginView(self->m_view);
        });
    }

    QPointer<QOModuleViewController> m_pane;
    QWidget *m_view;
    QPointer<QWidget> m_source;
    bool m_pending = false;
};

// ---------------------------------------------------------------------------------------------
// Creation

QOModuleViewController::QOModuleViewController() : m_identifier(placeholderIdentifier())
{
    // Each constructor makes the view first, since the content, the header and the module's view
    // are all placed inside it.
    makeView();
    // The empty pane's content is an empty split view; it has no header.
    auto *empty = new QOSplitViewController(this);
    empty->splitView()->setParent(m_content);
    m_moduleView = empty->splitView();
    m_moduleView->show();
    // The empty pane starts with an affected edge, and setAffectedEdge() returns early for it, so
    // draggingEndFrame() has a slice to show without a preview.
    m_affectedEdge = Edge::EdgeLeft;
    layOut();
}

QOModuleViewController::QOModuleViewController(const QOPluginSettingsPtr &settings, QOPluginHost *host, bool copied)
    : m_host(host)
{
    // Decided once from the host: it selects the fixed info header height and title font, adds the
    // collapse button, and turns off the drop stack and appearance observers.
    m_infoModule = host && (host->hostsInfoModules() || host->hostsInspectorModules());
    m_plugin = QOModulePluginWrapper::wrapper(settings, host, copied);
    // Taken back from the wrapper rather than from the argument, because with a copy the wrapper
    // may work on a record of its own.
    m_settings = m_plugin ? m_plugin->settings() : settings;
    // A pane whose module cannot be made keeps a copy's record all the same.
    if (!m_plugin && copied && settings)
        if (QOPluginSettingsPtr copy = settings->copySettings())
            m_settings = copy;
    // Without a record the pane still needs an identifier. It is formatted like the placeholder's,
    // upper case without braces, so that plain string comparison works.
    m_identifier = m_settings ? m_settings->identifier() : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    makeView();
    makeHeader();
    showModuleView();
    // Observation starts last, when the header and content that the callbacks change are there.
    observeSettings();
}

QOModuleViewController::QOModuleViewController(const QString &bundleIdentifier, QOPluginHost *host) : m_host(host)
{
    m_infoModule = host && (host->hostsInfoModules() || host->hostsInspectorModules());
    m_settings = QOPluginSettings::emptySettings();
    if (m_settings) {
        m_settings->setBundleIdentifier(bundleIdentifier);
        m_plugin = QOModulePluginWrapper::wrapper(m_settings, host, false);
    }
    m_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The last dotted part serves as a fallback title: "org.sample.Notes" gives "Notes".
    // moduleTitle() uses it only when there is neither a plug-in nor a record.
    m_caption = bundleIdentifier.section(QLatin1Char('.'), -1);
    makeView();
    makeHeader();
    showModuleView();
    observeSettings();
}

// Adopts a module that is already running, as when insertDraggedPane() moves one within a window.
// The record comes from the wrapper, so the module keeps its settings and state.
QOModuleViewController::QOModuleViewController(std::unique_ptr<QOModulePluginWrapper> plugin, QOPluginHost *host)
    : m_host(host), m_plugin(std::move(plugin))
{
    m_infoModule = host && (host->hostsInfoModules() || host->hostsInspectorModules());
    m_settings = m_plugin ? m_plugin->settings() : nullptr;
    m_identifier = m_settings ? m_settings->identifier() : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    makeView();
    makeHeader();
    showModuleView();
    observeSettings();
}

// Tears down in dependency order: observers first, so that no callback reaches a half-destroyed
// pane, then the header's delegate, then the module, and the view last.
QOModuleViewController::~QOModuleViewController()
{
    stopObservingSettings();
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    if (m_header)
        m_header->clearDelegate();
    if (m_plugin) {
        // The host is told while the wrapper still exists, since it is given the raw pointer.
        if (m_host)
            m_host->removeModulePlugin(m_plugin.get());
        // The module's view goes back to the module, which ends it.
        if (m_moduleView && m_moduleView->parent())
            m_moduleView->setParent(nullptr);
        m_plugin.reset();
    }
    // A view with a parent belongs to that parent and is deleted by it; only a view standing alone
    // is the pane's to delete.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QString QOModuleViewController::placeholderIdentifier()
{
    return QOUUID::zeroUUID().toString(QUuid::WithoutBraces).toUpper();
}

// The empty pane is made without a host, so it falls back on the one of the window it sits in. The
// result can still be null outside a modules window.
QOPluginHost *QOModuleViewController::host() const
{
    if (m_host)
        return m_host;
    QOModulesController *c = modulesController();
    return c ? c->pluginHost() : nullptr;
}

void QOModuleViewController::makeView()
{
    // The argument is the controller, not a parent widget: the view starts without a parent, and
    // until a split view takes it, it counts as its own window.
    m_view = new View(this);
    m_view->setObjectName(m_identifier);
    m_content = new QOModuleContentView(m_view);
    m_content->setObjectName(QStringLiteral("moduleContent"));
}

int QOModuleViewController::fullHeaderHeight() const
{
    // Info panes have a fixed height; the others follow the appearance manager, so their value can
    // change at run time and is asked for each time.
    return m_infoModule ? kInfoHeaderHeight : int(ZKAppearanceMgr::sharedInstance().headerHeight());
}

// Needs m_view, m_settings and m_infoModule to be set. The header height starts at 0 when the
// record hides the header, and layOut() then keeps the header invisible.
void QOModuleViewController::makeHeader()
{
    m_header = new QOModuleHeaderView(m_view);
    m_header->setDelegate(this);
    m_headerHeight = m_settings && m_settings->hidesHeader() ? 0 : fullHeaderHeight();
    m_header->setCollapsed(m_settings && m_settings->collapsed());
    m_titleMenu = new QMenu(m_header);
    // The entries are built each time the menu opens, so that they reflect the plug-ins and the
    // selection of that moment.
    connect(m_titleMenu, &QMenu::aboutToShow, this, &QOModuleViewController::menuNeedsUpdate);
    updateHeaderWithTitle(moduleTitle(m_caption));
    if (m_infoModule) {
        // Info panes keep a collapse button, which turns the record's "collapsed".
        m_collapseButton = new QToolButton(m_header);
        m_collapseButton->setObjectName(QStringLiteral("moduleCollapse"));
        m_collapseButton->setAutoRaise(true);
        m_collapseButton->setFocusPolicy(Qt::NoFocus);
        m_collapseButton->setFixedSize(kInfoHeaderHeight, kInfoHeaderHeight);
        m_collapseButton->setArrowType(m_settings && m_settings->collapsed() ? Qt::RightArrow : Qt::DownArrow);
        m_collapseButton->setCursor(Qt::PointingHandCursor);
        if (auto *box = qobject_cast<QBoxLayout *>(m_header->layout()))
            box->insertWidget(0, m_collapseButton, 0, Qt::AlignVCenter);
        connect(m_collapseButton, &QToolButton::clicked, this, [this] {
            // The click only changes the record. The observer then calls collapsedChanged(), so a
            // change made elsewhere in the record takes the same path as the button.
            if (m_settings)
                m_settings->setCollapsed(!m_settings->collapsed());
        });
    }
    if (!m_infoModule)
        ZKNotificationCenter::defaultCenter().addObserver(this, kZKAppearanceMgrNotification, nullptr, [this](const ZKNotification &) {
            if (QToolButton *title = titleButton())
                title->setFont(ZKAppearanceMgr::sharedInstance().headerFont());
            // Asks for the header's height again and applies it without animation, because the new
            // appearance may use another height. A header the record hides stays at 0.
            setHeaderShown(!(m_settings && m_settings->hidesHeader()), false);
        });
}

QToolButton *QOModuleViewController::titleButton() const
{
    return m_header ? m_header->titleButton() : nullptr;
}

// The plug-in's own name; for a pane whose plug-in isn't loaded, the name its bundle
// declares, else the last part of its identifier; with neither, the given fallback.
QString QOModuleViewController::moduleTitle(const QString &fallback) const
{
    if (m_plugin)
        return m_plugin->displayName();
    if (!m_settings)
        return fallback;
    const QOPluginSpecPtr spec = QOPluginLoader::sharedLoader().pluginWithIdentifier(m_settings->bundleIdentifier());
    return spec ? spec->displayName() : m_settings->bundleIdentifier().section(QLatin1Char('.'), -1);
}

// Makes a new button each time and hands it to the header in place of the former one. The caption
// is kept even without a header.
void QOModuleViewController::updateHeaderWithTitle(const QString &title)
{
    m_caption = title;
    if (!m_header)
        return;
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("moduleTitle"));
    button->setText(title);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu opens under the title on a click (no menu arrow beside the name).
    connect(button, &QToolButton::clicked, this, [this, button] {
        // The point just below the button's left edge, mapped to the screen, because popup()
        // expects global coordinates.
        m_titleMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    if (m_infoModule) {
        QFont font = QApplication::font();
        font.setPixelSize(11);
        button->setFont(font);
    } else {
        button->setFont(ZKAppearanceMgr::sharedInstance().headerFont());
    }
    m_header->setTitleButton(button);
}

// False for the empty pane and for one that shows "Not installed", where the wrapper or its view
// is missing.
bool QOModuleViewController::showsModule() const
{
    return m_plugin && m_moduleView && !isPlaceholder();
}

// Shows the wrapper's view in the content, or "Not installed" without one.
void QOModuleViewController::showModuleView()
{
    // The former tab widget may live on with its module after the switch; its signals must no
    // longer rebind this pane's header.
    if (m_tabWidget)
        disconnect(m_tabWidget, nullptr, this, nullptr);
    m_tabWidget = nullptr;
    QWidget *view = m_plugin ? m_plugin->mainViewController() : nullptr;
    if (m_moduleView && m_moduleView != view) {
        m_moduleView->hide();
        // Only detached, not deleted: the view belongs to the module, as the destructor and
        // setPlugin() also assume.
        m_moduleView->setParent(nullptr);
    }
    m_moduleView = view;
    // Runs once m_plugin is settled, so that the observer is moved from the former view to the
    // present one.
    observeDropStack();
    if (view) {
        // The label is held by a QPointer, which becomes null here, so layOut() skips it and a
        // later failure makes a new one.
        delete m_notInstalled.data();
        view->setParent(m_content);
        view->show();
        bindHeaderWithPluginView(view);
        if (auto *tabs = qobject_cast<QTabWidget *>(view)) {
            m_tabWidget = tabs;
            connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { setSelectedTabIndex(index); });
            // Binds the header to the current page rather than to the tab widget as a whole. With
            // no pages the index is -1, no page is found, and the binding to the tab widget made
            // above stays.
            setSelectedTabIndex(tabs->currentIndex());
        }
    } else {
        unbindHeader();
        if (!m_notInstalled) {
            auto *label = new QLabel(ZKLocalizedString(QStringLiteral("Not installed")), m_content);
            label->setObjectName(QStringLiteral("moduleNotInstalled"));
            label->setAlignment(Qt::AlignCenter);
            label->setEnabled(false);
            m_notInstalled = label;
        }
        m_notInstalled->show();
    }
    layOut();
}

// Listens only to notifications sent by this pane's own module view, so several panes do not react
// to one another. Does nothing when the sender is unchanged, which keeps the observer from being
// added twice. Info panes collapse through their record instead.
void QOModuleViewController::observeDropStack()
{
    if (m_infoModule)
        return;
    QWidget *sender = m_plugin ? m_plugin->mainViewController() : nullptr;
    if (sender == m_dropStackSender)
        return;
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    if (m_dropStackSender)
        center.removeObservers(this, kDropStackCollapseAction, m_dropStackSender.data());
    m_dropStackSender = sender;
    if (sender)
        center.addObserver(this, kDropStackCollapseAction, sender, [this](const ZKNotification &n) { toggleDropboxCollapse(n.userInfo); });
}

// Applies the record's collapsed value by resizing the whole window, not by giving space to the
// neighbours. A pane 200 high in a window 600 high leaves 600 - (200 - kInfoHeaderHeight) and
// stores 200; opening adds 200 - kInfoHeaderHeight, which gives 600 again.
void QOModuleViewController::collapsedChanged()
{
    if (!m_settings)
        return;
    const bool collapse = m_settings->collapsed();
    if (m_collapseButton)
        m_collapseButton->setArrowType(collapse ? Qt::RightArrow : Qt::DownArrow);
    QOSplitViewController *parentController = parentSplitViewController();
    const QOSplitViewItemPtr item = parentController ? parentController->splitViewItemForViewController(this) : nullptr;
    QWidget *window = m_view ? m_view->window() : nullptr;
    // Without a split item or a window around the pane there is nothing to resize, so only the
    // header's look changes.
    if (!item || !window || window == m_view) {
        if (m_header)
            m_header->setCollapsed(collapse);
        return;
    }
    QRect frame = window->geometry();
    if (collapse) {
        const int h = m_view->height();
        frame.setHeight(frame.height() - (h - kInfoHeaderHeight));   // the top edge stays
        m_settings->setHeight(h);
    } else {
        frame.setHeight(frame.height() + int(m_settings->height()) - kInfoHeaderHeight);
        // Lifts the upper limit that collapsing set; otherwise the pane could not grow along with
        // the window.
        item->setMaximumThickness(-1);
        m_header->setCollapsed(false);
    }
    // The other panes keep their heights while the window changes.
    for (const QOSplitViewItemPtr &other : parentController->splitViewItems()) {
        // This pane and the ones already collapsed may shrink freely. The others are pinned at
        // their present height, so that the whole difference falls on this pane.
        if (other == item || other->holdingPriority() == kCollapsedPriority) {
            other->setMinimumThickness(0);
        } else if (QWidget *v = other->view()) {
            other->setMinimumThickness(v->height());
            other->setMaximumThickness(v->height());
        }
    }
    // The animation ends later, when the pane, its window or the split may be gone. The completion
    // therefore holds weak references and gives up when the pane, item or split is missing.
    QPointer<QOModuleViewController> self(this);
    QPointer<QWidget> w = window;
    QPointer<QOSplitViewController> P = parentController;
    std::weak_ptr<QOSplitViewItem> weakItem = item;
    const QRect from = window->geometry();
    ZKAnimationContext::runAnimationGroup(
        [&](ZKAnimationContext &) {
            auto *animation = new QVariantAnimation;
            animation->setStartValue(from);
            animation->setEndValue(frame);
            connect(animation, &QVariantAnimation::valueChanged, window, [w](const QVariant &v) {
                if (w)
                    w->setGeometry(v.toRect());
            });
            ZKAnimationContext::startAnimation(animation);
        },
        [self, w, P, weakItem, frame, collapse] {
            const QOSplitViewItemPtr i = weakItem.lock();
            if (!self || !i || !P)
                return;
            // Sets the exact end frame, in case the last animated value was not it.
            if (w)
                w->setGeometry(frame);
            if (collapse) {
                i->setHoldingPriority(kCollapsedPriority);
                i->setMinimumThickness(kInfoHeaderHeight);
                // Equal minimum and maximum fix the collapsed pane at its header's height, and the
                // special priority is how other code here recognises it as collapsed.
                i->setMaximumThickness(kInfoHeaderHeight);
                self->m_header->setCollapsed(true);
            } else {
                // Unpins the other panes now that the window has its final size. Collapsed ones
                // keep their fixed height. After a collapse this step is not run.
                for (const QOSplitViewItemPtr &other : P->splitViewItems())
                    if (other != i && other->holdingPriority() != kCollapsedPriority) {
                        other->setMinimumThickness(0);
                        other->setMaximumThickness(-1);
                    }
                i->setMinimumThickness(0);
                i->setMaximumThickness(-1);
                const float saved = self->m_settings->holdingPriority();
                // A stored priority that is unset, or that is the collapsed marker itself, would
                // leave the opened pane counted as collapsed or without a usable value, so the
                // resting priority takes its place.
                i->setHoldingPriority(saved <= 0 || saved == kCollapsedPriority ? kRestingPriority : saved);
            }
        });
}

// Collapses or opens a drop stack pane inside its split, leaving the window's size alone. The
// item's holding priority is the state: kCollapsedPriority means collapsed, and a request for the
// state it already has is ignored.
void QOModuleViewController::toggleDropboxCollapse(const QVariantMap &userInfo)
{
    QOSplitViewController *parentController = parentSplitViewController();
    const QOSplitViewItemPtr item = parentController ? parentController->splitViewItemForViewController(this) : nullptr;
    if (!item || !m_settings)
        return;
    QOSplitView *split = parentController->splitView();
    // Collapsing works on height, which panes standing side by side do not divide between them.
    if (split->isVertical())
        return;
    const bool want = userInfo.value(kDropStackCollapsed).toBool();
    const bool is = item->holdingPriority() == kCollapsedPriority;
    if (want == is)
        return;
    // The priority to return to is the one stored at the last collapse; zero or less means none
    // was stored.
    auto restingPriority = [this] {
        const float saved = m_settings->holdingPriority();
        return saved <= 0 ? kRestingPriority : saved;
    };
    if (userInfo.value(kDropStackActionCollapsed).toBool()) {
        // The state follows a size the user gave the pane: only its priority changes.
        if (want) {
            // The user dragged the pane small, so its present height is no use for opening it
            // again. A height stored earlier is kept, and only a missing one gets the default.
            if (m_settings->height() == 0)
                m_settings->setHeight(kDropStackDefaultHeight);
            m_settings->setHoldingPriority(item->holdingPriority());
        }
        item->setHoldingPriority(want ? kCollapsedPriority : restingPriority());
        return;
    }
    // The drop stack's own command: the dividers around it move.
    if (want) {
        m_settings->setHeight(m_view->height());
        // Stored before the animating priority is set below, so that the pane's own priority is
        // what comes back on opening.
        m_settings->setHoldingPriority(item->holdingPriority());
    }
    const QList<QOSplitViewItemPtr> items = parentController->splitViewItems();
    const int k = int(items.indexOf(item));
    const int n = int(items.size());
    // The collapsed height includes the header only when the record shows one.
    const int collapsedHeight = kDropStackBody + (m_settings->hidesHeader() ? 0 : kDropStackHeader);
    QList<std::pair<int, double>> moves;
    // The last pane has no divider below it, so the one above moves, measured from the bottom. In
    // a split 500 high, a stored height of 120 puts it at 380. A pane alone in its split has no
    // divider, and only its priority changes.
    if (k == n - 1) {
        if (k > 0)
            moves.append({k - 1, split->height() - (want ? collapsedHeight : m_settings->height())});
    } else {
        // The divider above stays; the one below follows at the pane's new height.
        const double p = k > 0 ? split->positionOfDividerAtIndex(k - 1) : 0;
        double h = collapsedHeight;
        if (!want) {
            h = m_settings->height();
            // A stored height no greater than the collapsed one would open to nothing visible, so
            // it is enlarged and stored again.
            if (h <= collapsedHeight) {
                h += kDropStackGrowth;
                m_settings->setHeight(h);
            }
        }
        moves.append({k, p + h});
    }
    // Neither collapsed nor resting while the dividers move; the completion sets the final
    // priority, and only if the item still exists.
    item->setHoldingPriority(kDropStackAnimatingPriority);
    QPointer<QOModuleViewController> self(this);
    std::weak_ptr<QOSplitViewItem> weakItem = item;
    const float after = want ? kCollapsedPriority : restingPriority();
    ZKAnimationContext::runAnimationGroup(
        [&](ZKAnimationContext &) {
            for (const auto &[index, position] : std::as_const(moves))
                split->setPosition(position, index, true);
        },
        [weakItem, after] {
            if (const QOSplitViewItemPtr i = weakItem.lock())
                i->setHoldingPriority(after);
        });
}

// Keeps the index and binds the header to that page, so that the header takes its look from the
// tab in front. An index without a page changes only the stored number.
void QOModuleViewController::setSelectedTabIndex(qint64 index)
{
    m_selectedTabIndex = index;
    if (auto *tabs = qobject_cast<QTabWidget *>(m_tabWidget.data()))
        if (QWidget *page = tabs->widget(int(index)))
            bindHeaderWithPluginView(page);
}

// Deletes the watcher, which also takes its event filters off the view and the source.
void QOModuleViewController::unbindHeader()
{
    delete m_bindingWatcher.data();
    m_boundView = nullptr;
}

// Gives the header the look of the first suitable view inside the one given. The order of the
// tests matters: an item view is also a scroll area, so it has to be tried before the general case
// or its highlight style would be missed. Called again by the watcher when that look may have
// changed.
void QOModuleViewController::bindHeaderWithPluginView(QWidget *view)
{
    if (!m_header || !view)
        return;
    // The watcher is kept when the same view is bound again, as it is when the watcher itself asks
    // for the rebinding.
    if (m_boundView != view) {
        unbindHeader();
        m_boundView = view;
        m_bindingWatcher = new BindingWatcher(this, view);
    }
    auto *watcher = static_cast<BindingWatcher *>(m_bindingWatcher.data());
    auto colourOf = [](QWidget *w) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        // A scroll area paints its contents on the viewport, whose palette and background role may
        // differ from those of the frame around it.
        QWidget *surface = area ? area->viewport() : w;
        return surface->palette().color(surface->backgroundRole());
    };
    if (auto *list = qobject_cast<QAbstractItemView *>(
            findKindOfSubview(view, [](QWidget *w) { return qobject_cast<QAbstractItemView *>(w) != nullptr; }))) {
        // A dynamic property, so a list that does not set it gives an invalid variant, which is
        // passed on as 0.
        const QVariant style = list->property("selectionHighlightStyle");
        const qint64 highlight = style.isValid() ? style.toLongLong() : 0;
        watcher->watchSource(list);
        m_header->setBackgroundColor(colourOf(list));
        m_header->setSelectionHighlightStyle(highlight);
        return;
    }
    // Matched by the class name in the meta-object, so no header of that class is needed here, but
    // renaming the class would break the match.
    if (QWidget *terminal = findKindOfSubview(view, [](QWidget *w) { return w->inherits("TerminalMacView"); })) {
        watcher->watchSource(terminal);
        m_header->setBackgroundColor(colourOf(terminal));
        m_header->setDrawsBackground(true);
        return;
    }
    if (view->inherits("QOTextPreView")) {
        m_header->setBackgroundColor(colourOf(view));
        m_header->setDrawsBackground(true);
        return;
    }
    if (auto *area = qobject_cast<QAbstractScrollArea *>(
            findKindOfSubview(view, [](QWidget *w) { return qobject_cast<QAbstractScrollArea *>(w) != nullptr; }))) {
        watcher->watchSource(area);
        m_header->setBackgroundColor(colourOf(area));
        m_header->setDrawsBackground(area->viewport()->autoFillBackground());
        return;
    }
    // No view inside gives a look, so the header's colours are left alone. The bound view itself
    // is still watched, and a child added to it leads to another try.
    watcher->watchSource(nullptr);
}

// Turns m_headerHeight and the four content constants into geometry; code that changes one of
// these calls it afterwards. At rest the constants are -1: a pane of 200 by 100 with a header of
// 20 gives the content (-1, 19, 202, 82), and the module's view, one pixel inside, covers exactly
// the 200 by 80 below the header.
void QOModuleViewController::layOut()
{
    if (!m_view)
        return;
    const QRect bounds = m_view->rect();
    if (m_header) {
        m_header->setGeometry(0, 0, bounds.width(), m_headerHeight);
        // A header of height 0 is hidden outright, so it takes no pointer events.
        m_header->setVisible(m_headerHeight > 0);
    }
    // The content's edges sit at the constants' distance inside the pane (-1: a pixel beyond it),
    // the module's view one pixel inside the content.
    const QRect content(m_contentLeft, m_headerHeight + m_contentTop, bounds.width() - m_contentLeft - m_contentRight,
                        bounds.height() - m_headerHeight - m_contentTop - m_contentBottom);
    m_content->setGeometry(content);
    const QRect inner = m_content->rect().adjusted(1, 1, -1, -1);
    if (m_moduleView)
        m_moduleView->setGeometry(inner);
    if (m_notInstalled)
        m_notInstalled->setGeometry(inner);
}

// Looks only at the window the view is in, so a pane resized before it is placed saves nothing.
void QOModuleViewController::frameChanged()
{
    if (QOModulesController *modules = QOModulesController::forWidget(m_view))
        modules->saveModulesConfiguration();
}

// ---------------------------------------------------------------------------------------------
// The record

void QOModuleViewController::observeSettings()
{
    // The flag keeps the observers from being added twice, and lets stopObservingSettings() be
    // called when there are none.
    if (!m_settings || m_observing)
        return;
    m_settings->addObserver(this, kHidesHeader);
    m_settings->addObserver(this, kCollapsed);
    m_observing = true;
}

void QOModuleViewController::stopObservingSettings()
{
    if (!m_settings || !m_observing)
        return;
    m_observing = false;
    // A deleted record is not touched again; clearing the flag is enough.
    if (m_settings->isDeleted())
        return;
    m_settings->removeObserver(this, kHidesHeader);
    m_settings->removeObserver(this, kCollapsed);
}

// The single place where changes in the record reach the screen, whoever made them.
void QOModuleViewController::observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &, void *)
{
    if (!m_settings)
        return;
    if (keyPath == kHidesHeader)
        setHeaderShown(!m_settings->hidesHeader(), true);
    else if (keyPath == kCollapsed)
        collapsedChanged();
}

bool QOModuleViewController::locksModule() const
{
    return m_settings && m_settings->locksModule();
}

// ---------------------------------------------------------------------------------------------
// The header

void QOModuleViewController::setHeaderShown(bool shown, bool animate)
{
    if (!m_header)
        return;
    const int target = shown ? fullHeaderHeight() : 0;
    if (!animate) {
        m_headerHeight = target;
        layOut();
        return;
    }
    m_ignoresViewFrameChange = true;
    QPointer<QOModuleViewController> self(this);
    ZKAnimationContext::runAnimationGroup(
        [&](ZKAnimationContext &) {
            auto *animation = new QVariantAnimation;
            // Starts at the present height rather than at 0 or the full height, so that the header
            // does not jump when it is partly open.
            animation->setStartValue(m_headerHeight);
            animation->setEndValue(target);
            connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                m_headerHeight = v.toInt();
                layOut();
            });
            ZKAnimationContext::startAnimation(animation);
        },
        [self, target] {
            if (!self)
                return;
            // Sets the exact height at the end, whatever the last animated step was. The pane may
            // have gone meanwhile, hence the test of self.
            self->m_headerHeight = target;
            self->layOut();
            self->m_ignoresViewFrameChange = false;
        });
}

// Reveals a hidden header for as long as the pointer is over it. The pointer has to enter within
// the strip the header would fill, with Alt held and none of Control, Shift and Meta.
// headerExited() hides it again.
void QOModuleViewController::mouseEntered(const QPoint &point, Qt::KeyboardModifiers modifiers)
{
    if (!m_settings || !m_settings->hidesHeader() || !m_header)
        return;
    if (point.y() < 0 || point.y() >= fullHeaderHeight())
        return;
    const Qt::KeyboardModifiers others = Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier;
    if ((modifiers & Qt::AltModifier) && !(modifiers & others))
        setHeaderShown(true, true);
}

// Undoes the reveal only where the record hides the header; a header shown for good stays.
void QOModuleViewController::headerExited()
{
    if (m_settings && m_settings->hidesHeader())
        setHeaderShown(false, true);
}

void QOModuleViewController::showModulePreferences(QWidget *sender)
{
    if (QOModuleSettingsViewController *popover = m_plugin ? m_plugin->settingsPopover() : nullptr)
        popover->showRelativeTo(sender);
}

namespace {
// The pane a running drag moves.
QPointer<QOModuleViewController> s_movedPane;

// Notes an Escape pressed during a drag. Installed once the drag's own loop runs, so that it sees
// the key before the drag does.
class QOEscapeWatcher : public QObject {
public:
    bool escaped = false;
    // The drag reports the same ignored action for an Escape as for a drop where nothing takes it,
    // so the key itself has to be noted to tell the two apart. The event is passed on, because the
    // drag needs it to cancel.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            escaped = true;
        return false;
    }
};
} // namespace

// Lets whoever took the module end the move by its identifier. A different or finished move is
// left alone. The record is kept, as the taker now uses it.
void QOModuleViewController::abandonMove(const QString &identifier)
{
    if (QOModuleViewController *source = s_movedPane; source && source->identifier() == identifier)
        source->finishMove(false);
}

QOModuleViewController *QOModuleViewController::movedPane()
{
    return s_movedPane;
}

// Scales the snapshot so that its longer side fits the limit, keeping its proportions; smaller
// ones keep their size. A snapshot of 400 by 100 above the limit gets the full kDragImageSide in
// width and a quarter of that in height. Rounding up keeps a very thin pane at least one pixel
// thick.
QImage QOModuleViewController::dragImage(const QImage &snapshot)
{
    if (snapshot.isNull())
        return {};
    int w = snapshot.width(), h = snapshot.height();
    if (qMax(w, h) > kDragImageSide) {
        if (w >= h) {
            h = int(std::ceil(double(kDragImageSide) * h / w));
            w = kDragImageSide;
        } else {
            w = int(std::ceil(double(kDragImageSide) * w / h));
            h = kDragImageSide;
        }
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setOpacity(kDragImageOpacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, w, h), snapshot);
    return image;
}

// Prepares the data and, for a move, takes the pane out of view. An empty pane or one without a
// record gives empty data and changes no state, so the later steps find m_moving false.
std::unique_ptr<QMimeData> QOModuleViewController::draggingSessionWillBegin(bool copy)
{
    auto data = std::make_unique<QMimeData>();
    if (!m_settings || isPlaceholder())
        return data;
    // The snapshot has to be taken before the split item collapses below, while the pane still has
    // its size.
    m_draggingImage = dragImage(m_view ? m_view->grab().toImage() : QImage());
    QOModulesController *modules = modulesController();
    if (modules)
        modules->setDraggingImage(m_draggingImage);
    m_copyDrag = copy;
    m_settings->writeToDragData(data.get());
    if (copy) {
        if (const QOPluginSpecPtr spec = QOPluginLoader::sharedLoader().pluginWithIdentifier(m_settings->bundleIdentifier()))
            if (const auto plist = QOPluginSpec::pasteboardPropertyList(*spec))
                data->setData(kQOModuleCopyPasteboardType, QOModulePasteboard::dataWithPropertyList(*plist));
        // The presence of this format is what marks the drag as a copy, so when no property list
        // can be had, a filler value keeps the mark.
        if (!data->hasFormat(kQOModuleCopyPasteboardType))
            data->setData(kQOModuleCopyPasteboardType, QByteArray("copy"));
    }
    // Sent with a delay, by which time the caller has normally entered the drag's own event loop.
    QTimer::singleShot(kDragStartedDelayMsec, [] { ZKNotificationCenter::defaultCenter().post(kQOModuleDragStarted); });
    m_draggingSourceWindow = m_view ? m_view->window() : nullptr;
    if (!copy) {
        // The pane steps out of its split while it is moved; it comes back if the drag is cancelled.
        if (m_host && m_plugin)
            m_host->removeModulePlugin(m_plugin.get());
        // The item is collapsed rather than removed, which keeps its place in the split for a
        // cancelled drag.
        if (QOSplitViewItem *item = splitViewItem())
            item->setCollapsed(true);
        m_moving = true;
        s_movedPane = this;
        if (modules)
            modules->saveModulesConfiguration();
    }
    return data;
}

// Ends the session for copies and moves alike, then settles a move in one of three ways: put back,
// deleted, or left to the drop's target.
void QOModuleViewController::draggingSessionEnded(Qt::DropAction action, bool cancelled)
{
    ZKNotificationCenter::defaultCenter().post(kQOModuleDragEnded);
    m_draggingSourceWindow = nullptr;
    const QImage image = std::exchange(m_draggingImage, QImage());
    // False for a copy, and also when the target has already finished the move during the drag's
    // loop; in both cases the pane has nothing left to settle.
    if (!m_moving)
        return;
    if (cancelled) {
        // Escape: the pane is back where it was, with its module.
        m_moving = false;
        if (s_movedPane == this)
            s_movedPane = nullptr;
        if (QOSplitViewItem *item = splitViewItem())
            item->setCollapsed(false);
        if (m_host && m_plugin)
            m_host->addModulePlugin(m_plugin.get());
        if (QOModulesController *modules = modulesController())
            modules->saveModulesConfiguration();
        return;
    }
    if (action == Qt::IgnoreAction) {
        // Released where nothing takes it: the pane goes, and its record, in a puff of its image
        // where it was let go (a Wayland client is not told where that is).
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            ZKPoofAnimation::showImageAtPoint(QPixmap::fromImage(image), QCursor::pos(), kPoofMsec);
        finishMove(true);
        return;
    }
    // Taken: the drop's target takes the module over shortly; should it not, the pane still goes.
    QPointer<QOModuleViewController> self(this);
    // The wait gives a target outside this pane's reach time to call abandonMove(). The record is
    // kept in the fallback, since the target may be using it.
    QTimer::singleShot(kMoveFallbackMsec, this, [self] {
        if (self && self->m_moving)
            self->finishMove(false);
    });
}

// Ends a move by removing the source pane. The flag and s_movedPane are cleared first, so that a
// waiting fallback timer or the end of the session does not finish it a second time.
void QOModuleViewController::finishMove(bool deleteRecord)
{
    m_moving = false;
    if (s_movedPane == this)
        s_movedPane = nullptr;
    // The completion may run after the pane is gone, so it holds the record itself instead of
    // reaching it through the pane.
    QOPluginSettingsPtr settings = m_settings;
    removeModuleViewWithCompletionHandler([settings, deleteRecord](QOModulesController *modules) {
        if (deleteRecord && settings && !settings->isDeleted())
            settings->deleteSettings();
        if (modules) {
            modules->saveModulesConfiguration();
            modules->validateVisibleItems();
        }
    });
}

// Hands the running module over and leaves the pane without one. The view is detached first, or it
// would be deleted with this pane's widgets while the module still uses it.
std::unique_ptr<QOModulePluginWrapper> QOModuleViewController::takePlugin()
{
    if (m_moduleView) {
        m_moduleView->hide();
        m_moduleView->setParent(nullptr);
        m_moduleView = nullptr;
    }
    if (m_host && m_plugin)
        m_host->removeModulePlugin(m_plugin.get());
    return std::move(m_plugin);
}

// Makes the pane for a dropped module at the target's affected edge. A copy, or a record that does
// not belong to the pane being moved, gets a new module from its record. A move within one host
// passes the live wrapper on; a move to another host builds the module again there.
QOModuleViewController *QOModuleViewController::insertDraggedPane(QOModuleViewController *target, const QOPluginSettingsPtr &stored,
                                                                  bool copied)
{
    if (!target || !stored)
        return nullptr;
    QOModulesController *modules = target->modulesController();
    QOPluginHost *h = modules ? modules->pluginHost() : target->host();
    QOModuleViewController *source = s_movedPane;
    if (copied || !source || source->identifier() != stored->identifier())
        return target->addModuleWithSettings(stored, copied);
    QOModuleViewController *made = nullptr;
    if (source->m_host == h && source->m_plugin) {
        // A move within one window: the module lives on in the new pane.
        made = target->addModulePane(new QOModuleViewController(source->takePlugin(), h));
    } else {
        made = target->addModuleWithSettings(stored, false);
    }
    // The source goes only after the new pane is in place, because its removal may dissolve a
    // split that the insertion needs to find intact.
    source->finishMove(false);
    return made;
}

// Runs the whole drag and returns when it is over. The signal is sent even when the empty pane
// then refuses to be dragged.
void QOModuleViewController::startDraggingSessionWithEvent(const QMouseEvent &event)
{
    Q_EMIT dragRequested();
    if (!m_view || isPlaceholder())
        return;
    const bool copy = event.modifiers() & Qt::AltModifier;
    std::unique_ptr<QMimeData> data = draggingSessionWillBegin(copy);
    // exec() runs an event loop in which a drop can remove and delete this very pane, so members
    // are touched afterwards only if self is still set.
    QPointer<QOModuleViewController> self(this);
    auto *drag = new QDrag(m_header);
    drag->setMimeData(data.release());
    if (!m_draggingImage.isNull()) {
        drag->setPixmap(QPixmap::fromImage(m_draggingImage));
        // The image hangs centred on the pointer.
        drag->setHotSpot(QPoint(m_draggingImage.width() / 2, m_draggingImage.height() / 2));
    }
    QOEscapeWatcher watcher;
    // The watcher is the timer's context, so the filter is not installed if the drag returns at
    // once and the watcher is gone.
    QTimer::singleShot(0, &watcher, [&watcher] { qApp->installEventFilter(&watcher); });
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, copy ? Qt::CopyAction : Qt::MoveAction);
    qApp->removeEventFilter(&watcher);
    if (self)
        self->draggingSessionEnded(action, watcher.escaped);
    else
        ZKNotificationCenter::defaultCenter().post(kQOModuleDragEnded);
}

// ---------------------------------------------------------------------------------------------
// Place in the window

QOModulesController *QOModuleViewController::modulesController() const
{
    if (QOModulesController *c = QOModulesController::forWidget(m_view))
        return c;
    return m_host ? QOModulesController::forWidget(m_host->window()) : nullptr;
}

// Asks the host of the present window before the pane's own, so the empty pane, which has none,
// gives the right answer too.
bool QOModuleViewController::acceptsOnlyInfoModules() const
{
    QOModulesController *c = modulesController();
    QOPluginHost *h = c ? c->pluginHost() : m_host.data();
    return h && (h->hostsInfoModules() || h->hostsInspectorModules());
}

// The split item is the pane's parent object, while parentSplitViewController() goes by parent
// widgets; the two answer from different trees.
QOSplitViewItem *QOModuleViewController::splitViewItem() const
{
    return qobject_cast<QOSplitViewItem *>(parent());
}

QOSplitViewController *QOModuleViewController::parentSplitViewController() const
{
    return m_view ? controllerOfSplitView(m_view->parentWidget()) : nullptr;
}

// Ordered from the innermost split to the outermost; enclosingShelfEdge() counts from the end of
// this list.
QList<QOSplitViewController *> QOModuleViewController::enclosingSplitViewControllers() const
{
    QList<QOSplitViewController *> out;
    for (QWidget *w = m_view ? m_view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (QOSplitViewController *c = controllerOfSplitView(w))
            out << c;
    return out;
}

// Finds the shelf by where the pane's ancestors sit in the outer splits. In a window split as left
// shelf, middle, right shelf, a pane in the left one has {shelf, outer}, and the shelf is outer's
// first item. A pane in a bottom shelf has {shelf, middle, outer}, and the shelf is the last item
// of the middle. Deeper nesting only lengthens the front of the list. The answer is kept once
// found; a failure is not, so it is tried again.
QOModulesController::Edge QOModuleViewController::enclosingShelfEdge()
{
    if (acceptsOnlyInfoModules())
        return Edge::EdgeNone;
    if (m_enclosingShelfEdge != Edge::EdgeNone)
        return m_enclosingShelfEdge;
    const QList<QOSplitViewController *> ancestors = enclosingSplitViewControllers();
    if (ancestors.isEmpty())
        return Edge::EdgeNone;
    QOSplitViewController *outer = ancestors.last();
    const QList<QOSplitViewItemPtr> items = outer->splitViewItems();
    if (items.isEmpty())
        return Edge::EdgeNone;
    auto holds = [](const QOSplitViewItemPtr &item, QObject *controller) { return item->viewController() == controller; };
    // The pane sits directly in the outermost split, so it is compared itself instead of an
    // enclosing split.
    if (ancestors.size() == 1) {
        if (holds(items.first(), this))
            m_enclosingShelfEdge = Edge::EdgeLeft;
        else if (holds(items.last(), this))
            m_enclosingShelfEdge = Edge::EdgeRight;
        else
            ZKLog(metaObject()->className(), "enclosingShelfEdge", QStringLiteral("- should not get here (2)!"));
        if (m_enclosingShelfEdge != Edge::EdgeNone)
            m_enclosingShelfController = outer;
        return m_enclosingShelfEdge;
    }
    QOSplitViewController *second = ancestors.at(ancestors.size() - 2);
    if (holds(items.first(), second)) {
        m_enclosingShelfEdge = Edge::EdgeLeft;
        m_enclosingShelfController = outer;
    } else if (holds(items.last(), second)) {
        m_enclosingShelfEdge = Edge::EdgeRight;
        m_enclosingShelfController = outer;
    } else if (ancestors.size() >= 3) {
        QOSplitViewController *third = ancestors.at(ancestors.size() - 3);
        const QList<QOSplitViewItemPtr> inner = second->splitViewItems();
        if (!inner.isEmpty() && holds(inner.first(), third)) {
            m_enclosingShelfEdge = Edge::EdgeTop;
            m_enclosingShelfController = second;
        } else if (!inner.isEmpty() && holds(inner.last(), third)) {
            m_enclosingShelfEdge = Edge::EdgeBottom;
            m_enclosingShelfController = second;
        } else {
            ZKLog(metaObject()->className(), "enclosingShelfEdge", QStringLiteral("- should not get here (1)!"));
        }
    } else {
        ZKLog(metaObject()->className(), "enclosingShelfEdge", QStringLiteral("- should not get here (1)!"));
    }
    return m_enclosingShelfEdge;
}

// Gives the split that holds the shelf as an item, not the shelf's own split. It is filled in by
// enclosingShelfEdge() and is null when no shelf is found.
QOSplitViewController *QOModuleViewController::enclosingShelfController()
{
    if (!m_enclosingShelfController)
        enclosingShelfEdge();
    return m_enclosingShelfController;
}

// ---------------------------------------------------------------------------------------------
// The drop preview

void QOModuleViewController::setAffectedEdge(Edge edge)
{
    if (edge == m_affectedEdge || isPlaceholder())
        return;
    if (QOSplitViewController *parent = parentSplitViewController())
        parent->splitView()->update();
    const int w = m_view->width(), h = m_view->height();
    int left = -1, right = -1, top = -1, bottom = -1;
    switch (edge) {
    case Edge::EdgeLeft: left = int(std::ceil(kInsertShare * w)); break;
    case Edge::EdgeRight: right = int(std::ceil(kInsertShare * w)); break;
    case Edge::EdgeBottom: bottom = int(std::ceil(kInsertShare * h)); break;
    case Edge::EdgeTop: top = int(std::ceil(kInsertShare * h)); break;
    default: break;
    }
    // The comparison relies on the four edges being numbered in one run from EdgeLeft to EdgeTop.
    const bool onEdge = edge >= Edge::EdgeLeft && edge <= Edge::EdgeTop;
    if (onEdge)
        m_content->setHasBorder(true);
    const QList<int> from = contentConstants();
    // The order left, right, top, bottom has to match that of contentConstants(), since the two
    // lists are blended by index.
    const QList<int> to = {left, right, top, bottom};
    QPointer<QOModuleViewController> self(this);
    // Stopping the former animation may still let its completion run. The number tells that
    // completion that a newer preview, or a reset, has replaced it.
    const int generation = ++m_previewGeneration;
    if (m_preview)
        m_preview->stop();
    ZKAnimationContext::runAnimationGroup(
        [&](ZKAnimationContext &context) {
            context.setDuration(kPreviewSeconds);
            auto *animation = new QVariantAnimation;
            animation->setStartValue(0.0);
            animation->setEndValue(1.0);
            connect(animation, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant &v) {
                const double t = v.toDouble();
                // Each constant moves in a straight line: from -1 to 50, halfway gives 24.5, which
                // rounds to 25.
                auto at = [&](int i) { return int(std::lround(from[i] + (to[i] - from[i]) * t)); };
                m_contentLeft = at(0), m_contentRight = at(1), m_contentTop = at(2), m_contentBottom = at(3);
                layOut();
            });
            m_preview = animation;
            ZKAnimationContext::startAnimation(animation);
        },
        [self, to, onEdge, generation] {
            if (!self || self->m_previewGeneration != generation)
                return;
            self->m_contentLeft = to[0], self->m_contentRight = to[1], self->m_contentTop = to[2], self->m_contentBottom = to[3];
            self->layOut();
            // The border stays while the content slides back and goes only when it is at rest.
            if (!onEdge)
                self->m_content->setHasBorder(false);
        });
    // Set at once, not when the animation ends, so that a drop in the middle of the preview uses
    // the edge being shown.
    m_affectedEdge = edge;
}

// The part of the pane a drop would take, in window coordinates. It uses the same share and
// rounding as the preview, so the two agree.
QRect QOModuleViewController::draggingEndFrame() const
{
    if (m_affectedEdge == Edge::EdgeNone || !m_view)
        return {};
    const QRect frame = m_view->rect();
    const int across = int(std::ceil(kInsertShare * frame.width()));
    const int down = int(std::ceil(kInsertShare * frame.height()));
    QRect slice;
    switch (m_affectedEdge) {
    case Edge::EdgeLeft: slice = QRect(0, 0, across, frame.height()); break;
    case Edge::EdgeRight: slice = QRect(frame.width() - across, 0, across, frame.height()); break;
    case Edge::EdgeTop: slice = QRect(0, 0, frame.width(), down); break;
    case Edge::EdgeBottom: slice = QRect(0, frame.height() - down, frame.width(), down); break;
    default: return {};
    }
    return QRect(m_view->mapTo(m_view->window(), slice.topLeft()), slice.size());
}

// Back to rest at once: the preview stops, the constants are -1 and the border goes.
void QOModuleViewController::resetContentConstants()
{
    // Outdates the completion of a running preview, which would otherwise put its own end values
    // back after this reset.
    ++m_previewGeneration;
    if (m_preview) {
        // Cut off before stopping, so that no further step of the animation changes the constants.
        disconnect(m_preview, nullptr, this, nullptr);
        m_preview->stop();
    }
    m_contentLeft = m_contentRight = m_contentTop = m_contentBottom = -1;
    layOut();
    m_content->setHasBorder(false);
}

// ---------------------------------------------------------------------------------------------
// Insertion

QOModuleViewController *QOModuleViewController::addModuleWithSettings(const QOPluginSettingsPtr &settings, bool copied)
{
    QOModulesController *modules = modulesController();
    QOPluginHost *h = modules ? modules->pluginHost() : host();
    if (!parentSplitViewController() || !m_view)
        return nullptr;
    return addModulePane(new QOModuleViewController(settings, h, copied));
}

// Puts a finished pane beside this one at the affected edge and takes charge of it: on failure it
// is deleted and null is returned. There are three cases: the empty pane is replaced, a split
// running the right way gets one more item, and a crosswise drop wraps both panes in a nested
// split.
QOModuleViewController *QOModuleViewController::addModulePane(QOModuleViewController *pane)
{
    Edge edge = m_affectedEdge;
    const bool noEdge = edge == Edge::EdgeNone;
    if (noEdge) {
        setAffectedEdge(Edge::EdgeLeft);
        edge = Edge::EdgeLeft;
    }
    QOSplitViewController *parentController = parentSplitViewController();
    const QOSplitViewItemPtr item = parentController ? parentController->splitViewItemForViewController(this) : nullptr;
    if (!item || !m_view) {
        delete pane;
        return nullptr;
    }
    const bool before = edge == Edge::EdgeLeft || edge == Edge::EdgeTop;
    const bool sideBySide = edge == Edge::EdgeLeft || edge == Edge::EdgeRight;
    // The divider's place as a share of the slot. A new pane in front takes kInsertShare, so the
    // divider comes that far in; one behind leaves the rest to this pane.
    const double share = before ? kInsertShare : 1 - kInsertShare;
    // Measured before the tree changes, because adding and removing items lays the split out
    // again.
    const QRect slot = m_view->geometry();
    const int offset = noEdge ? kInsertWithoutEdge
                              : int(std::ceil(share * (sideBySide ? slot.width() : slot.height())));

    QOSplitView *split = parentController->splitView();
    const int n = int(parentController->splitViewItems().size());
    // A split with one item has no visible direction, so it is turned to suit the drop and needs
    // no nesting.
    if (n == 1)
        split->setVertical(sideBySide);
    const int k = int(parentController->splitViewItems().indexOf(item));
    int base = split->isVertical() ? slot.x() : slot.y();
    const float saved = item->holdingPriority();

    QOModulesController *modules = modulesController();
    QOPluginHost *h = modules ? modules->pluginHost() : host();
    auto paneItem = std::make_shared<QOSplitViewItem>(pane->view(), pane);

    // Keep this pane alive until the turn is over: the empty pane leaves its split here.
    const QOSplitViewItemPtr keep = item;
    QTimer::singleShot(0, [keep] {});
    if (isPlaceholder()) {
        // The new pane is added before the empty one goes, so the split is not left without items.
        parentController->addSplitViewItem(paneItem);
        parentController->removeSplitViewItem(item.get());
        paneItem->setHoldingPriority(kRestingPriority);
    } else if (split->isVertical() == sideBySide) {
        // The temporary priorities decide which pane yields while the split settles; both get
        // their lasting ones once the divider is set.
        item->setHoldingPriority(kInsertingExistingPriority);
        paneItem->setHoldingPriority(kInsertingNewPriority);
        parentController->insertSplitViewItem(paneItem, before ? k : k + 1);
        // Divider k lies between items k and k + 1, which are this pane and the new one in either
        // order, so the index is right for both sides.
        split->setPosition(base + offset, k);
        item->setHoldingPriority(saved);
        paneItem->setHoldingPriority(kRestingPriority);
    } else {
        // The nested split needs one outer divider set to keep the old slot. A last item has none
        // behind it, so the one before it goes to the slot's start; otherwise the one behind goes
        // to the slot's end. Of three panes side by side, a drop on top of the middle one sets
        // divider 1 to x + width.
        const bool last = k == n - 1;
        if (!last)
            base = split->isVertical() ? slot.x() + slot.width() : slot.y() + slot.height();
        parentController->removeSplitViewItem(item.get());
        auto *nested = new QOSplitViewController;
        nested->splitView()->setVertical(sideBySide);
        const QOSplitViewItemPtr nestedItem = QOSplitViewController::splitViewItemWithViewController(nested);
        nestedItem->setHoldingPriority(kInsertingExistingPriority);
        parentController->insertSplitViewItem(nestedItem, k);
        if (parentController->splitViewItems().size() > 1)
            split->setPosition(base, last ? k - 1 : k);
        nestedItem->setHoldingPriority(kRestingPriority);
        // The nested split takes the pane's slot at once, so that the divider below lands there.
        ZKShelvesController::layOutNow(nested->splitView());
        nested->splitView()->resize(slot.size());
        item->setHoldingPriority(kInsertingExistingPriority);
        paneItem->setHoldingPriority(kInsertingNewPriority);
        nested->addSplitViewItem(item);
        nested->insertSplitViewItem(paneItem, before ? 0 : 1);
        // Inside the nested split the slot starts at 0, so the offset is used without a base.
        nested->splitView()->setPosition(offset, 0);
        item->setHoldingPriority(saved);
        paneItem->setHoldingPriority(kRestingPriority);
    }
    // The host learns of the module only when its pane is in the window.
    if (h)
        h->addModulePlugin(pane->plugin());

    resetContentConstants();
    if (modules) {
        modules->saveModulesConfiguration();
        modules->validateVisibleItems();
    }
    // The empty pane keeps its left edge, which it needs for the next drop because
    // setAffectedEdge() ignores it.
    if (!isPlaceholder())
        m_affectedEdge = Edge::EdgeNone;
    return pane;
}

// ---------------------------------------------------------------------------------------------
// Changing the module

void QOModuleViewController::changePlugin(const QString &bundleIdentifier)
{
    if (!m_settings || isPlaceholder() || m_settings->bundleIdentifier() == bundleIdentifier)
        return;
    QOPluginHost *h = host();
    // Written first, because the wrapper made below gets its module from the record.
    m_settings->setBundleIdentifier(bundleIdentifier);
    if (h && m_plugin)
        h->removeModulePlugin(m_plugin.get());
    std::unique_ptr<QOModulePluginWrapper> plugin = QOModulePluginWrapper::wrapper(m_settings, h, false);
    setPlugin(std::move(plugin));
    // If no module could be made, the host is told nothing and the pane shows "Not installed".
    if (h && m_plugin)
        h->addModulePlugin(m_plugin.get());
}

void QOModuleViewController::setPlugin(std::unique_ptr<QOModulePluginWrapper> plugin)
{
    if (plugin && plugin.get() == m_plugin.get())
        return;
    // The old module's view goes back to it before the old module ends.
    if (m_moduleView) {
        m_moduleView->hide();
        m_moduleView->setParent(nullptr);
        m_moduleView = nullptr;
    }
    // The old wrapper is kept until showModuleView() has moved the observers and the header's
    // binding to the new view, and only then ended.
    std::unique_ptr<QOModulePluginWrapper> old = std::move(m_plugin);
    m_plugin = std::move(plugin);
    showModuleView();
    old.reset();
    updateHeaderWithTitle(moduleTitle(QString()));
}

void QOModuleViewController::menuNeedsUpdate()
{
    // Entries of the previous opening are removed; without this the list would double each time.
    m_titleMenu->clear();
    const bool onlyInfo = acceptsOnlyInfoModules();
    const QString current = m_settings ? m_settings->bundleIdentifier() : QString();
    for (const QOPluginSpecPtr &spec : QOPluginLoader::sharedLoader().modulePlugins()) {
        // A window for info modules offers only those.
        if (onlyInfo && !spec->infoModulePlugin())
            continue;
        QAction *action = m_titleMenu->addAction(menuItemImage(spec->bundleIdentifier() == current), spec->displayName());
        action->setData(spec->bundleIdentifier());
        const QString identifier = spec->bundleIdentifier();
        QPointer<QOModuleViewController> self(this);
        connect(action, &QAction::triggered, this, [self, identifier] {
            // The menu is the pane's own: it changes the module after the menu has closed.
            QTimer::singleShot(0, self, [self, identifier] {
                if (self)
                    self->changePlugin(identifier);
            });
        });
    }
    QFont font = m_titleMenu->font();
    font.setPixelSize(kMenuFontPixelSize);
    m_titleMenu->setFont(font);
}

// Builds each of the two icons once and keeps it for the whole program. The reference lets a
// failed, still null icon be tried again at the next call.
QIcon QOModuleViewController::menuItemImage(bool selected)
{
    static QIcon images[2];
    QIcon &image = images[selected ? 1 : 0];
    if (image.isNull()) {
        const QImage one = menuItemImageRep(selected, 1);
        if (one.isNull())
            return image;
        image.addPixmap(QPixmap::fromImage(one));
        const QImage two = menuItemImageRep(selected, 2);
        if (!two.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(two);
            // Marks the double-sized image as the same icon at twice the density, so that it is
            // not shown twice as large.
            pixmap.setDevicePixelRatio(2);
            image.addPixmap(pixmap);
        }
    }
    return image;
}

// Draws the radio button at a whole multiple of its base size, with measures scaled by m. At 2 the
// circle keeps 2 pixels of margin and the dot sits 7 pixels inside it. A null image is returned
// when it cannot be made or painted.
QImage QOModuleViewController::menuItemImageRep(bool selected, unsigned multiplier)
{
    const int m = int(multiplier);
    QImage image(kRadioImageSize * m, kRadioImageSize * m, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (!p.isActive())
        return {};
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(image.rect()).adjusted(m, m, -m, -m);
    QPainterPath path;
    path.addEllipse(circle);
    QLinearGradient gradient(circle.topLeft(), circle.topRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.9, 0.9, 0.9));
    gradient.setColorAt(1, QColor::fromRgbF(0.7, 0.7, 0.7));
    p.fillPath(path, gradient);
    if (selected) {
        const double inset = 3.5 * m;
        QColor dot(0, 0, 0);
        dot.setAlphaF(0.8);
        QPainterPath inner;
        inner.addEllipse(circle.adjusted(inset, inset, -inset, -inset));
        p.fillPath(inner, dot);
    }
    p.save();
    // The outline is centred on the circle's edge; clipping to the circle keeps only its inner
    // half, so nothing spills into the margin.
    p.setClipPath(path);
    p.setPen(QPen(Qt::gray, m));
    p.drawPath(path);
    p.restore();
    return image;
}

// ---------------------------------------------------------------------------------------------
// Removal

void QOModuleViewController::removeModule()
{
    if (isPlaceholder())
        return;
    if (QOPluginHost *h = host(); h && m_plugin)
        h->removeModulePlugin(m_plugin.get());
    QOPluginSettingsPtr settings = m_settings;
    removeModuleViewWithCompletionHandler([settings](QOModulesController *modules) {
        // The record goes before the configuration is saved, and the captured pointer keeps it
        // reachable after the pane has gone.
        if (settings && !settings->isDeleted())
            settings->deleteSettings();
        if (modules) {
            modules->saveModulesConfiguration();
            modules->validateVisibleItems();
        }
    });
}

// Takes the pane out of its split and tidies the splits around it, then calls the handler once
// with the controller. The handler may run later, after an animation, so it must not rely on the
// pane. Without a split item it runs at once.
void QOModuleViewController::removeModuleViewWithCompletionHandler(std::function<void(QOModulesController *)> handler)
{
    QOSplitViewController *parentController = parentSplitViewController();
    const QOSplitViewItemPtr item = parentController ? parentController->splitViewItemForViewController(this) : nullptr;
    // This and the neighbours below are looked up now, because once the item is removed the pane
    // can no longer find its window or its shelf.
    QOModulesController *modules = modulesController();
    if (!item) {
        if (handler)
            handler(modules);
        return;
    }
    QOSplitViewController *grand = parentController->view() ? controllerOfSplitView(parentController->view()->parentWidget()) : nullptr;
    const QOSplitViewItemPtr parentItem = grand ? grand->splitViewItemForViewController(parentController) : nullptr;
    QOSplitViewController *shelfHolder = enclosingShelfController();
    QPointer<QOSplitViewController> P = parentController, G = grand;

    // The pane lives until the removal is done and the turn is over.
    auto finish = [item, handler, modules] {
        if (handler)
            handler(modules);
        QTimer::singleShot(0, [item] {});
    };

    // True only when the parent split is the shelf itself and this is its last pane; a nested
    // split inside a shelf has another split between.
    if (parentController->splitViewItems().size() == 1 && shelfHolder && shelfHolder == grand && parentItem) {
        // The last pane of a shelf: the shelf closes towards its window edge, the empty pane stays.
        QOSplitView *outer = grand->splitView();
        const bool first = grand->splitViewItems().indexOf(parentItem) == 0;
        // A shelf in first place closes by moving divider 0 to 0. One at the far end moves divider
        // 1 to the full width or height, so in a split 1200 wide it goes to 1200.
        const int divider = first ? 0 : 1;
        const double position = first ? 0 : (outer->isVertical() ? outer->width() : outer->height());
        ZKAnimationContext::runAnimationGroup(
            [&](ZKAnimationContext &) { outer->setPosition(position, divider, true); },
            [P, item, finish] {
                if (P) {
                    // The pane is exchanged for an empty one only after the shelf has closed, so
                    // the module stays visible while it slides away.
                    P->removeSplitViewItem(item.get());
                    auto *empty = new QOModuleViewController;
                    P->addSplitViewItem(std::make_shared<QOSplitViewItem>(empty->view(), empty));
                    P->splitView()->update();
                }
                finish();
            });
        return;
    }

    parentController->removeSplitViewItem(item.get());
    parentController->splitView()->update();
    // A shelf's own split is kept even with one item, since the shelf is recognised by it. A split
    // without a parent split is kept as well.
    if (parentController->splitViewItems().size() == 1 && grand != shelfHolder) {
        // A nested split left with one item dissolves into its parent.
        const QOSplitViewItemPtr remaining = parentController->splitViewItems().first();
        if (grand && parentItem) {
            // The remaining item inherits the index and priority of the split it replaces. It is
            // inserted before that split is removed, so the index still holds.
            const int index = int(grand->splitViewItems().indexOf(parentItem));
            const float priority = parentItem->holdingPriority();
            parentController->removeSplitViewItem(remaining.get());
            grand->insertSplitViewItem(remaining, index);
            remaining->setHoldingPriority(priority);
            grand->removeSplitViewItem(parentItem.get());
            auto *nested = qobject_cast<QOSplitViewController *>(remaining->viewController());
            // The remaining item may be a split running the same way as its new parent, which
            // would be needless nesting. From A | (B over (C | D)), removing B leaves A | (C | D);
            // C then goes in at index 1 and D at 2, giving A | C | D.
            if (nested && nested->splitView()->isVertical() == grand->splitView()->isVertical()) {
                grand->removeSplitViewItem(remaining.get());
                int at = index;
                for (const QOSplitViewItemPtr &inner : nested->splitViewItems()) {
                    nested->removeSplitViewItem(inner.get());
                    grand->insertSplitViewItem(inner, at++);
                }
                // Holding the emptied item until the turn is over keeps its controller alive while
                // this call still uses it; the same goes for the dissolved split below.
                QTimer::singleShot(0, [remaining] {});
            }
            QTimer::singleShot(0, [parentItem] {});
        }
    }
    finish();
}
