/*
 * Builds the file menus and sends what the user picks in them to the widgets that can answer. For
 * a configured menu, menuItemsForIdentifier() turns each identifier into no, one or several items
 * that fit the selection its delegate reports, and the caller adds them to the menu. An item
 * carries its action name, target, data and tag; when chosen, it is validated and sent along the
 * responder chain, from its target or, if it was given none, from the focused widget. Contents and
 * Open With submenus are filled when they open. The manager keeps one label picker, and a new one
 * replaces the last.
 */
#include "ZKMenuCommandMgr.h"
#include "ZKPluginManager.h"

#include "QOCompress.h"
#include "QOTagColorViewController.h"
#include "ZKApplicationsMgr.h"
#include "ZKContextualMenuItemMgr.h"
#include "ZKDirectoryReader.h"
#include "ZKFileMetadata.h"
#include "ZKIconImager.h"
#include "ZKMenu.h"
#include "ZKMenuCommandMgrDelegate.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKNaturalSort.h"
#include "ZKPerform.h"
#include "ZKResponder.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QThreadPool>
#include <QWidgetAction>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Looks the text up in the "menuBar" translation context; text without a translation comes back
// unchanged.
QString tr(const char *text)
{
    return QCoreApplication::translate("menuBar", text);
}

// Where an item without a target starts: the focused widget of the active window, or the window
// itself when nothing in it has the focus. Null while none of the application's windows is active,
// and such items then do nothing.
QWidget *chainStart()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    return window->focusWidget() ? window->focusWidget() : window;
}

const char *const kFolderProperty = "ZKDirectoryMenuFolder";

// Empty until setShareMenuMaker() has been called, so it must be tested before it is called.
std::function<QMenu *()> &shareMenuMaker()
{
    static std::function<QMenu *()> maker;
    return maker;
}

} // namespace

void ZKMenuCommandMgr::setShareMenuMaker(std::function<QMenu *()> maker)
{
    shareMenuMaker() = std::move(maker);
}

// The manager is created on first use and never deleted, so menu handlers may hold on to it for as
// long as they live.
ZKMenuCommandMgr &ZKMenuCommandMgr::sharedInstance()
{
    static ZKMenuCommandMgr *mgr = new ZKMenuCommandMgr;
    return *mgr;
}

ZKMenuCommandMgr::ZKMenuCommandMgr()
{
}

// The picker of the latest labelPicker() call, which is the one whose edits are current.
QOTagColorViewController *ZKMenuCommandMgr::tagsViewController() const
{
    return m_tagsViewController.data();
}

// ---- Sending -----------------------------------------------------------------------------------

QWidget *ZKMenuCommandMgr::targetOf(const QAction *item)
{
    // Null both for an item that never had a target and for one whose target is gone; startOf()
    // tells the two apart.
    return qobject_cast<QWidget *>(item->property("ZKTarget").value<QObject *>());
}

// Keeps the target in a property of the item. When the target is destroyed the property stays,
// holding a null pointer, and that is how startOf() knows that there was a target. Passing null
// here gives the same state at once: the item then takes nothing, which is different from never
// calling setTarget().
void ZKMenuCommandMgr::setTarget(QAction *item, QWidget *target)
{
    item->setProperty("ZKTarget", QVariant::fromValue<QObject *>(target));
    // A target that goes away leaves the item without one: it then takes nothing.
    if (target)
        QObject::connect(target, &QObject::destroyed, item,
                         [item] { item->setProperty("ZKTarget", QVariant::fromValue<QObject *>(nullptr)); });
}

// Three cases: no property means start at the focused widget, a live target means start there, and
// a property holding null means the target is gone. In the last case the action must not fall back
// to the focused widget, which could be in another window with another selection.
QWidget *ZKMenuCommandMgr::startOf(const QAction *item)
{
    if (item->property("ZKTarget").isValid() && !item->property("ZKTarget").value<QObject *>())
        return nullptr;
    QWidget *start = targetOf(item);
    return start ? start : chainStart();
}

bool ZKMenuCommandMgr::validateItem(QAction *item)
{
    const QString action = ZKMenuItemAction(item);
    // Tested before the action name, because an item without an action counts as valid on the next
    // lines and would be enabled again.
    if (item->property("ZKAlwaysDisabled").toBool())
        return false;
    // Items without an action, such as those that only open a submenu, have nobody to ask and stay
    // enabled.
    if (action.isEmpty())
        return true;
    QWidget *start = startOf(item);
    return start && ZKResponderChain::validate(action, item, start);
}

// Sends the action without validating it first; the handler connected in item() validates before
// it calls this. False means there was no action, no widget to start from, or no taker along the
// chain.
bool ZKMenuCommandMgr::performItem(QAction *item)
{
    const QString action = ZKMenuItemAction(item);
    if (action.isEmpty())
        return false;
    QWidget *start = startOf(item);
    return start && ZKResponderChain::tryToPerform(action, item, start);
}

void ZKMenuCommandMgr::prepareMenu(QMenu *menu)
{
    // A menu can come through here more than once, as when contextualMenu() prepares it and
    // directoryContents() prepares it again, or when a destination menu is reused. The mark keeps
    // the handlers from being installed twice.
    if (menu->property("ZKPrepared").toBool())
        return;
    menu->setProperty("ZKPrepared", true);
    ZKMenuExtensions::install(menu, &ZKMenuCommandMgr::validateItem, &ZKMenuCommandMgr::performItem);
}

// ---- Item builders -----------------------------------------------------------------------------

QAction *ZKMenuCommandMgr::item(const QString &title, const QString &action, QWidget *target, QObject *parent,
                                const QVariant &representedObject, qint64 tag)
{
    // Everything the item needs later is stored on the item itself, so validateItem() and
    // performItem() can work from the QAction alone.
    auto *a = new QAction(title, parent);
    if (!action.isEmpty())
        ZKSetMenuItemAction(a, action);
    // Zero stands for no tag and is not stored, so numbers handed over as tags have to start at 1.
    if (tag)
        ZKSetMenuItemTag(a, tag);
    if (representedObject.isValid())
        a->setData(representedObject);
    // Without a target the property is left unset on purpose: setting it to null would mark the
    // target as gone, and the item would never be sent.
    if (target)
        setTarget(a, target);
    // Chosen: validated again (the selection may have gone meanwhile), then sent.
    QObject::connect(a, &QAction::triggered, a, [a] {
        if (validateItem(a))
            performItem(a);
    });
    return a;
}

QAction *ZKMenuCommandMgr::separator(QObject *parent)
{
    auto *a = new QAction(parent);
    a->setSeparator(true);
    return a;
}

// Only marks the item. The mark takes effect when the code that adds the item to a menu passes it
// to ZKMenuExtensions::setAlternate(), as addMenuItems() and findContextualMenu() do; a caller
// that adds the item itself has to do the same.
QAction *ZKMenuCommandMgr::alternate(QAction *item, Qt::KeyboardModifier modifier)
{
    item->setProperty("ZKPendingAlternate", int(modifier));
    return item;
}

QAction *ZKMenuCommandMgr::compressWithFormat(QWidget *target, QObject *parent)
{
    auto *top = new QAction(tr("Compress with Format"), parent);
    auto *menu = new QMenu;
    // QAction::setMenu() does not take ownership and the menu has no parent, so its life is tied
    // to the item that opens it.
    QObject::connect(top, &QObject::destroyed, menu, &QObject::deleteLater);
    // All entries send the same action; the format number in the tag is what tells them apart.
    auto add = [&](QMenu *m, const QString &title, int format) { m->addAction(item(title, QStringLiteral("compress:"), target, m, {}, format)); };
    add(menu, QStringLiteral("ZIP"), 1);
    add(menu, tr("ZIP with Password"), 2);
    add(menu, QStringLiteral("7-ZIP"), 3);
    add(menu, QStringLiteral("XAR"), 4);
    const QStringList kinds = {tr("Uncompressed"), tr("GZIP Compressed"), tr("BZIP2 Compressed"), tr("UNIX Compressed"),
                               tr("XZ Compressed")};
    // The numbers run on from the four single formats: TAR takes 5 to 9, PAX 10 to 14 and CPIO 15
    // to 19, in the order of the kinds above. PAX with BZIP2 is 10 + 2 = 12. Moving or inserting a
    // container or a kind changes the numbers that follow, and the range that the Compress command
    // clamps its default to must stay in step.
    int format = 5;
    for (const QString &container : {QStringLiteral("TAR"), QStringLiteral("PAX"), QStringLiteral("CPIO")}) {
        QMenu *sub = menu->addMenu(container);
        for (const QString &kind : kinds)
            add(sub, kind, format++);
    }
    top->setMenu(menu);
    return top;
}

// One item for each form of the path, all with the same target and data. With a parent widget the
// menu is deleted along with it; without one the caller has to see to that, as the Copy Path
// command does.
QMenu *ZKMenuCommandMgr::kopyPathMenu(QWidget *target, const QVariant &representedObject, QWidget *parentWidget)
{
    auto *menu = new QMenu(tr("Copy Path"), parentWidget);
    const std::pair<const char *, const char *> rows[] = {
        {"UNIX", "copyUnixPathAction:"},         {"HFS", "copyHFSPathAction:"}, {"Windows", "copyWindowsPathAction:"},
        {"Terminal", "copyTerminalPathAction:"}, {"URL", "copyURLPathAction:"}, {"Name", "copyNameAction:"},
    };
    for (const auto &[title, action] : rows)
        menu->addAction(item(tr(title), QString::fromLatin1(action), target, menu, representedObject));
    return menu;
}

QAction *ZKMenuCommandMgr::report(QWidget *target, QObject *parent)
{
    auto *top = new QAction(tr("Reports"), parent);
    auto *menu = new QMenu;
    QObject::connect(top, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->addAction(item(tr("Report"), QStringLiteral("selectionReportAction:"), target, menu));
    // The ELF reports appear only where a responder carries them.
    QWidget *start = target ? target : chainStart();
    bool separated = false;
    for (const auto &[title, action] : {std::pair{"Symbol Table", "symbolTableReportAction:"}, std::pair{"Disassemble", "disassembleReportAction:"}}) {
        // Looked up once, while the menu is being built: a report nobody on the chain answers is
        // left out altogether, not shown disabled.
        if (!start || !ZKResponderChain::targetForAction(QString::fromLatin1(action), start))
            continue;
        // The separator goes in front of the first report that is found, so there is none when
        // neither is.
        if (!separated)
            menu->addSeparator();
        separated = true;
        menu->addAction(item(tr(title), QString::fromLatin1(action), target, menu));
    }
    top->setMenu(menu);
    return top;
}

// Null for anything but a file, which the callers' add() drops. The configured editor only
// supplies the name in the title; when the setting is empty or does not lead to a valid file, the
// title says "Text Editor".
QAction *ZKMenuCommandMgr::openWithTextEditor(QWidget *target, const ZKFileDescPtr &desc, QObject *parent)
{
    if (!desc || !desc->isFile())
        return nullptr;
    QString name;
    const QString path = ZKUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("textEditorApplicationPath")).toString();
    if (!path.isEmpty()) {
        const ZKFileDescPtr editor = ZKFileDesc::descResolve(path);
        if (editor && editor->isValid() && editor->isFile())
            name = editor->displayName();
    }
    if (name.isEmpty())
        name = tr("Text Editor");
    return item(tr("Open with %1").arg(name), QStringLiteral("openInTextEditAction:"), target, parent);
}

// Wraps a fresh picker in a menu item. The target is given twice: the picker sends label edits to
// it, and the item is validated against it.
QAction *ZKMenuCommandMgr::label(QWidget *target, const ZKFileDescList &selected, QObject *parent)
{
    QOTagColorViewController *picker = labelPicker(target, ZKSelectionHandOver::of(selected));
    QWidgetAction *a = picker->makeMenuAction(parent);
    if (target)
        setTarget(a, target);
    return a;
}

QOTagColorViewController *ZKMenuCommandMgr::labelPicker(QWidget *target, ZKSelectionHandOver selected)
{
    // One picker at a time. deleteLater() keeps the old one alive until control is back in the
    // event loop, so a call made from one of its own signals does not destroy it halfway.
    if (m_tagsViewController)
        m_tagsViewController->deleteLater();
    auto *picker = new QOTagColorViewController(QOTagColorViewController::kMenuMode, this);
    m_tagsViewController = picker;
    // The selection is listed and its labels read off the main thread (one attribute read per item).
    QPointer<QOTagColorViewController> guard(picker);
    // The worker only carries the guard along and looks into it back on the main thread, since the
    // picker may be deleted or replaced while the attributes are being read.
    QThreadPool::globalInstance()->start([selected = std::move(selected), guard]() mutable {
        QList<QUrl> urls;
        for (const ZKFileDescPtr &d : selected.descs())
            if (d)
                urls.append(d->URL());
        // A single item shows its own labels; several items show the labels they have in common.
        const QStringList tags = urls.size() == 1 ? QOTags::tagsWithUrl(urls.first()) : QOTags::commonTagsWithUrls(urls);
        QList<int> labels;
        // Counting down puts the highest label first: items that carry 2 and 6 give the list 6, 2.
        for (int n = 7; n >= 1; --n)
            if (QOTags::labelsInTags(tags).contains(n))
                labels.append(n);
        ZKPerform::onMainThread([guard, labels] {
            if (guard) {
                // Showing the labels just read must not count as an edit: labelsEdited would send
                // tagsViewAction: and close the open menu.
                QSignalBlocker block(guard.data());
                guard->setLabels(labels);
            }
        });
    });
    QPointer<QWidget> targetGuard(target);
    // The guard alone cannot tell a target that has been deleted from one that was never given.
    // Only the latter may fall back to the focused widget.
    const bool hadTarget = target != nullptr;
    connect(picker, &QOTagColorViewController::labelsEdited, picker,
            [picker, targetGuard, hadTarget](const QList<int> &now, const QList<int> &before) {
                // "old" comes from the same call as "new" with the two lists swapped, so it holds
                // the labels the edit took off. The responder reads both from the picker, which is
                // the sender here.
                picker->setRepresentedObject(QVariantMap{
                    {QStringLiteral("new"), QVariant::fromValue(QOTagColorViewController::addedLabels(before, now))},
                    {QStringLiteral("old"), QVariant::fromValue(QOTagColorViewController::addedLabels(now, before))},
                });
                QWidget *start = hadTarget ? targetGuard.data() : chainStart();
                if (start)
                    ZKResponderChain::tryToPerform(QStringLiteral("tagsViewAction:"), picker, start);
                // Close the menu that shows the picker, and the menus it opened from.
                for (int guardCount = 0; guardCount < 8; ++guardCount) {
                    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    if (!popup)
                        break;
                    popup->close();
                }
            });
    return picker;
}

// Null when there is no directory to list. The submenu starts empty and is filled through
// directoryContents(), which calls this again for each folder inside, so only the levels the user
// opens are read from the disk.
QAction *ZKMenuCommandMgr::contents(const ZKFileDescPtr &directory, bool useDisplayName, bool showInvisibles, QObject *parent)
{
    if (!directory || !directory->isDirectory())
        return nullptr;
    auto *top = new QAction(useDisplayName ? directory->displayName() : tr("Contents"), parent);
    auto *menu = new QMenu;
    QObject::connect(top, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->setProperty(kFolderProperty, QVariant::fromValue(directory));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, directory, showInvisibles] {
        // A menu that already has entries is not read again, so it keeps the listing of its first
        // opening. The "No Items" line counts as an entry too.
        if (!menu->isEmpty())
            return;
        directoryContents(directory, showInvisibles, menu);
        if (menu->isEmpty())
            menu->addAction(tr("No Items"))->setEnabled(false);
    });
    top->setMenu(menu);
    return top;
}

// ---- Folder contents ---------------------------------------------------------------------------

ZKFileDescList ZKMenuCommandMgr::firstEntries(const ZKFileDescPtr &directory, bool showInvisibles, int max)
{
    // At most max names are fetched and only those are sorted. In a larger folder the result is
    // therefore a sorted part of the entries, not the first max entries of the whole folder by
    // name.
    ZKFileDescList out;
    if (!directory)
        return out;
    const QByteArray dirPath = directory->nativePath();
    QList<QByteArray> names = ZKDirectoryReader::firstNames(dirPath, max, showInvisibles);
    std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
        const int c = ZKNaturalSort::compare(ZKNaturalSort::key(a), ZKNaturalSort::key(b));
        // Names the natural order treats as equal are put in byte order, so the result does not
        // depend on the order in which they were read.
        return c != 0 ? c < 0 : a < b;
    });
    // The root already ends in "/", so the prefix stays "/" and does not become "//".
    const QByteArray prefix = dirPath.endsWith('/') ? dirPath : dirPath + '/';
    for (const QByteArray &name : names)
        if (ZKFileDescPtr desc = ZKFileDesc::descNoResolve(prefix + name))
            out.append(desc);
    return out;
}

void ZKMenuCommandMgr::directoryContents(const ZKFileDescPtr &directory, bool showInvisibles, QMenu *menu)
{
    prepareMenu(menu);
    for (const ZKFileDescPtr &desc : firstEntries(directory, showInvisibles, kMaxDirectoryEntries)) {
        // Folders become submenus, while packages are listed as single items like files.
        // contents() cannot return null here, since desc has just been found to be a directory.
        if (desc->isDirectory() && !desc->isPackage()) {
            QAction *folder = contents(desc, true, showInvisibles, menu);
            folder->setIcon(ZKIconImager::menuIcon(desc));
            menu->addAction(folder);
        } else {
            QAction *a = item(desc->displayName(), QStringLiteral("menuItemAction:"), nullptr, menu, QVariant::fromValue(desc));
            a->setIcon(ZKIconImager::menuIcon(desc));
            menu->addAction(a);
        }
    }
}

// ---- Two selected items ------------------------------------------------------------------------

void ZKMenuCommandMgr::addCompareItem(const ZKFileDescList &descs, QMenu *menu)
{
    // Both must be of one kind: two folders or two non-folders. A folder and a file get no Compare
    // item.
    if (descs.size() != 2 || !descs[0] || !descs[1] || descs[0]->isDirectory() != descs[1]->isDirectory())
        return;
    menu->addAction(item(tr("Compare..."), QStringLiteral("compareItemsAction:"), nullptr, menu));
}

void ZKMenuCommandMgr::addSyncFoldersItem(const ZKFileDescList &descs, QMenu *menu, ZKMenuCommandMgrDelegate *delegate)
{
    if (descs.size() != 2)
        return;
    // Without a delegate to ask, packages do not count as folders.
    const bool packagesAsFolders = delegate && delegate->menuCommandMgr_treatPackagesAsFolders();
    for (const ZKFileDescPtr &d : descs)
        if (!d || !d->isDirectory() || (d->isPackage() && !packagesAsFolders))
            return;
    menu->addAction(item(tr("FolderSync…"), QStringLiteral("syncFoldersAction:"), nullptr, menu));
}

// Decides between the compress commands and Decompress for the first selected item. A null item is
// not expandable, so it gets the compress commands.
bool ZKMenuCommandMgr::isExpandable(const ZKFileDescPtr &desc)
{
    return desc && desc->isFile() && QOExpand::isExpandableFile(desc->path());
}

// ---- The command table -------------------------------------------------------------------------

QList<QAction *> ZKMenuCommandMgr::menuItemsForIdentifier(const QString &identifier, ZKMenuCommandMgrDelegate *delegate,
                                                          const ZKFileDescPtr &first, QWidget *target, QObject *parent)
{
    // Gives the items for one identifier, already parented but not yet in any menu. The list is
    // empty when the command does not fit the selection. A null delegate is allowed: commands that
    // have to ask it about the selection then give nothing or leave out the extra items that
    // depend on it.
    QList<QAction *> out;
    // Drops null, so builders can return null for a command that does not apply.
    auto add = [&](QAction *a) {
        if (a)
            out.append(a);
    };
    using C = ZKContextualMenuCommand;
    // The command's item as the table gives it.
    auto simple = [&](C command, const QVariant &object = {}) {
        add(item(ZKContextualMenuItemMgr::title(command), ZKContextualMenuItemMgr::action(command), target, parent, object));
    };
    const QVariant yes(true);
    // An identifier of no built-in command has the number 0 and so ends up in the plug-in case.
    const auto command = C(ZKContextualMenuItemMgr::constantIDFromIdentifier(identifier));
    switch (command) {
    case C::MenuPlugin:
        // The item of the menu plug-in of that identifier, when it is loaded and shows in menus.
        if (ZKMenuPluginInstance *plugin = ZKPluginManager::loadedPlugin(identifier); plugin && plugin->displayInContextualMenu())
            if (QAction *a = plugin->contextualMenuItem()) {
                // From here on the item is deleted with its new parent, like the items built here.
                a->setParent(parent);
                add(a);
            }
        break;
    case C::Separator: add(separator(parent)); break;
    case C::Open: simple(C::Open, yes); break;
    case C::OpenWithTextEditor: add(openWithTextEditor(target, first, parent)); break;
    case C::OpenWith:
        if (delegate && !delegate->menuCommandMgr_isVolumeSelected() && first) {
            // Both entries open the same list of applications and differ in the action they send.
            // The second is marked below as the Alt alternate of the first.
            for (const auto &[title, action] : {std::pair{"Open with", "openInApplicationAction:"},
                                                std::pair{"Always Open with", "alwaysOpenInApplicationAction:"}}) {
                auto *a = new QAction(tr(title), parent);
                auto *menu = new QMenu;
                QObject::connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
                const QString act = QString::fromLatin1(action);
                QPointer<QWidget> t(target);
                const bool hadTarget = target != nullptr;
                // Filled when it opens: finding the applications reads the desktop's lists.
                QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, first, act, t, hadTarget] {
                    if (!menu->isEmpty())
                        return;
                    const ZKMenuPtr model = ZKApplicationsMgr::openWithZKMenuForFile(first);
                    if (!model || model->items().isEmpty()) {
                        menu->addAction(tr("No Applications"))->setEnabled(false);
                        return;
                    }
                    model->addToMenu(menu, [this, menu, act, t, hadTarget](const ZKMenuItem &entry) {
                        // The chosen application travels as the data of a temporary sender, which
                        // is gone when this handler returns. A responder has to read what it needs
                        // during the call and must not keep the pointer.
                        QAction sender;
                        ZKSetMenuItemAction(&sender, act);
                        sender.setData(QVariant::fromValue(entry.desc));
                        // If the target has been deleted since, this passes null, startOf() finds
                        // no widget and nothing is sent. Without the call the action would go to
                        // whatever has the focus.
                        if (hadTarget)
                            setTarget(&sender, t.data());
                        performItem(&sender);
                    }, true);
                });
                a->setMenu(menu);
                if (act.startsWith(QLatin1String("always")))
                    alternate(a, Qt::AltModifier);
                out.append(a);
            }
        }
        break;
    case C::GetInfo:
        simple(C::GetInfo);
        // Has no target even when the other items do, so it is looked up from the focused widget.
        add(alternate(item(tr("Show Inspector"), QStringLiteral("toggleGetInfoInspectorPanel:"), nullptr, parent), Qt::AltModifier));
        if (delegate && delegate->menuCommandMgr_numItemsSelected() > 1)
            add(item(tr("Get Summary Info"), QStringLiteral("showGetSummaryInfoPanelAction:"), target, parent));
        break;
    case C::OpenInTab:
        if (first && first->isDirectory() && !first->isPackage())
            simple(C::OpenInTab);
        break;
    case C::Reports: add(report(target, parent)); break;
    case C::ShowOriginal:
        if (delegate && delegate->menuCommandMgr_onlyAliasSelected())
            simple(C::ShowOriginal);
        break;
    case C::OpenInTerminal: simple(C::OpenInTerminal); break;
    case C::Tags:
        simple(C::Tags);
        // The picker follows the plain Tags item and needs the selection, so it is left out when
        // there is no delegate.
        if (delegate)
            add(label(target, delegate->menuCommandMgr_selectedDescs(false), parent));
        break;
    case C::ShowPackageContents:
        if (delegate && delegate->menuCommandMgr_isPackageSelected(false))
            simple(C::ShowPackageContents);
        break;
    case C::Eject:
        if (delegate && delegate->menuCommandMgr_onlyEjectableSelected())
            simple(C::Eject);
        break;
    case C::RevealInFileBrowser: break;   // this is the system's file browser: nothing to reveal the item in
    case C::ShowInNewWindow: simple(C::ShowInNewWindow); break;
    case C::CopyPath: {
        auto *a = new QAction(ZKContextualMenuItemMgr::title(C::CopyPath), parent);
        QMenu *menu = kopyPathMenu(target, {});
        // The menu was made without a parent widget, so it has to be deleted along with its item.
        QObject::connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
        a->setMenu(menu);
        add(a);
        break;
    }
    case C::Rename: simple(C::Rename); break;
    case C::Duplicate: simple(C::Duplicate); break;
    case C::MoveTo: simple(C::MoveTo); break;
    case C::CopyTo: simple(C::CopyTo); break;
    case C::MakeAlias:   // aliases are symbolic links here
    case C::MakeSymbolicLink:
        // Both identifiers give the same Make Symbolic Link item, and a list that holds both shows
        // it twice.
        if (delegate && delegate->menuCommandMgr_onlyNoAliasSelected())
            simple(C::MakeSymbolicLink);
        break;
    case C::Share: {
        auto *a = new QAction(ZKContextualMenuItemMgr::title(C::Share), parent);
        // The maker is called for each Share item and may itself return null; the item is then
        // shown disabled.
        if (QMenu *menu = shareMenuMaker() ? shareMenuMaker()() : nullptr) {
            QObject::connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
            a->setMenu(menu);
        } else {
            a->setEnabled(false);
            // setEnabled(false) alone would not last: the item has no action, so validateItem()
            // would call it valid.
            a->setProperty("ZKAlwaysDisabled", true);
        }
        add(a);
        break;
    }
    case C::Compress:
        // The tag is the default format, kept within the numbers compressWithFormat() uses: a
        // stored 0 becomes 1 (ZIP) and 25 becomes 19. The lower bound also matters because item()
        // does not store a tag of 0.
        if (!isExpandable(first))
            add(item(ZKContextualMenuItemMgr::title(C::Compress), ZKContextualMenuItemMgr::action(C::Compress), target, parent, {},
                     std::clamp<qint64>(ZKUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("ZKDefaultCompressionFormat")), 1, 19)));
        break;
    case C::Decompress:
        if (isExpandable(first))
            simple(C::Decompress);
        break;
    case C::MoveToTrash: simple(C::MoveToTrash); break;
    case C::SecureDelete: simple(C::SecureDelete); break;
    case C::CompressWithFormat:
        if (!isExpandable(first))
            add(compressWithFormat(target, parent));
        break;
    case C::AddToDropStack: simple(C::AddToDropStack); break;
    case C::Touch: simple(C::Touch); break;
    case C::Contents:
        // A package passes this test too if it counts as a directory, so its contents can be
        // listed although it has no Open in Tab item.
        if (first && first->isDirectory())
            add(contents(first, false, delegate && delegate->menuCommandMgr_showInvisibles(), parent));
        break;
    case C::Slideshow:
        if (delegate && (delegate->menuCommandMgr_isImageOrMediaSelected() || delegate->menuCommandMgr_isDirectorySelected(false)))
            add(item(ZKContextualMenuItemMgr::title(C::Slideshow), ZKContextualMenuItemMgr::action(C::Slideshow), nullptr, parent));
        break;
    case C::EditContextualMenu:
        // Answered by the application: the preferences on their Contextual Menu page.
        add(item(ZKContextualMenuItemMgr::title(C::EditContextualMenu), ZKContextualMenuItemMgr::action(C::EditContextualMenu), nullptr, parent));
        break;
    case C::NewFolder: simple(C::NewFolder, yes); break;
    case C::Copy: simple(C::Copy); break;
    case C::PasteItem: simple(C::PasteItem, yes); break;
    case C::Cut: simple(C::Cut); break;
    case C::Delete: simple(C::Delete); break;
    case C::QuickLook: simple(C::QuickLook, yes); break;
    case C::NewFolderWithSelection: simple(C::NewFolderWithSelection); break;
    case C::CopyCloudLink: case C::ViewOnCloud: case C::ViewCloudHistory:
    case C::ShareOnCloud: case C::ManageCloudAccess: case C::ViewCloudComments:
        // Tagged with their number: the menu takes them out while no cloud account exists.
        add(item(ZKContextualMenuItemMgr::title(command), ZKContextualMenuItemMgr::action(command), target, parent, {}, qint64(command)));
        break;
    }
    return out;
}

void ZKMenuCommandMgr::addMenuItems(const QVariantList &ids, QMenu *menu, ZKMenuCommandMgrDelegate *delegate, QWidget *target)
{
    // Asked for once and shared by all identifiers, so the whole menu is built for the same first
    // item.
    const ZKFileDescPtr first = delegate ? delegate->menuCommandMgr_firstSelectedDesc(true) : nullptr;
    for (const QVariant &entry : ids) {
        const QString id = entry.toMap().value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            continue;
        for (QAction *a : menuItemsForIdentifier(id, delegate, first, target, menu)) {
            menu->addAction(a);
            // The builder had no menu to work with, so the alternate mark is applied here, right
            // after the item has taken its place behind the one it stands in for.
            if (a->property("ZKPendingAlternate").isValid())
                ZKMenuExtensions::setAlternate(a, true, Qt::KeyboardModifier(a->property("ZKPendingAlternate").toInt()));
        }
    }
    // Commands that do not apply add nothing, which can leave separators side by side or at an
    // end. That is only known once the whole list has been added.
    ZKMenuExtensions::cleanSeparators(menu);
}

static void clearMenu(QMenu *menu)
{
    menu->clear();   // deletes the items the menu owns
}

QMenu *ZKMenuCommandMgr::contextualMenu(ZKMenuCommandMgrDelegate *delegate, QWidget *target, bool optionKey, bool actionPopUp,
                                        QMenu *destination)
{
    // Builds one of three menus: the contents of the first selected folder when the option key is
    // down, the configured command list for any other selection, or a fixed menu for a click on
    // empty space. A destination menu is emptied and reused; otherwise the caller gets a new menu
    // without a parent. Without a delegate the menu stays empty.
    QMenu *menu = destination;
    if (menu)
        clearMenu(menu);
    else
        menu = new QMenu(QStringLiteral("ContextMenu"));
    prepareMenu(menu);
    if (!delegate)
        return menu;
    const qsizetype n = delegate->menuCommandMgr_numItemsSelected();
    if (n != 0) {
        const ZKFileDescPtr first = delegate->menuCommandMgr_firstSelectedDesc(true);
        // Only the first item is looked at, however many are selected. Packages get the normal
        // command menu.
        if (optionKey && first && first->isDirectory() && !first->isPackage()) {
            directoryContents(first, delegate->menuCommandMgr_showInvisibles(), menu);
            if (menu->isEmpty())
                menu->addAction(tr("No Items"))->setEnabled(false);
            return menu;
        }
        auto &items = ZKContextualMenuItemMgr::sharedInstance();
        addMenuItems(actionPopUp ? items.actionMenuItemIDs() : items.contextualMenuItemIDs(), menu, delegate, target);
        // These two are not in the configurable lists. They come last, after the separators have
        // been cleaned up, and each adder checks for itself whether the pair fits.
        if (n == 2) {
            const ZKFileDescList both = delegate->menuCommandMgr_selectedDescs(true);
            addCompareItem(both, menu);
            addSyncFoldersItem(both, menu, delegate);
        }
        return menu;
    }
    // A click on empty space.
    const ZKFileDescPtr dir = delegate->menuCommandMgr_containingDirectory();
    // The commands that put something into the folder are offered only if the process may write to
    // it.
    if (dir && ::access(dir->nativePath().constData(), W_OK) == 0) {
        menu->addAction(item(ZKContextualMenuItemMgr::title(ZKContextualMenuCommand::NewFolder),
                             ZKContextualMenuItemMgr::action(ZKContextualMenuCommand::NewFolder), nullptr, menu, true));
        menu->addAction(item(tr("New File..."), QStringLiteral("newFileAction:"), nullptr, menu, true));
        menu->addAction(item(tr("Paste"), QStringLiteral("paste:"), nullptr, menu, true));
        menu->addSeparator();
    }
    if (dir) {
        menu->addAction(item(tr("Get Info"), QStringLiteral("showGetInfoPanelAction:"), nullptr, menu));
        menu->addAction(item(tr("Open in Terminal"), QStringLiteral("terminalAction:"), nullptr, menu));
    }
    if (delegate->menuCommandMgr_isDesktop())
        menu->addAction(item(tr("Change Desktop Background..."), QStringLiteral("showDesktopSystemPreferencePanel:"), nullptr, menu));
    menu->addAction(item(tr("Show View Options"), QStringLiteral("showViewOptionsAction:"), nullptr, menu));
    menu->addSeparator();
    menu->addAction(item(tr("New Text File"), QStringLiteral("newTextFileAction:"), nullptr, menu));
    return menu;
}

// A fixed menu for a given selection that does not use the lists in the user defaults. No item is
// given a target, so all actions start at the focused widget.
QMenu *ZKMenuCommandMgr::findContextualMenu(const ZKFileDescList &selection, QMenu *destination)
{
    QMenu *menu = destination;
    if (menu)
        clearMenu(menu);
    else
        menu = new QMenu(QStringLiteral("ContextMenu"));
    prepareMenu(menu);
    auto addAll = [&](const QList<QAction *> &items) {
        for (QAction *a : items) {
            menu->addAction(a);
            if (a->property("ZKPendingAlternate").isValid())
                ZKMenuExtensions::setAlternate(a, true, Qt::KeyboardModifier(a->property("ZKPendingAlternate").toInt()));
        }
    };
    using C = ZKContextualMenuCommand;
    // Runs the command table without a delegate, so only commands that can do without one are
    // useful here. value(0) gives a null item for an empty selection, where first() must not be
    // called.
    auto byCommand = [&](C c) {
        addAll(menuItemsForIdentifier(ZKContextualMenuItemMgr::identifierForCommand(c), nullptr, selection.value(0), nullptr, menu));
    };
    byCommand(C::Open);
    if (!selection.isEmpty()) {
        const ZKFileDescPtr first = selection.first();
        if (first && first->isFile()) {
            // Open With for the first item, without a delegate to ask about volumes.
            struct One : ZKMenuCommandMgrDelegate {
                qsizetype menuCommandMgr_numItemsSelected() const override { return 1; }
                ZKFileDescPtr menuCommandMgr_firstSelectedDesc(bool) const override { return {}; }
                ZKFileDescList menuCommandMgr_selectedDescs(bool) const override { return {}; }
                bool menuCommandMgr_onlyAliasSelected() const override { return false; }
                bool menuCommandMgr_onlyNoAliasSelected() const override { return true; }
                bool menuCommandMgr_isPackageSelected(bool) const override { return false; }
                bool menuCommandMgr_isDirectorySelected(bool) const override { return false; }
                bool menuCommandMgr_isVolumeSelected() const override { return false; }
                bool menuCommandMgr_onlyEjectableSelected() const override { return false; }
                bool menuCommandMgr_isImageOrMediaSelected() const override { return false; }
                bool menuCommandMgr_showInvisibles() const override { return false; }
                bool menuCommandMgr_treatPackagesAsFolders() const override { return false; }
                ZKFileDescPtr menuCommandMgr_containingDirectory() const override { return {}; }
                bool menuCommandMgr_isDesktop() const override { return false; }
            } one;
            addAll(menuItemsForIdentifier(ZKContextualMenuItemMgr::identifierForCommand(C::OpenWith), &one, first, nullptr, menu));
        }
        if (first && first->isDirectory())
            menu->addAction(contents(first, false, false, menu));
    }
    menu->addAction(item(tr("Get Info"), QStringLiteral("showGetInfoPanelAction:"), nullptr, menu));
    menu->addAction(item(tr("Show Inspector"), QStringLiteral("toggleGetInfoInspectorPanel:"), nullptr, menu));
    if (selection.size() > 1)
        menu->addAction(item(tr("Get Summary Info"), QStringLiteral("showGetSummaryInfoPanelAction:"), nullptr, menu));
    byCommand(C::Reports);
    menu->addSeparator();
    byCommand(C::ShowInNewWindow);
    byCommand(C::OpenInTerminal);
    menu->addSeparator();
    byCommand(C::CopyPath);
    menu->addSeparator();
    byCommand(C::MoveToTrash);
    byCommand(C::SecureDelete);
    ZKMenuExtensions::cleanSeparators(menu);
    // With nothing selected the menu keeps its shape but all of it is disabled. The property is
    // needed as well, because validation would enable items without an action, such as Reports,
    // when the menu opens.
    if (selection.isEmpty())
        for (QAction *a : menu->actions()) {
            a->setEnabled(false);
            a->setProperty("ZKAlwaysDisabled", true);
        }
    return menu;
}

// Common builder for the tab bar and path bar menus. The object is attached as data to the items
// that act on the clicked entry, including those under Copy Path, so responders can tell which
// entry was meant. The menu has no parent and belongs to the caller.
static QMenu *buttonBarMenu(ZKMenuCommandMgr &mgr, bool pathBar, const ZKFileDescPtr &directory, QWidget *target,
                            const QVariant &object)
{
    auto *menu = new QMenu(QStringLiteral("ContextMenu"));
    ZKMenuCommandMgr::prepareMenu(menu);
    if (pathBar)
        menu->addAction(mgr.item(tr("Open in Tab"), QStringLiteral("openInTabAction:"), target, menu, object));
    menu->addAction(mgr.item(tr("Get Info"), QStringLiteral("showGetInfoPanelAction:"), target, menu, object));
    menu->addAction(mgr.item(tr("Show Inspector"), QStringLiteral("toggleGetInfoInspectorPanel:"), nullptr, menu));
    menu->addAction(mgr.item(tr("Open in Terminal"), QStringLiteral("terminalAction:"), target, menu, object));
    menu->addAction(mgr.item(tr("Reveal in File Manager"), QStringLiteral("showInFinderAction:"), target, menu, object));
    menu->addAction(mgr.item(tr("Show in New Window"), QStringLiteral("openInNewWindowAction:"), target, menu, object));
    menu->addSeparator();
    // contents() gives null when the entry is not a directory, and the item is then left out.
    if (QAction *c = mgr.contents(directory, false, false, menu))
        menu->addAction(c);
    auto *copyPath = new QAction(tr("Copy Path"), menu);
    // Here the submenu gets the new menu as its parent, so it needs no separate clean-up.
    copyPath->setMenu(mgr.kopyPathMenu(target, object, menu));
    menu->addAction(copyPath);
    return menu;
}

QMenu *ZKMenuCommandMgr::tabBarMenu(const ZKFileDescPtr &directory, QWidget *target, const QVariant &representedObject)
{
    return buttonBarMenu(*this, false, directory, target, representedObject);
}

QMenu *ZKMenuCommandMgr::pathNavigatorMenu(const ZKFileDescPtr &directory, QWidget *target, const QVariant &representedObject)
{
    return buttonBarMenu(*this, true, directory, target, representedObject);
}
