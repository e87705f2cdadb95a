/*
 * Keeps one prototype per toolbar identifier and hands out copies of it. The constructor fills the
 * hash through makers for pop-ups, plain buttons, the view switch and the trash; each configures a
 * ZKToolbarItem and files it in a spec that also records whether copies go without a target.
 * itemForIdentifier looks there first, tries the identifier as a path when that fails, completes
 * the prototype's image and then sets the target on the copy. Views and menu forms are not built
 * here but by functions stored in the prototype.
 */
#include "ZKBrowserToolbarItemCache.h"

#include "ActiveToolbarItem.h"
#include "ZKBrowserViewButton.h"
#include "ZKFileDesc.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"
#include "ZKSimpleToolbarButton.h"
#include "ZKSimpleToolbarPopUp.h"
#include "ZKToolbarImageCache.h"

#include <QFileInfo>
#include <QMenu>
#include <algorithm>

namespace {
const QString kMenuBarTable = QStringLiteral("menuBar");

// The identifier doubles as the key of the item's title. The flag sends the lookup to the menuBar
// table instead of the default one, so it has to match the table that holds the key.
QString label(const QString &identifier, bool menuBarTable = false)
{
    return menuBarTable ? ZKLocalizedString(identifier, kMenuBarTable) : ZKLocalizedString(identifier);
}

// The simple buttons after the Path pop-up, in palette-building order: identifier, label table,
// action.
struct SimpleButton {
    // A reference, not a copy: the string it is bound to must live as long as the static table in
    // the constructor, which stays until the program ends.
    const QString &identifier;
    bool menuBar;
    const char *action;
};
}

// The order of the calls has no bearing on the palette: m_items is a hash, and allKeys sorts the
// specs by their own comparison.
ZKBrowserToolbarItemCache::ZKBrowserToolbarItemCache()
{
    // Back and forward, the shelves control, the search field and the progress button are added
    // through addToolbarItem by the parts that make their controls.
    addPopUpButton(ZKActionToolbarItemIdentifier, label(ZKActionToolbarItemIdentifier), {});
    addPopUpButton(QOShareToolbarItemIdentifier, label(QOShareToolbarItemIdentifier), {});
    addPopUpButton(ZKApplicationsToolbarItemIdentifier, label(ZKApplicationsToolbarItemIdentifier), QStringLiteral("applicationsAction:"));
    addPopUpButton(ZKDocumentsToolbarItemIdentifier, label(ZKDocumentsToolbarItemIdentifier), QStringLiteral("documentsAction:"));
    addPopUpButton(ZKTabSetsToolbarItemIdentifier, label(ZKTabSetsToolbarItemIdentifier, true), {});
    addPopUpButton(ZKArrangeToolbarItemIdentifier, label(ZKArrangeToolbarItemIdentifier, true), {});
    addPopUpButton(ZKSortToolbarItemIdentifier, label(ZKSortToolbarItemIdentifier, true), {});
    addBrowserViewItem();
    addSimpleButton(ZKDualBrowserToolbarItemIdentifier, label(ZKDualBrowserToolbarItemIdentifier, true), QStringLiteral("toggleDualBrowser:"));
    addPopUpButton(ZKPathToolbarItemIdentifier, label(ZKPathToolbarItemIdentifier), {});

    static const SimpleButton buttons[] = {
        {ZKQuickLookToolbarItemIdentifier, true, "quickLookAction:"},
        {ZKReloadToolbarItemIdentifier, true, "reloadAction:"},
        {ZKTerminalToolbarItemIdentifier, false, "terminalAction:"},
        {ZKBurnToolbarItemIdentifier, false, "burnAction:"},
        {ZKSelectToolbarItemIdentifier, false, "selectionPanelAction:"},
        {ZKCompressToolbarItemIdentifier, false, "compressFromToolbar:"},
        {ZKDecompressToolbarItemIdentifier, false, "decompressFromToolbar:"},
        {ZKDuplicateToolbarItemIdentifier, false, "duplicateAction:"},
        {ZKEjectToolbarItemIdentifier, false, "ejectAction:"},
        {ZKNewFolderToolbarItemIdentifier, false, "newFolderAction:"},
        {ZKNewTabToolbarItemIdentifier, true, "createNewTab:"},
        {ZKNewFileToolbarItemIdentifier, false, "newFileAction:"},
        {ZKEraseToolbarItemIdentifier, false, "eraseDiscAction:"},
        {ZKMoveToTrashToolbarItemIdentifier, false, "moveToTrashAction:"},
        {ZKDeleteToolbarItemIdentifier, false, "deleteAction:"},
        {ZKFindToolbarItemIdentifier, false, "findFilePanelAction:"},
        {ZKTouchToolbarItemIdentifier, false, "touchAction:"},
        {ZKCopyToolbarItemIdentifier, false, "copyFromToolbar:"},
        {ZKMoveToolbarItemIdentifier, false, "moveFromToolbar:"},
        {ZKRenameToolbarItemIdentifier, false, "renameAction:"},
        {ZKShowInFinderToolbarItemIdentifier, false, "showInFinderAction:"},
        {ZKOpenToolbarItemIdentifier, false, "openDocument:"},
        {ZKShowInvisiblesToolbarItemIdentifier, false, "showInvisiblesAction:"},
        {ZKGetInfoToolbarItemIdentifier, false, "showGetInfoPanelAction:"},
        {ZKDiskImageToolbarItemIdentifier, false, "diskImageAction:"},
        {ZKConnectToolbarItemIdentifier, false, "connectToServer:"},
        {ZKConvertImageToolbarItemIdentifier, false, "convertGraphicAction:"},
        {ZKSecureDeleteToolbarItemIdentifier, true, "secureDeleteAction:"},
        {ZKShowInNewWindowToolbarItemIdentifier, false, "openInNewWindowAction:"},
        {ZKSizeBrowserToolbarItemIdentifier, true, "sizeBrowserAction:"},
        {ZKSwapPanesToolbarItemIdentifier, true, "swapPanes:"},
    };
    for (const SimpleButton &b : buttons)
        addSimpleButton(b.identifier, label(b.identifier, b.menuBar), QLatin1String(b.action));
    addFolderItems();
}

// The spec carries nilTarget along to itemForIdentifier, where false means that the copy receives
// the caller's target. A null prototype is ignored.
void ZKBrowserToolbarItemCache::addToolbarItem(ZKToolbarItem *prototype, bool nilTarget)
{
    if (prototype)
        addToolbarItem(ZKToolbarItemSpec::itemWithItem(prototype, nilTarget));
}

void ZKBrowserToolbarItemCache::addToolbarItem(const ZKToolbarItemSpecPtr &spec)
{
    // Unusable entries are dropped without a word. Paths are refused because itemForIdentifier
    // looks in the catalogue first: a stored path item would hide later changes to the file, such
    // as its removal.
    if (!spec || !spec->item() || spec->identifier().isEmpty() || ZKToolbarItem::isPathIdentifier(spec->identifier()))
        return;
    m_items.insert(spec->identifier(), spec);
}

// The functions given to the item capture the strings by value, because they can run long after
// this call has returned.
void ZKBrowserToolbarItemCache::addPopUpButton(const QString &identifier, const QString &text, const QString &action)
{
    auto *item = new ZKToolbarItem(identifier);
    item->setAllLabels(text);
    item->setAction(action);
    item->setViewMaker([identifier](ZKToolbarItem *it) -> QWidget * { return ZKSimpleToolbarPopUp::button(identifier, it); });
    // A pop-up offers its menu, when its menu exists; its menu form carries a menu of its own.
    item->setValidator([identifier](ZKToolbarItem *) { return ZKSimpleToolbarPopUp::hasMenu(identifier); });
    item->setMenuFormMaker([identifier, text, action](ZKToolbarItem *) {
        auto *menuForm = new QAction(text);
        ZKSetMenuItemAction(menuForm, action);
        // The menu is made anew for each menu form. Without one the form stays visible but
        // disabled, in step with the validator above.
        if (QMenu *menu = ZKSimpleToolbarPopUp::makeMenu(identifier)) {
            menuForm->setMenu(menu);
            // QAction::setMenu does not take ownership, so the menu's end is tied to the action's.
            // deleteLater puts it off to the event loop, in case the action is destroyed while the
            // menu is still handling an event.
            QObject::connect(menuForm, &QObject::destroyed, menu, &QObject::deleteLater);
        } else {
            menuForm->setEnabled(false);
        }
        return menuForm;
    });
    addToolbarItem(item, true);
}

// Differs from addPopUpButton in its view, in setting no validator and in taking the standard menu
// form, as there is no menu to carry.
void ZKBrowserToolbarItemCache::addSimpleButton(const QString &identifier, const QString &text, const QString &action)
{
    auto *item = new ZKToolbarItem(identifier);
    item->setAllLabels(text);
    item->setAction(action);
    item->setViewMaker([identifier](ZKToolbarItem *it) -> QWidget * { return ZKSimpleToolbarButton::button(identifier, it); });
    item->setStandardMenuForm();
    addToolbarItem(item, true);
}

void ZKBrowserToolbarItemCache::addBrowserViewItem()
{
    auto *item = new ZKToolbarItem(ZKViewToolbarItemIdentifier);
    item->setAllLabels(label(ZKViewToolbarItemIdentifier));
    item->setAction(QStringLiteral("changeViewStyle:"));
    item->setViewMaker([](ZKToolbarItem *it) -> QWidget * {
        auto *button = new ZKBrowserViewButton;
        // The button follows the item's state. With the button as context the connection ends when
        // either of the two is destroyed, so neither captured pointer is used after its object has
        // gone.
        QObject::connect(it, &ZKToolbarItem::changed, button, [button, it] { button->setState(it->state()); });
        // The signal reports later changes only; this call shows the state the item already has.
        button->setState(it->state());
        return button;
    });
    item->setRepresentedObject(ZKViewToolbarItemIdentifier);
    // In text-only mode the item offers the three styles.
    item->setMenuFormMaker([](ZKToolbarItem *it) {
        auto *menuForm = new QAction(it->label());
        menuForm->setData(ZKViewToolbarItemIdentifier);
        auto *menu = new QMenu;
        const struct { const char *title, *action; } styles[] = {
            {"as Icons", "showIconsView:"}, {"as List", "showListView:"}, {"as Columns", "showColumnsView:"}};
        for (const auto &s : styles) {
            QAction *a = menu->addAction(ZKLocalizedString(QLatin1String(s.title)));
            ZKSetMenuItemAction(a, QLatin1String(s.action));
            // Each choice is sent by hand: the action's name is read back from the QAction and
            // offered to the responder chain with that QAction as sender. The menu is the context,
            // so the connection cannot outlive the menu it captures.
            QObject::connect(a, &QAction::triggered, menu, [a, menu] { ZKResponderChain::tryToPerform(ZKMenuItemAction(a), a, menu); });
        }
        menuForm->setMenu(menu);
        QObject::connect(menuForm, &QObject::destroyed, menu, &QObject::deleteLater);
        return menuForm;
    });
    addToolbarItem(item, true);
}

// The trash is catalogued with nilTarget false, unlike the constructor's other items, so its
// copies get the target passed to itemForIdentifier.
void ZKBrowserToolbarItemCache::addFolderItems()
{
    addToolbarItem(new TrashToolbarItem(ZKTrashToolbarItemIdentifier, label(ZKTrashToolbarItemIdentifier)), false);
}

ZKToolbarItem *ZKBrowserToolbarItemCache::pathItem(const QString &path) const
{
    if (!ZKToolbarItem::isPathIdentifier(path))
        return nullptr;
    // Two descriptions of one path: the unresolved one supplies the name, the resolved one answers
    // whether the thing exists, whether it is an application and which path the item opens.
    const ZKFileDescPtr unresolved = ZKFileDesc::descNoResolve(path);
    const ZKFileDescPtr resolved = ZKFileDesc::descResolve(path);
    if (!unresolved || !resolved || !resolved->isValid() || !resolved->stillExists())
        return nullptr;
    // The label: the item's own name (not its link target's) without extension, at most 16 long.
    QString name = unresolved->displayName();
    // Folders keep their dots. For the rest the last dot counts, and a dot in first place is
    // spared: "archive.tar.gz" becomes "archive.tar", while ".profile" stays whole.
    if (!unresolved->isDirectory()) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            name.truncate(dot);
    }
    // Cut after the extension is gone, so that its letters do not use up the room: "Quarterly
    // Report 2020.pdf" ends as "Quarterly Report", exactly 16.
    if (name.size() > kPathItemLabelLength)
        name.truncate(kPathItemLabelLength);
    // Asked of the resolved description, so a link to an application takes drops as the
    // application does.
    const QString dropAction = resolved->isApplication() ? QStringLiteral("applicationDropAction:") : QStringLiteral("moveDropAction:");
    return new ActiveToolbarItem(path, name, resolved->path(), QStringLiteral("activeToolbarItemClicked:"), dropAction, false);
}

ZKToolbarItem *ZKBrowserToolbarItemCache::itemForIdentifier(const QString &identifier, QObject *toolbar, ZKResponder *target)
{
    Q_UNUSED(toolbar);
    ZKToolbarItemSpecPtr spec = m_items.value(identifier);
    if (!spec) {
        ZKToolbarItem *item = pathItem(identifier);
        if (!item)
            return nullptr;
        // This spec is not put into m_items, so the path is examined afresh at each request.
        spec = ZKToolbarItemSpec::itemWithItem(item, false);
    }
    ZKToolbarItem *prototype = spec->item();
    // The image goes to the prototype rather than the copy, so a catalogued item needs the lookup
    // once. Items with a view of their own are left without one.
    if (prototype->image().isNull() && !prototype->hasView())
        prototype->setImage(ZKToolbarImageCache::sharedInstance().toolBarImage(identifier));
    ZKToolbarItem *copy = prototype->copy();
    if (!spec->nilTarget())
        copy->setTarget(target);
    return copy;
}

QStringList ZKBrowserToolbarItemCache::allKeys() const
{
    QList<ZKToolbarItemSpecPtr> specs = m_items.values();
    // The hash yields its values in no set order. The comparison is a strict "less than", as
    // std::sort requires; specs that compare equal may come out in either order.
    std::sort(specs.begin(), specs.end(), [](const auto &a, const auto &b) { return a->compareByName(*b) < 0; });
    QStringList keys;
    keys.reserve(specs.size());
    for (const auto &spec : specs)
        keys.append(spec->identifier());
    return keys;
}
