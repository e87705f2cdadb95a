#include "ZKMenuCommandMgr.h"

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

QString tr(const char *text)
{
    return QCoreApplication::translate("menuBar", text);
}

QWidget *chainStart()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    return window->focusWidget() ? window->focusWidget() : window;
}

const char *const kFolderProperty = "ZKDirectoryMenuFolder";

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

ZKMenuCommandMgr &ZKMenuCommandMgr::sharedInstance()
{
    static ZKMenuCommandMgr *mgr = new ZKMenuCommandMgr;
    return *mgr;
}

ZKMenuCommandMgr::ZKMenuCommandMgr()
{
}

QOTagColorViewController *ZKMenuCommandMgr::tagsViewController() const
{
    return m_tagsViewController.data();
}

// ---- Sending -----------------------------------------------------------------------------------

QWidget *ZKMenuCommandMgr::targetOf(const QAction *item)
{
    return qobject_cast<QWidget *>(item->property("ZKTarget").value<QObject *>());
}

void ZKMenuCommandMgr::setTarget(QAction *item, QWidget *target)
{
    item->setProperty("ZKTarget", QVariant::fromValue<QObject *>(target));
    // A target that goes away leaves the item without one: it then takes nothing.
    if (target)
        QObject::connect(target, &QObject::destroyed, item,
                         [item] { item->setProperty("ZKTarget", QVariant::fromValue<QObject *>(nullptr)); });
}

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
    if (item->property("ZKAlwaysDisabled").toBool())
        return false;
    if (action.isEmpty())
        return true;
    QWidget *start = startOf(item);
    return start && ZKResponderChain::validate(action, item, start);
}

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
    if (menu->property("ZKPrepared").toBool())
        return;
    menu->setProperty("ZKPrepared", true);
    ZKMenuExtensions::install(menu, &ZKMenuCommandMgr::validateItem, &ZKMenuCommandMgr::performItem);
}

// ---- Item builders -----------------------------------------------------------------------------

QAction *ZKMenuCommandMgr::item(const QString &title, const QString &action, QWidget *target, QObject *parent,
                                const QVariant &representedObject, qint64 tag)
{
    auto *a = new QAction(title, parent);
    if (!action.isEmpty())
        ZKSetMenuItemAction(a, action);
    if (tag)
        ZKSetMenuItemTag(a, tag);
    if (representedObject.isValid())
        a->setData(representedObject);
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

QAction *ZKMenuCommandMgr::alternate(QAction *item, Qt::KeyboardModifier modifier)
{
    item->setProperty("ZKPendingAlternate", int(modifier));
    return item;
}

QAction *ZKMenuCommandMgr::compressWithFormat(QWidget *target, QObject *parent)
{
    auto *top = new QAction(tr("Compress with Format"), parent);
    auto *menu = new QMenu;
    QObject::connect(top, &QObject::destroyed, menu, &QObject::deleteLater);
    auto add = [&](QMenu *m, const QString &title, int format) { m->addAction(item(title, QStringLiteral("compress:"), target, m, {}, format)); };
    add(menu, QStringLiteral("ZIP"), 1);
    add(menu, tr("ZIP with Password"), 2);
    add(menu, QStringLiteral("7-ZIP"), 3);
    add(menu, QStringLiteral("XAR"), 4);
    const QStringList kinds = {tr("Uncompressed"), tr("GZIP Compressed"), tr("BZIP2 Compressed"), tr("UNIX Compressed"),
                               tr("XZ Compressed")};
    int format = 5;
    for (const QString &container : {QStringLiteral("TAR"), QStringLiteral("PAX"), QStringLiteral("CPIO")}) {
        QMenu *sub = menu->addMenu(container);
        for (const QString &kind : kinds)
            add(sub, kind, format++);
    }
    top->setMenu(menu);
    return top;
}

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
        if (!start || !ZKResponderChain::targetForAction(QString::fromLatin1(action), start))
            continue;
        if (!separated)
            menu->addSeparator();
        separated = true;
        menu->addAction(item(tr(title), QString::fromLatin1(action), target, menu));
    }
    top->setMenu(menu);
    return top;
}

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
    if (m_tagsViewController)
        m_tagsViewController->deleteLater();
    auto *picker = new QOTagColorViewController(QOTagColorViewController::kMenuMode, this);
    m_tagsViewController = picker;
    // The selection is listed and its labels read off the main thread (one attribute read per item).
    QPointer<QOTagColorViewController> guard(picker);
    QThreadPool::globalInstance()->start([selected = std::move(selected), guard]() mutable {
        QList<QUrl> urls;
        for (const ZKFileDescPtr &d : selected.descs())
            if (d)
                urls.append(d->URL());
        const QStringList tags = urls.size() == 1 ? QOTags::tagsWithUrl(urls.first()) : QOTags::commonTagsWithUrls(urls);
        QList<int> labels;
        for (int n = 7; n >= 1; --n)
            if (QOTags::labelsInTags(tags).contains(n))
                labels.append(n);
        ZKPerform::onMainThread([guard, labels] {
            if (guard) {
                QSignalBlocker block(guard.data());
                guard->setLabels(labels);
            }
        });
    });
    QPointer<QWidget> targetGuard(target);
    const bool hadTarget = target != nullptr;
    connect(picker, &QOTagColorViewController::labelsEdited, picker,
            [picker, targetGuard, hadTarget](const QList<int> &now, const QList<int> &before) {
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

QAction *ZKMenuCommandMgr::contents(const ZKFileDescPtr &directory, bool useDisplayName, bool showInvisibles, QObject *parent)
{
    if (!directory || !directory->isDirectory())
        return nullptr;
    auto *top = new QAction(useDisplayName ? directory->displayName() : tr("Contents"), parent);
    auto *menu = new QMenu;
    QObject::connect(top, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->setProperty(kFolderProperty, QVariant::fromValue(directory));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, directory, showInvisibles] {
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
    ZKFileDescList out;
    if (!directory)
        return out;
    const QByteArray dirPath = directory->nativePath();
    QList<QByteArray> names = ZKDirectoryReader::firstNames(dirPath, max, showInvisibles);
    std::sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
        const int c = ZKNaturalSort::compare(ZKNaturalSort::key(a), ZKNaturalSort::key(b));
        return c != 0 ? c < 0 : a < b;
    });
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
    if (descs.size() != 2 || !descs[0] || !descs[1] || descs[0]->isDirectory() != descs[1]->isDirectory())
        return;
    menu->addAction(item(tr("Compare..."), QStringLiteral("compareItemsAction:"), nullptr, menu));
}

void ZKMenuCommandMgr::addSyncFoldersItem(const ZKFileDescList &descs, QMenu *menu, ZKMenuCommandMgrDelegate *delegate)
{
    if (descs.size() != 2)
        return;
    const bool packagesAsFolders = delegate && delegate->menuCommandMgr_treatPackagesAsFolders();
    for (const ZKFileDescPtr &d : descs)
        if (!d || !d->isDirectory() || (d->isPackage() && !packagesAsFolders))
            return;
    menu->addAction(item(tr("FolderSync…"), QStringLiteral("syncFoldersAction:"), nullptr, menu));
}

bool ZKMenuCommandMgr::isExpandable(const ZKFileDescPtr &desc)
{
    return desc && desc->isFile() && QOExpand::isExpandableFile(desc->path());
}

// ---- The command table -------------------------------------------------------------------------

QList<QAction *> ZKMenuCommandMgr::menuItemsForIdentifier(const QString &identifier, ZKMenuCommandMgrDelegate *delegate,
                                                          const ZKFileDescPtr &first, QWidget *target, QObject *parent)
{
    QList<QAction *> out;
    auto add = [&](QAction *a) {
        if (a)
            out.append(a);
    };
    auto simple = [&](const char *title, const char *action, const QVariant &object = {}) {
        add(item(tr(title), QString::fromLatin1(action), target, parent, object));
    };
    const QVariant yes(true);
    const unsigned constant = ZKContextualMenuItemMgr::constantIDFromIdentifier(identifier);
    switch (constant) {
    case 0: break;   // menu plug-ins come with the plug-in runtime
    case 1: add(separator(parent)); break;
    case 2: simple("Open", "openDocument:", yes); break;
    case 3: add(openWithTextEditor(target, first, parent)); break;
    case 4:
        if (delegate && !delegate->menuCommandMgr_isVolumeSelected() && first) {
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
                        QAction sender;
                        ZKSetMenuItemAction(&sender, act);
                        sender.setData(QVariant::fromValue(entry.desc));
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
    case 5:
        simple("Get Info", "showGetInfoPanelAction:");
        add(alternate(item(tr("Show Inspector"), QStringLiteral("toggleGetInfoInspectorPanel:"), nullptr, parent), Qt::AltModifier));
        if (delegate && delegate->menuCommandMgr_numItemsSelected() > 1)
            simple("Get Summary Info", "showGetSummaryInfoPanelAction:");
        break;
    case 6:
        if (first && first->isDirectory() && !first->isPackage())
            simple("Open in Tab", "openInTabAction:");
        break;
    case 7: add(report(target, parent)); break;
    case 8:
        if (delegate && delegate->menuCommandMgr_onlyAliasSelected())
            simple("Show Original", "showOriginalAction:");
        break;
    case 9: simple("Open in Terminal", "terminalAction:"); break;
    case 10:
        simple("Tags and Rating…", "showTagsPopup:");
        if (delegate)
            add(label(target, delegate->menuCommandMgr_selectedDescs(false), parent));
        break;
    case 11:
        if (delegate && delegate->menuCommandMgr_isPackageSelected(false))
            simple("Show Package Contents", "showPackageContentsAction:");
        break;
    case 12:
        if (delegate && delegate->menuCommandMgr_onlyEjectableSelected())
            simple("Eject", "ejectAction:");
        break;
    case 13: break;   // this is the system's file browser: nothing to reveal the item in
    case 14: simple("Show in New Window", "openInNewWindowAction:"); break;
    case 15: {
        auto *a = new QAction(tr("Copy Path"), parent);
        QMenu *menu = kopyPathMenu(target, {});
        QObject::connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
        a->setMenu(menu);
        add(a);
        break;
    }
    case 16: simple("Rename...", "renameAction:"); break;
    case 17: simple("Duplicate", "duplicateAction:"); break;
    case 18: simple("Move to...", "moveAction:"); break;
    case 19: simple("Copy to...", "copyAction:"); break;
    case 20:   // aliases are symbolic links here
    case 38:
        if (delegate && delegate->menuCommandMgr_onlyNoAliasSelected())
            simple("Make Symbolic Link", "makeSymbolicLinkAction:");
        break;
    case 21: {
        auto *a = new QAction(tr("Share"), parent);
        if (QMenu *menu = shareMenuMaker() ? shareMenuMaker()() : nullptr) {
            QObject::connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
            a->setMenu(menu);
        } else {
            a->setEnabled(false);
            a->setProperty("ZKAlwaysDisabled", true);
        }
        add(a);
        break;
    }
    case 23:
        if (!isExpandable(first))
            add(item(tr("Compress"), QStringLiteral("compress:"), target, parent, {},
                     std::clamp<qint64>(ZKUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("ZKDefaultCompressionFormat")), 1, 19)));
        break;
    case 24:
        if (isExpandable(first))
            simple("Decompress", "decompress:");
        break;
    case 25: simple("Move to Trash", "moveToTrashAction:"); break;
    case 26: simple("Secure Delete…", "secureDeleteAction:"); break;
    case 27:
        if (!isExpandable(first))
            add(compressWithFormat(target, parent));
        break;
    case 29: simple("Add to Drop Stack", "addToDropStack:"); break;
    case 30: simple("Touch", "touchAction:"); break;
    case 31:
        if (first && first->isDirectory())
            add(contents(first, false, delegate && delegate->menuCommandMgr_showInvisibles(), parent));
        break;
    case 32:
        if (delegate && (delegate->menuCommandMgr_isImageOrMediaSelected() || delegate->menuCommandMgr_isDirectorySelected(false)))
            add(item(tr("Slideshow"), QStringLiteral("slideShowAction:"), nullptr, parent));
        break;
    case 33: {
        // The page that edits the lists comes with the preferences: until then the item shows
        // disabled (nobody answers editContextualMenuAction:).
        add(item(ZKContextualMenuItemMgr::nameForIdentifier(33), QStringLiteral("editContextualMenuAction:"), nullptr, parent));
        break;
    }
    case 34: add(item(ZKContextualMenuItemMgr::nameForIdentifier(34), QStringLiteral("newFolderAction:"), target, parent, yes)); break;
    case 35: simple("Copy", "copy:"); break;
    case 36: simple("Paste Item", "paste:", yes); break;
    case 37: simple("Cut", "cut:"); break;
    case 39: simple("Delete...", "deleteAction:"); break;
    case 40: simple("Quick Look", "quickLookAction:", yes); break;
    case 41: add(item(ZKContextualMenuItemMgr::nameForIdentifier(41), QStringLiteral("newFolderWithSelectionAction:"), target, parent)); break;
    case 42: case 43: case 44: case 45: case 46: case 47: {
        static const char *const actions[] = {"copyDropboxLink:", "viewOnDropbox:", "viewDropboxHistory:",
                                              "shareOnDropbox:", "manageDropboxAccess:", "viewDropboxComments:"};
        add(item(ZKContextualMenuItemMgr::nameForIdentifier(constant), QString::fromLatin1(actions[constant - 42]), target,
                 parent, {}, constant));
        break;
    }
    default: break;   // 22, 28 and numbers above 47 build nothing
    }
    return out;
}

void ZKMenuCommandMgr::addMenuItems(const QVariantList &ids, QMenu *menu, ZKMenuCommandMgrDelegate *delegate, QWidget *target)
{
    const ZKFileDescPtr first = delegate ? delegate->menuCommandMgr_firstSelectedDesc(true) : nullptr;
    for (const QVariant &entry : ids) {
        const QString id = entry.toMap().value(QStringLiteral("id")).toString();
        if (id.isEmpty())
            continue;
        for (QAction *a : menuItemsForIdentifier(id, delegate, first, target, menu)) {
            menu->addAction(a);
            if (a->property("ZKPendingAlternate").isValid())
                ZKMenuExtensions::setAlternate(a, true, Qt::KeyboardModifier(a->property("ZKPendingAlternate").toInt()));
        }
    }
    ZKMenuExtensions::cleanSeparators(menu);
}

static void clearMenu(QMenu *menu)
{
    menu->clear();   // deletes the items the menu owns
}

QMenu *ZKMenuCommandMgr::contextualMenu(ZKMenuCommandMgrDelegate *delegate, QWidget *target, bool optionKey, bool actionPopUp,
                                        QMenu *destination)
{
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
        if (optionKey && first && first->isDirectory() && !first->isPackage()) {
            directoryContents(first, delegate->menuCommandMgr_showInvisibles(), menu);
            if (menu->isEmpty())
                menu->addAction(tr("No Items"))->setEnabled(false);
            return menu;
        }
        auto &items = ZKContextualMenuItemMgr::sharedInstance();
        addMenuItems(actionPopUp ? items.actionMenuItemIDs() : items.contextualMenuItemIDs(), menu, delegate, target);
        if (n == 2) {
            const ZKFileDescList both = delegate->menuCommandMgr_selectedDescs(true);
            addCompareItem(both, menu);
            addSyncFoldersItem(both, menu, delegate);
        }
        return menu;
    }
    // A click on empty space.
    const ZKFileDescPtr dir = delegate->menuCommandMgr_containingDirectory();
    if (dir && ::access(dir->nativePath().constData(), W_OK) == 0) {
        menu->addAction(item(ZKContextualMenuItemMgr::nameForIdentifier(34), QStringLiteral("newFolderAction:"), nullptr, menu, true));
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
    auto byConstant = [&](unsigned c) {
        addAll(menuItemsForIdentifier(ZKContextualMenuItemMgr::identifierForConstant(c), nullptr,
                                      selection.value(0), nullptr, menu));
    };
    byConstant(2);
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
            addAll(menuItemsForIdentifier(ZKContextualMenuItemMgr::identifierForConstant(4), &one, first, nullptr, menu));
        }
        if (first && first->isDirectory())
            menu->addAction(contents(first, false, false, menu));
    }
    menu->addAction(item(tr("Get Info"), QStringLiteral("showGetInfoPanelAction:"), nullptr, menu));
    menu->addAction(item(tr("Show Inspector"), QStringLiteral("toggleGetInfoInspectorPanel:"), nullptr, menu));
    if (selection.size() > 1)
        menu->addAction(item(tr("Get Summary Info"), QStringLiteral("showGetSummaryInfoPanelAction:"), nullptr, menu));
    byConstant(7);
    menu->addSeparator();
    byConstant(14);
    byConstant(9);
    menu->addSeparator();
    byConstant(15);
    menu->addSeparator();
    byConstant(25);
    byConstant(26);
    ZKMenuExtensions::cleanSeparators(menu);
    if (selection.isEmpty())
        for (QAction *a : menu->actions()) {
            a->setEnabled(false);
            a->setProperty("ZKAlwaysDisabled", true);
        }
    return menu;
}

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
    if (QAction *c = mgr.contents(directory, false, false, menu))
        menu->addAction(c);
    auto *copyPath = new QAction(tr("Copy Path"), menu);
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
