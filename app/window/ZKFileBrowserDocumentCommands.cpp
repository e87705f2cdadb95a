// The browser window's own commands (those of the tabs, the two panes and the toolbar and search
// field are its collaborators'), each with its rule, the answers it gives to other parts of the
// program, and the validation of the toolbar's items.

#include "ZKFileBrowserDocument.h"
#include "ZKDualPaneCommands.h"
#include "ZKDualPaneHUDController.h"
#include "ZKShelvesController.h"
#include "ZKToolbarSearchCommands.h"

#include "QOBarSlot.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "ZKBackForwardButton.h"
#include "ZKBrowserToolbarController.h"
#include "ZKBrowserViewButton.h"
#include "ZKRevealer.h"
#include "ZKToolbarItem.h"
#include "ZKCombiView.h"
#include "ZKFileOperationsManager.h"
#include "ZKLocalizedString.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKPreviewPanel.h"
#include "ZKProgressToolbarButton.h"
#include "ZKRecentListRequestManager.h"
#include "ZKSelectionFacts.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include "ZKDefaultDirectory.h"
#include "ZKGotoFolderPanelController.h"
#include "ZKSelectionPanelController.h"
#include "BrowserModel.h"
#include "BrowserActions.h"
#include "ZKBrowserViewController.h"

namespace {
const QString kMenuBarTable = QStringLiteral("menuBar");

QString menuBarString(const char *english)
{
    return ZKLocalizedString(QString::fromLatin1(english), kMenuBarTable);
}

// Accepts null, so a rule can hand over the result of a qobject_cast without testing it first.
void setState(QAction *item, bool on)
{
    if (item)
        ZKSetMenuItemState(item, on ? ZKMenuItemStateOn : ZKMenuItemStateOff);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Lookups

Browser *ZKFileBrowserDocument::browserWithID(quint16 browserID) const
{
    if (!m_container)
        return nullptr;
    // ID 0 asks for the container's own browser and skips the lookup.
    if (browserID == 0)
        return m_container->browser();
    // A lookup that finds nothing falls back to the container's browser. A caller therefore cannot
    // tell an unknown ID from a known one, and gets null only when the container is missing or has
    // no browser.
    Browser *b = m_container->browserWithID(browserID);
    return b ? b : m_container->browser();
}

// A window without a container answers with an empty list, as do the left and right lists below,
// so callers can loop over the result without a test.
QList<Browser *> ZKFileBrowserDocument::activeBrowsers() const
{
    return m_container ? m_container->activeBrowsers() : QList<Browser *>();
}

QList<Browser *> ZKFileBrowserDocument::leftBrowsers() const
{
    return m_container ? m_container->leftBrowsers() : QList<Browser *>();
}

QList<Browser *> ZKFileBrowserDocument::rightBrowsers() const
{
    return m_container ? m_container->rightBrowsers() : QList<Browser *>();
}

// Falls back to 0 without a browser; validateToolbarItem() compares this value with the state of
// the view-style control.
int ZKFileBrowserDocument::browserStyle() const
{
    ZKCombiBrowser *b = browser();
    return b ? b->combiView()->browserStyle() : 0;
}

void ZKFileBrowserDocument::setBrowserStyle(int style)
{
    setViewStyle(style);
}

// The option alone is not enough: the container must report two panes as well. A true answer also
// proves that m_browserOptions and m_container are set, which otherPaneDirection() relies on.
bool ZKFileBrowserDocument::showsTwoPanes() const
{
    return m_browserOptions && m_browserOptions->showDualBrowser() && m_container && m_container->showsTwoPanes();
}

// Tells where the other pane lies as seen from the focused one. With the left pane active the
// answer is Right, or Bottom when the vertical option is set; with the other pane active it is
// Left or Top.
ZKDualPaneDirection ZKFileBrowserDocument::otherPaneDirection() const
{
    if (!showsTwoPanes())
        return ZKDualPaneDirection::None;
    // Controllers are compared by pointer, so an active controller other than the left one counts
    // as the second pane.
    const bool firstFocused = m_container->activeBrowserViewController() == m_container->leftBrowserViewController();
    if (m_browserOptions->verticalDualBrowser())
        return firstFocused ? ZKDualPaneDirection::Bottom : ZKDualPaneDirection::Top;
    return firstFocused ? ZKDualPaneDirection::Right : ZKDualPaneDirection::Left;
}

// Before registerWindowCommands() has made the cache this is a default-constructed value. Callers
// test ready before they rely on the other fields.
ZKSelectionFacts ZKFileBrowserDocument::selectionFacts(Browser *browser) const
{
    return m_selectionFacts ? m_selectionFacts->facts(browser) : ZKSelectionFacts{};
}

// ---------------------------------------------------------------------------------------------
// Validation

bool ZKFileBrowserDocument::validateAction(const QString &action, QObject *item) const
{
    // The identifier property is looked at first and outranks the action name: an object that
    // carries it is judged as a toolbar item whatever action was asked about. The menu form comes
    // next, and the registered rule last.
    if (item && item->property(kZKToolbarItemIdentifierProperty).isValid())
        return validateToolbarItem(item->property(kZKToolbarItemIdentifierProperty).toString(), item);
    // In menu form only the Back item depends on a state, the history; an item with another
    // identifier is enabled here.
    if (auto *menuItem = qobject_cast<QAction *>(item); menuItem && isToolbarMenuForm(menuItem))
        return menuItem->data().toString() != ZKBackToolbarItemIdentifier || hasBack();
    // Anything else: the rule the action was registered with.
    return ZKResponder::validateAction(action, item);
}

bool ZKFileBrowserDocument::validateMenuItem(QAction *item, const QString &actionName) const
{
    if (!item)
        return false;
    // An empty name means the action stored in the item itself; a name given by the caller wins
    // over it.
    const QString action = actionName.isEmpty() ? ZKMenuItemAction(item) : actionName;
    // As the window's chain answers from here: this document's rule, else its container's; an
    // action neither carries is disabled.
    if (isToolbarMenuForm(item) || respondsToAction(action))
        return validateAction(action, item);
    ZKResponder *next = forwardingTargetForAction(action);
    return next && next->validateAction(action, item);
}

// The test looks at the type of data() alone. A menu item that keeps a plain string there for some
// other purpose would be taken for a toolbar form and would bypass the rule of its action.
bool ZKFileBrowserDocument::isToolbarMenuForm(const QAction *item)
{
    // The menu form of a toolbar item carries the item's identifier.
    return item->data().metaType().id() == QMetaType::QString;
}

// Besides giving the answer, this brings the control up to date (check mark, back and forward
// halves, view style), so it has to receive the object that shows the state: the action for the
// first, the widget for the other two.
bool ZKFileBrowserDocument::validateToolbarItem(const QString &identifier, QObject *item) const
{
    // Toolbar items are enabled only in the main browser window. The early return also leaves the
    // controls of other windows in the state they last showed.
    if (!m_window || QOBrowserWindow::mainBrowserWindow() != m_window)
        return false;
    Browser *current = CBM_currentBrowser();
    if (identifier == ZKDualBrowserToolbarItemIdentifier) {
        if (auto *action = qobject_cast<QAction *>(item))
            setState(action, m_browserOptions && m_browserOptions->showDualBrowser());
        // The check mark follows whether two panes are switched on, the enabled state whether they
        // are allowed at all.
        return m_browserOptions && m_browserOptions->allowsDualBrowser();
    }
    if (identifier == ZKBackToolbarItemIdentifier) {
        // The two halves are enabled separately, while the item as a whole is enabled when either
        // direction works. With history behind but none ahead, back is on, forward is off and the
        // answer is true.
        if (auto *button = qobject_cast<ZKBackForwardButton *>(item)) {
            button->setBackButtonEnabled(hasBack());
            button->setForwardButtonEnabled(hasForward());
        }
        return hasBack() || hasForward();
    }
    if (identifier == ZKCopyToolbarItemIdentifier || identifier == ZKCompressToolbarItemIdentifier) {
        // Facts that are not ready disable the item for now. When they arrive, factsReady runs
        // validateToolbar() again, which gives the real answer.
        const ZKSelectionFacts facts = selectionFacts(current);
        return facts.ready && facts.count > 0;
    }
    if (identifier == ZKMoveToolbarItemIdentifier) {
        const ZKSelectionFacts facts = selectionFacts(current);
        // Moving takes the items away from their folder, so one unmodifiable item in the selection
        // is enough to refuse it, whereas copying and compressing above do not ask.
        return facts.ready && facts.count > 0 && !facts.unmodifiableSelected;
    }
    if (identifier == ZKDecompressToolbarItemIdentifier) {
        const ZKSelectionFacts facts = selectionFacts(current);
        return facts.ready && facts.allExpandable;
    }
    if (identifier == ZKSwapPanesToolbarItemIdentifier)
        return showsTwoPanes();
    if (identifier == ZKViewToolbarItemIdentifier) {
        // The control shows the current browser's style.
        if (auto *button = qobject_cast<ZKBrowserViewButton *>(item); button && button->state() != browserStyle())
            button->setState(browserStyle());
        // The style control stays enabled even without a browser; only its state is adjusted, and
        // only when it differs.
        return true;
    }
    // The items of the browser's own commands: its rules.
    if (current && current->browserModel() && current->browserModel()->viewController())
        if (const BrowserActions *actions = current->browserModel()->viewController()->browserActions())
            return actions->validateToolbarItem(identifier, item);
    // Reached when there is no current browser or it has no BrowserActions: nothing is left to
    // refuse the identifier, so the item is enabled.
    return true;
}

// The history is that of the active tabs, so the answer can change when another pane or tab
// becomes active, without any navigation. A missing tab manager or history counts as no way back.
bool ZKFileBrowserDocument::hasBack() const
{
    ZKTabbedBrowserViewMgr *tabs = activeTabs();
    ZKRecentListRequestManager *history = tabs ? tabs->recentRequestManager() : nullptr;
    return history && history->hasBack();
}

bool ZKFileBrowserDocument::hasForward() const
{
    ZKTabbedBrowserViewMgr *tabs = activeTabs();
    ZKRecentListRequestManager *history = tabs ? tabs->recentRequestManager() : nullptr;
    return history && history->hasForward();
}

bool ZKFileBrowserDocument::barExists(int tag) const
{
    if (!m_container)
        return false;
    // The bookmarks bar hangs on the container, while the path and status bars belong to a pane
    // and are looked up in the active one.
    if (tag == kZKBookmarksBarTag)
        return m_container->bookmarksBarSlot() && m_container->bookmarksBarSlot()->bar();
    QOBrowserViewController *pane = m_container->activeBrowserViewController();
    // Every tag other than the path bar's ends at the status bar slot here, so callers must pass
    // one of the three bar tags.
    QOBarSlot *slot = !pane ? nullptr : tag == kZKPathBarTag ? pane->pathBarSlot() : pane->statusBarSlot();
    return slot && slot->bar();
}

void ZKFileBrowserDocument::findToolbarControls()
{
    m_shelves->findShelvesControl(m_toolbarController ? m_toolbarController->toolbar() : nullptr);
}

void ZKFileBrowserDocument::validateToolbar()
{
    // The shelves are validated before the toolbar is tested, so they are brought up to date in a
    // window without a toolbar too.
    m_shelves->validateVisibleItems();
    if (!m_toolbar)
        return;
    for (QAction *a : m_toolbar->actions()) {
        const QVariant identifier = a->property(kZKToolbarItemIdentifierProperty);
        // Actions without an identifier are not toolbar items in this sense and keep the enabled
        // state they have.
        if (!identifier.isValid())
            continue;
        // A control validates itself through its widget (the back/forward control per segment).
        QWidget *view = m_toolbar->widgetForAction(a);
        // The two special controls are passed as widgets because validateToolbarItem() finds them
        // by casting its argument; given the action, it could not set their segments. Any other
        // item is passed as its action, which the dual-pane check mark needs.
        const bool enabled = validateToolbarItem(identifier.toString(), qobject_cast<ZKBackForwardButton *>(view) || qobject_cast<ZKBrowserViewButton *>(view)
                                                                            ? static_cast<QObject *>(view) : static_cast<QObject *>(a));
        if (ZKToolbar::isPathIdentifier(identifier.toString()) || identifier.toString() == ZKTrashToolbarItemIdentifier) {
            // Path items and the trash take their answer from the toolbar's controller.
            const bool own = m_toolbarController && m_toolbarController->validateToolbarItem();
            // Without a toolbar controller the answer is false, so path items and the trash are
            // disabled together with their widgets. This answer replaces the one worked out above.
            a->setEnabled(own);
            if (view)
                view->setEnabled(own);
            continue;
        }
        a->setEnabled(enabled);
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

void ZKFileBrowserDocument::registerWindowCommands()
{
    // The cache is made and connected before the collaborators below. From here on
    // selectionFacts() answers from it, and facts that arrive later bring a new validation of the
    // toolbar.
    m_selectionFacts = std::make_unique<ZKSelectionFactsCache>();
    connect(m_selectionFacts.get(), &ZKSelectionFactsCache::factsReady, this, &ZKFileBrowserDocument::validateToolbar);
    registerHistoryCommands();
    m_dualPaneCommands = std::make_unique<ZKDualPaneCommands>(this);
    m_toolbarSearchCommands = std::make_unique<ZKToolbarSearchCommands>(this);

    // The toolbar's view-style control: the style of the segment clicked.
    registerAction(QStringLiteral("changeViewStyle:"), [this](QObject *sender) {
        const auto *button = qobject_cast<ZKBrowserViewButton *>(sender);
        // A sender of another type counts as style 0. A style that matches none of the three names
        // below runs no command.
        const int style = button ? button->state() : 0;
        const char *action = style == ZKBrowserViewStyleList ? "showListView:"
                             : style == ZKBrowserViewStyleIcon ? "showIconsView:"
                             : style == ZKBrowserViewStyleColumn ? "showColumnsView:" : nullptr;
        // The style goes out again as a named command, so a click on the control runs the same
        // handler as any other sender of that command.
        if (action)
            performAction(QString::fromLatin1(action), sender);
    });
    registerAction(QStringLiteral("performClose:"), [this](QObject *) {
        if (m_window)
            m_window->close();
    });
    registerAction(QStringLiteral("closeAllAction:"), [](QObject *) {
        // Goes through the windows the revealer lists, not just this document's, which is why the
        // handler captures nothing.
        for (QWidget *window : ZKRevealer::browserWindows(false))
            window->close();
    });
    // Each bar's item shows its check mark; it can be toggled once the bar exists.
    registerAction(QStringLiteral("toggleBrowserWindowView:"), [this](QObject *sender) { toggleBrowserWindowView(sender); },
                   [this](QObject *item) {
                       auto *menuItem = qobject_cast<QAction *>(item);
                       if (!m_browserOptions)
                           return false;
                       // Each case sets the check mark before it asks for the bar, so an item that
                       // is disabled because its bar does not exist still shows the stored option.
                       switch (menuItem ? ZKMenuItemTag(menuItem) : 0) {
                       case kZKBookmarksBarTag:
                           setState(menuItem, m_browserOptions->showBookmarksBar());
                           return barExists(kZKBookmarksBarTag);
                       case kZKPathBarTag:
                           setState(menuItem, m_browserOptions->showPathNavigator());
                           return barExists(kZKPathBarTag);
                       case kZKStatusBarTag:
                           setState(menuItem, m_browserOptions->showStatusBar());
                           return barExists(kZKStatusBarTag);
                       // An item with another tag is enabled, but toggleBrowserWindowView() does
                       // nothing for it.
                       default:
                           return true;
                       }
                   });
    // Answered as the menu item's rule answers (a path bar shown), whatever sends it.
    registerAction(
        QStringLiteral("editPath:"),
        [this](QObject *) {
            if (m_container)
                m_container->setPathBarEditable(true);
        },
        [this](QObject *) { return m_browserOptions && m_browserOptions->showPathNavigator() && barExists(kZKPathBarTag); });
    // Only while the shown folder is still being read: there is nothing to stop otherwise.
    registerAction(QStringLiteral("stop:"), [this](QObject *) {
        if (Browser *b = CBM_currentBrowser())
            b->stop();
    },
                   [this](QObject *) {
                       const Browser *b = CBM_currentBrowser();
                       return b && b->isBusy();
                   });
    registerAction(QStringLiteral("refreshAllViews:"), [this](QObject *) { refreshAllViews(); });
    registerAction(QStringLiteral("didFloatAction:"), [](QObject *) {});
    registerAction(
        QStringLiteral("quickLookAction:"),
        [](QObject *) {
            // The shared panel can be null, so the handler tests it again although the rule below
            // already disables the command in that case.
            if (ZKPreviewPanel *panel = ZKPreviewPanel::sharedPreviewPanel())
                panel->toggle(false);
        },
        [](QObject *) { return ZKPreviewPanel::sharedPreviewPanel() != nullptr; });
    // The rule asks the same viewToPrint() that printDocument() starts from, so the command is
    // disabled when there is neither a focused widget nor a browser view.
    registerAction(QStringLiteral("printDocument:"), [this](QObject *) { printDocument(); }, [this](QObject *) { return viewToPrint() != nullptr; });
    // The running file operations: the popover of this window's progress button when the toolbar
    // shows it, else the Progress window.
    registerAction(QStringLiteral("toggleProgressView:"), [this](QObject *) {
        ZKProgressToolbarButton *button = ZKProgressToolbarButton::progressButtonInWindow(m_window);
        if (button && button->isVisibleNow())
            button->togglePopover();
        else
            ZKFileOperationsManager::sharedInstance().toggleWindow();
    });
    // Carried by parts of the window that do not exist yet: they validate disabled.
    for (const char *missing : {"showFindPanel:", "connectToServer:"})
        registerAction(QString::fromLatin1(missing), [](QObject *) {}, [](QObject *) { return false; });
    // Go to Folder: a sheet at the folder that holds the first selected item, else at the shown folder.
    registerAction(QStringLiteral("goToFolder:"), [this](QObject *) {
        ZKFileDescPtr folder;
        if (Browser *b = CBM_currentBrowser()) {
            // With an item of /a/b selected the sheet starts at /a/b. With nothing selected, or a
            // selected item without a parent, the browser's containing directory is used instead.
            if (const ZKFileDescPtr selected = b->firstSelectedDesc(false))
                folder = selected->parentDesc();
            if (!folder)
                folder = b->containingDirectory();
        }
        // Home is the last resort, for a window without a browser or a browser that gives neither
        // folder.
        ZKGotoFolderPanelController::gotoFolder(folder ? folder : ZKDefaultDirectory::home(), m_window);
    });
    // Select Items: the sheet over the current browser's view.
    registerAction(
        QStringLiteral("selectionPanelAction:"),
        [this](QObject *) {
            Browser *b = CBM_currentBrowser();
            if (b && b->browserModel() && b->browserModel()->viewController())
                ZKSelectionPanelController::selectionPanel(m_window, b->browserModel()->viewController());
        },
        [this](QObject *) {
            // The rule is stricter than the handler: it also demands a containing directory. The
            // handler repeats the pointer tests because it follows the view controller itself.
            Browser *b = CBM_currentBrowser();
            return b && b->browserModel() && b->browserModel()->viewController() && b->containingDirectory();
        });
}

// Flips the option only; no bar is shown or hidden here. The sender must be a QAction, because its
// tag is what tells which bar is meant.
void ZKFileBrowserDocument::toggleBrowserWindowView(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item || !m_browserOptions)
        return;
    switch (ZKMenuItemTag(item)) {
    case kZKBookmarksBarTag:
        m_browserOptions->setShowBookmarksBar(!m_browserOptions->showBookmarksBar());
        break;
    case kZKPathBarTag:
        m_browserOptions->setShowPathNavigator(!m_browserOptions->showPathNavigator());
        break;
    case kZKStatusBarTag:
        m_browserOptions->setShowStatusBar(!m_browserOptions->showStatusBar());
        break;
    default:
        break;
    }
}

// Asks for a repaint of every widget below the window. update() only schedules painting, so no
// folder is read again by this method.
void ZKFileBrowserDocument::refreshAllViews()
{
    if (!m_window)
        return;
    for (QWidget *w : m_window->findChildren<QWidget *>())
        w->update();
}

// Uses the same order as Go to Folder, the parent of the first selected item and then the
// containing directory, but ends with an empty string instead of the home folder.
QString ZKFileBrowserDocument::currentParentDirectory() const
{
    Browser *b = CBM_currentBrowser();
    if (!b)
        return {};
    if (const ZKFileDescPtr first = b->firstSelectedDesc(false))
        if (const ZKFileDescPtr parent = first->parentDesc())
            return parent->path();
    const ZKFileDescPtr dir = b->containingDirectory();
    return dir ? dir->path() : QString();
}

QVariantMap ZKFileBrowserDocument::documentInfo() const
{
    QVariantMap info;
    QStringList paths;
    qint64 selected = 0;
    if (m_container)
        for (const ZKBrowserTabModelPtr &model : m_container->browserTabModels(&selected))
            if (model && !model->path().isEmpty())
                paths << model->path();
    info.insert(QStringLiteral("tabs"), paths);
    // A negative index, which would mean no selected tab, is reported as 0.
    info.insert(QStringLiteral("selectedTab"), qMax<qint64>(selected, 0));
    const auto screenRect = [](Browser *b) {
        // The rectangle is in global screen coordinates: the view's origin mapped to the screen,
        // with the view's own size. A missing browser or view gives a null rectangle.
        QWidget *view = b ? b->containingView() : nullptr;
        return view ? QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) : QRect();
    };
    const QRect current = screenRect(CBM_currentBrowser());
    info.insert(QStringLiteral("browserRect"), current);
    // With two panes this is the smallest rectangle around both. Panes at (100, 50) and (500, 50),
    // each 400 by 600, give (100, 50) with 800 by 600; a gap between them would be included. With
    // one pane it equals browserRect.
    info.insert(QStringLiteral("dualBrowserRect"),
                showsTwoPanes() ? screenRect(browserWithID(1)).united(screenRect(browserWithID(2))) : current);
    return info;
}

// ---------------------------------------------------------------------------------------------
// The toolbar's hiding

void ZKFileBrowserDocument::window_toolbarWasHidden(QWidget *window, bool hidden)
{
    // Other windows are ignored, and so is a call that comes before registerWindowCommands() has
    // made the collaborator. The modifier keys are read at this moment and passed on, since they
    // may be released later.
    if (window && window == m_window && m_toolbarSearchCommands)
        m_toolbarSearchCommands->toolbarWasHidden(hidden, QGuiApplication::keyboardModifiers());
}

// ---------------------------------------------------------------------------------------------
// Printing

QWidget *ZKFileBrowserDocument::viewToPrint() const
{
    // The window's focus widget wins, whatever it is; the current browser's view is printed only
    // when the window has none.
    if (QWidget *focus = m_window ? m_window->focusWidget() : nullptr)
        return focus;
    Browser *b = CBM_currentBrowser();
    return b ? b->responderView() : nullptr;
}

// Returns at once with the dialog open; the printing happens later, in the accepted handler. The
// dialog deletes itself on closing, so a caller must not keep the returned pointer beyond that.
QPrintDialog *ZKFileBrowserDocument::printDocument()
{
    QWidget *view = viewToPrint();
    if (!view || !m_window)
        return nullptr;
    // QPrintDialog keeps only a raw pointer to the printer. The shared pointer captured by the
    // accepted handler below keeps the printer alive for as long as the dialog exists; without
    // that capture it would die when this method returns.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto *dialog = new QPrintDialog(printer.get(), m_window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The view is held by a QPointer because it can be destroyed while the dialog is open, for
    // example when its tab closes; then nothing is printed.
    connect(dialog, &QDialog::accepted, dialog, [printer, view = QPointer<QWidget>(view)] {
        if (view)
            printView(view, printer.get());
    });
    dialog->open();
    return dialog;
}

bool ZKFileBrowserDocument::printView(QWidget *view, QPrinter *printer)
{
    // An empty view is refused before painting starts, since its width and height are divisors
    // below.
    if (!view || !printer || view->width() <= 0 || view->height() <= 0)
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // The whole view on the page, as large as fits.
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    // The smaller ratio keeps the proportions and lets both sides fit. A page of 4000 by 6000 and
    // a view of 1000 by 1000 give min(4, 6) = 4, so the picture is 4000 by 4000, starting at the
    // page's origin.
    const double scale = qMin(page.width() / view->width(), page.height() / view->height());
    painter.scale(scale, scale);
    view->render(&painter);
    // The result of end() is part of the answer, so a failure to finish the output is reported as
    // false as well.
    return painter.end();
}
