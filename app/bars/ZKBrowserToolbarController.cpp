/*
 * Builds a browser window's toolbar and answers it as its delegate: which items it starts with,
 * which it offers, and the item for an identifier, fetched from the shared item cache. Clicks and
 * drops come back as actions registered by name in the constructor, with the item's button or menu
 * action as sender. Each handler checks the sender, the place and the drag in turn, and returns
 * without effect when one of them fails. The catalogue must hold the window's own items before the
 * toolbar gets its delegate, so registration comes first.
 */
#include "ZKBrowserToolbarController.h"

#include "ActiveToolbarItem.h"
#include "QOShelfsToggleButton.h"
#include "ZKBackForwardButton.h"
#include "ZKBarsWindowDocument.h"
#include "ZKBrowserToolbarItemCache.h"
#include "ZKDropHandler.h"
#include "ZKFileLauncher.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKMenuItem.h"

#include <QAction>
#include <QMainWindow>

// `m_document` is null when the owner does not adopt `ZKBarsWindowDocument`. The toolbar is still
// built then, but clicks reach no document and `validateToolbarItem()` stays false.
ZKBrowserToolbarController::ZKBrowserToolbarController(QObject *document, QMainWindow *window)
    : QObject(document), m_documentObject(document), m_document(dynamic_cast<ZKBarsWindowDocument *>(document))
{
    registerWindowItems();
    m_toolbar = new ZKToolbar(kZKBrowserToolbarIdentifier, window);
    m_toolbar->setObjectName(QStringLiteral("browserToolbar"));
    m_toolbar->setWindowTitle(ZKLocalizedString(QStringLiteral("Toolbar")));
    m_toolbar->setDisplayMode(ZKToolbar::DisplayModeIconOnly);
    m_toolbar->setShowsBaselineSeparator(true);
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    window->addToolBar(m_toolbar);
    // Set after identifier, display mode and autosaving, so the toolbar is configured before it
    // has a delegate to ask for items.
    m_toolbar->setDelegate(this);

    // These names must match, colon included, the action names the items send. Each lambda
    // captures `this`.
    registerAction(QStringLiteral("activeToolbarItemClicked:"), [this](QObject *sender) { activeToolbarItemClicked(sender); });
    registerAction(QStringLiteral("applicationDropAction:"), [this](QObject *sender) { applicationDropAction(sender); });
    registerAction(QStringLiteral("moveDropAction:"), [this](QObject *sender) { moveDropAction(sender); });
    registerAction(QStringLiteral("trashDropAction:"), [this](QObject *sender) { trashDropAction(sender); });
    // `customDropAction()` takes a view and a drag rather than a sender, so the lambda unpacks
    // both from the button; any other sender is ignored.
    registerAction(QStringLiteral("customDropAction:"), [this](QObject *sender) {
        auto *button = qobject_cast<StandardDragDropButton *>(sender);
        if (button)
            customDropAction(button, button->dragInfo());
    });
}

ZKBrowserToolbarController::~ZKBrowserToolbarController()
{
    // The toolbar is handed to the window, so it may outlive the controller and would then call a
    // destroyed delegate. If it went first, the `QPointer` is already null.
    if (m_toolbar)
        m_toolbar->setDelegate(nullptr);
}

void ZKBrowserToolbarController::registerWindowItems()
{
    static bool registered = false;
    if (registered)
        return;
    // The flag and the cache are shared by all controllers, so only the first one in the process
    // registers; later windows return above.
    registered = true;
    auto &cache = ZKBrowserToolbarItemCache::sharedInstance();
    // Back and forward: the segmented control sends goBackForwardPath: up the chain; its menu form
    // goes back.
    auto *back = new ZKToolbarItem(ZKBackToolbarItemIdentifier);
    back->setLabel(ZKLocalizedString(QStringLiteral("Back/Forward"), QStringLiteral("menuBar")));
    back->setPaletteLabel(back->label());
    back->setToolTip(ZKLocalizedString(QStringLiteral("Back"), QStringLiteral("menuBar")));
    back->setAction(QStringLiteral("goBackForwardPath:"));
    back->setNavigational(true);
    // A maker instead of a finished widget, because a `QWidget` has just one parent and each
    // placed item needs a button of its own.
    back->setViewMaker([](ZKToolbarItem *) { return new ZKBackForwardButton; });
    back->setStandardMenuForm();
    cache.addToolbarItem(back, true);
    // The shelves control: toggles the shelves its segments stand for.
    QOShelfsToggleButton::registerToolbarItem();
}

QStringList ZKBrowserToolbarController::defaultItemIdentifiers()
{
    // The flexible space occurs four times among the 14 entries, so code that walks this list
    // can't treat identifiers as unique.
    return {ZKBackToolbarItemIdentifier,          ZKToolbarFlexibleSpaceItemIdentifier, ZKViewToolbarItemIdentifier,
            QOShelfsToolbarItemIdentifier,        ZKDualBrowserToolbarItemIdentifier,   ZKQuickLookToolbarItemIdentifier,
            ZKToolbarFlexibleSpaceItemIdentifier, ZKArrangeToolbarItemIdentifier,       ZKSizeBrowserToolbarItemIdentifier,
            ZKToolbarFlexibleSpaceItemIdentifier, ZKShowInvisiblesToolbarItemIdentifier, ZKToolbarFlexibleSpaceItemIdentifier,
            ZKSearchToolbarItemIdentifier,        ZKProgressToolbarItemIdentifier};
}

QStringList ZKBrowserToolbarController::toolbarDefaultItemIdentifiers(ZKToolbar *)
{
    // Set only when the toolbar itself asks for the defaults; calling the static list directly, as
    // the header does for the known identifiers, leaves it alone.
    m_builtFromDefaults = true;
    return defaultItemIdentifiers();
}

QStringList ZKBrowserToolbarController::toolbarAllowedItemIdentifiers(ZKToolbar *)
{
    QStringList allowed = ZKBrowserToolbarItemCache::sharedInstance().allKeys();
    allowed << ZKToolbarSeparatorItemIdentifier << ZKToolbarSpaceItemIdentifier << ZKToolbarFlexibleSpaceItemIdentifier;
    return allowed;
}

ZKToolbarItem *ZKBrowserToolbarController::toolbarItemForItemIdentifier(ZKToolbar *toolbar, const QString &identifier,
                                                                         bool willBeInsertedIntoToolbar)
{
    ZKToolbarItem *item = ZKBrowserToolbarItemCache::sharedInstance().itemForIdentifier(identifier, toolbar, this);
    if (item && willBeInsertedIntoToolbar && identifier == ZKProgressToolbarItemIdentifier) {
        // The progress button follows the running file operations once it is in a toolbar.
        QWidget *view = item->view();
        // The button is reached by class name and method name through Qt's meta-object, without
        // its header. Renaming either breaks the link at run time, not at compile time; a wrong
        // view is logged and the item still returned.
        if (view && view->inherits("ZKProgressToolbarButton"))
            QMetaObject::invokeMethod(view, "enableBindings");
        else
            ZKLog("ZKBrowserToolbarController", "itemForItemIdentifier", QStringLiteral("ZKProgressToolbarItemIdentifier view is wrong"));
    }
    return item;
}

void ZKBrowserToolbarController::setVisible(bool visible)
{
    if (m_toolbar)
        m_toolbar->setVisible(visible);
}

bool ZKBrowserToolbarController::isVisible() const
{
    // Asks relative to the parent, so a toolbar that is switched on counts as visible even while
    // its window is hidden.
    return m_toolbar && m_toolbar->isVisibleTo(m_toolbar->parentWidget());
}

void ZKBrowserToolbarController::makeSearchFieldFirstResponder()
{
    if (!m_toolbar)
        return;
    // `hasView()` comes before `view()`, and a view without a parent widget is passed over because
    // it sits in no bar.
    for (ZKToolbarItem *item : m_toolbar->visibleItems())
        if (item->itemIdentifier() == ZKSearchToolbarItemIdentifier && item->hasView() && item->view()->parentWidget())
            item->view()->setFocus(Qt::ShortcutFocusReason);
}

void ZKBrowserToolbarController::activeToolbarItemClicked(QObject *sender)
{
    QString identifier;
    if (auto *menuItem = qobject_cast<QAction *>(sender))
        identifier = menuItem->data().toString();
    else if (auto *button = qobject_cast<StandardDragDropButton *>(sender))
        identifier = button->itemIdentifier();
    else
        return;
    if (!identifier.isEmpty() && document())
        document()->handleToolbarItemIdentifier(identifier);
}

bool ZKBrowserToolbarController::validateToolbarItem() const
{
    return document() && document()->isMainBrowserWindow();
}

// The action's name plays no part. A `QAction` that carries the toolbar item identifier property
// is judged like a button, by the window check.
bool ZKBrowserToolbarController::validateAction(const QString &action, QObject *item) const
{
    // Menu forms are always enabled; the buttons only in the main browser window.
    if (qobject_cast<QAction *>(item) && !item->property(kZKToolbarItemIdentifierProperty).isValid())
        return true;
    Q_UNUSED(action)
    return validateToolbarItem();
}

namespace {
// The place of a drop target's button: its identifier when that is a path, else its path.
ZKFileDescPtr buttonPlace(StandardDragDropButton *button, bool resolve)
{
    const QString path = ZKToolbar::isPathIdentifier(button->itemIdentifier()) ? button->itemIdentifier() : button->path();
    // An identifier that is no path, with a button path that is none either, ends here as null,
    // which both drop handlers take as nothing to do.
    if (!ZKToolbar::isPathIdentifier(path))
        return nullptr;
    return resolve ? ZKFileDesc::descResolve(path) : ZKFileDesc::descNoResolve(path);
}
} // namespace

void ZKBrowserToolbarController::applicationDropAction(QObject *sender)
{
    auto *button = qobject_cast<StandardDragDropButton *>(sender);
    if (!button)
        return;
    const ZKFileDescPtr app = buttonPlace(button, true);
    if (!app || !app->stillExists() || !app->isApplication())
        return;
    const ZKDragInfoPtr info = button->dragInfo();
    if (!info || info->descs().isEmpty())
        return;
    // With the document gone the launch still takes place, only with a null window.
    ZKFileLauncher::sharedInstance().launchItems(info->descs(), app->path(), document() ? document()->barsWindow() : nullptr);
}

void ZKBrowserToolbarController::moveDropAction(QObject *sender)
{
    auto *button = qobject_cast<StandardDragDropButton *>(sender);
    if (!button)
        return;
    const ZKFileDescPtr folder = buttonPlace(button, false);
    if (!folder || !folder->stillExists() || !folder->isDirectory() || folder->isReadOnly())
        return;
    const ZKDragInfoPtr info = button->dragInfo();
    if (!info || info->descs().isEmpty())
        return;
    // Copy or move as the drag's source, volumes and keys decide.
    ZKDropHandler::dropHandler()->acceptDrop(info, folder, document() ? document()->barsWindow() : nullptr, false);
}

// Only the first dropped item counts. The index and the path are fetched before anything is
// removed, and `view` is not used after that.
void ZKBrowserToolbarController::customDropAction(QWidget *view, const ZKDragInfoPtr &info)
{
    if (!m_toolbar || !info || info->descs().isEmpty() || !info->descs().first())
        return;
    int index = indexOfItemWithView(view);
    if (index < 0)
        return;
    const QString path = info->descs().first()->path();
    int existing = -1;
    // The lookup is called for its out-parameter; `existing` starts at -1, meaning no match.
    // Removing an item further left shifts the target: with the target at 3 and the duplicate at
    // 1, `index` becomes 2. A duplicate on the right, say at 5, shifts nothing. If the target
    // itself already shows the path, it is just removed and inserted again.
    if (m_toolbar->itemWithIdentifier(path, &existing), existing >= 0 && existing != index) {
        m_toolbar->removeItemAtIndex(existing);
        if (existing < index)
            --index;
    }
    m_toolbar->removeItemAtIndex(index);
    m_toolbar->insertItemWithItemIdentifier(path, index);
}
