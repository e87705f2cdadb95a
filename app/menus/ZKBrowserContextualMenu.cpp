/*
 * Fills three kinds of menu at the moment they open. For the right-click menu, the delegate
 * supplies a selection query and a target, the command manager builds the items at once, and a
 * pool thread then checks whether the first selected item can be put back, posting its answer to
 * the main thread. m_buildID ties that answer to the fill that asked for it. The action menu gets
 * a finished menu through the responder chain and moves its actions over. The path menu lists a
 * folder, then its parents, then the computer.
 */
#include "ZKBrowserContextualMenu.h"

#include "ZKContextualMenuItemMgr.h"

#include "Browser.h"
#include "BrowserModel.h"
#include "QOTrash.h"
#include "ZKDSStoreParser.h"
#include "ZKFileServerRequest.h"
#include "ZKIconImager.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuCommandMgrDelegate.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKPerform.h"
#include "ZKResponder.h"
#include "ZKRevealer.h"
#include "ZKTrashAttributesStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QThreadPool>
#include <atomic>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("menuBar", text);
}

// A browser model answering the manager's queries; a model that is gone has no selection.
class BrowserMenuDelegate : public ZKMenuCommandMgrDelegate {
public:
    explicit BrowserMenuDelegate(BrowserModel *model) : m_model(model) {}
    qsizetype menuCommandMgr_numItemsSelected() const override { return m_model ? m_model->menuCommandMgr_numItemsSelected() : 0; }
    ZKFileDescPtr menuCommandMgr_firstSelectedDesc(bool r) const override { return m_model ? m_model->menuCommandMgr_firstSelectedDesc(r) : nullptr; }
    ZKFileDescList menuCommandMgr_selectedDescs(bool r) const override { return m_model ? m_model->menuCommandMgr_selectedDescs(r) : ZKFileDescList(); }
    bool menuCommandMgr_onlyAliasSelected() const override { return m_model && m_model->menuCommandMgr_onlyAliasSelected(); }
    bool menuCommandMgr_onlyNoAliasSelected() const override { return m_model && m_model->menuCommandMgr_onlyNoAliasSelected(); }
    bool menuCommandMgr_isPackageSelected(bool f) const override { return m_model && m_model->menuCommandMgr_isPackageSelected(f); }
    bool menuCommandMgr_isDirectorySelected(bool f) const override { return m_model && m_model->menuCommandMgr_isDirectorySelected(f); }
    bool menuCommandMgr_isVolumeSelected() const override { return m_model && m_model->menuCommandMgr_isVolumeSelected(); }
    bool menuCommandMgr_onlyEjectableSelected() const override { return m_model && m_model->menuCommandMgr_onlyEjectableSelected(); }
    bool menuCommandMgr_isImageOrMediaSelected() const override { return m_model && m_model->menuCommandMgr_isImageOrMediaSelected(); }
    bool menuCommandMgr_showInvisibles() const override { return m_model && m_model->menuCommandMgr_showInvisibles(); }
    bool menuCommandMgr_treatPackagesAsFolders() const override { return m_model && m_model->menuCommandMgr_treatPackagesAsFolders(); }
    ZKFileDescPtr menuCommandMgr_containingDirectory() const override { return m_model ? m_model->menuCommandMgr_containingDirectory() : nullptr; }
    bool menuCommandMgr_isDesktop() const override { return m_model && m_model->menuCommandMgr_isDesktop(); }

private:
    // Becomes null by itself when the model is destroyed, which is what lets each query above fall
    // back to 0, null, false or an empty list.
    QPointer<BrowserModel> m_model;
};

} // namespace

std::unique_ptr<ZKMenuCommandMgrDelegate> ZKMakeBrowserMenuDelegate(BrowserModel *model)
{
    return std::make_unique<BrowserMenuDelegate>(model);
}

// ---- Shared steps ------------------------------------------------------------------------------

quint64 ZKMenuBuild::uniqueNumber()
{
    // Counting starts at 1 because a build number of 0 stands for a closed menu. The right-click
    // and action menus share the counter, so their numbers never coincide.
    static std::atomic<quint64> next{1};
    return next++;
}

QMap<int, QAction *> ZKMenuBuild::takeOutPlaceholders(QMenu *menu)
{
    QMap<int, QAction *> table;
    // A copy of the list, so `position` keeps meaning the place in the menu as built while actions
    // are taken out below.
    const QList<QAction *> items = menu->actions();
    for (int position = 0; position < items.size(); ++position) {
        QAction *a = items[position];
        const qint64 tag = ZKMenuItemTag(a);
        bool out = tag >= qint64(ZKContextualMenuCommand::CopyCloudLink) && tag <= qint64(ZKContextualMenuCommand::ViewCloudComments);
        if (!out && a->isSeparator()) {
            // The live list is read again because earlier removals change a separator's neighbour.
            // With Rename, separator, cloud item, separator, Eject, the cloud item leaves at
            // position 2; the separator from position 3 then stands right behind the first one and
            // leaves too, so the table holds 2 and 3.
            const QList<QAction *> now = menu->actions();
            const qsizetype at = now.indexOf(a);
            out = at > 0 && now[at - 1]->isSeparator();
        }
        if (out) {
            table.insert(position, a);
            menu->removeAction(a);
        }
    }
    return table;
}

QByteArray ZKMenuBuild::putBackLocation(const QByteArray &trashedPath, ZKDSStoreParser *parser)
{
    QOTrash trash;
    QByteArray location;
    if (trash.putBackLocation(trashedPath, &location))
        return location;
    // No usable .trashinfo: what the put-back store keeps (our own records, or a ".DS_Store" of
    // a disk from another system), only for an item of a trash's files/ folder.
    const qsizetype slash = trashedPath.lastIndexOf('/');
    // Rejects a path without a slash (-1) and one directly under the root (0), since neither has a
    // folder that could be a trash's files/.
    if (slash <= 0)
        return {};
    const QByteArray folder = trashedPath.left(slash);
    int error = 0;
    const QByteArray trashDir = trash.trashDirectoryFor(trashedPath, false, &error);
    // Only a direct child passes: with the trash directory /t, the item /t/files/a has the folder
    // /t/files and goes on, while /t/files/d/a has /t/files/d and gets an empty answer.
    if (trashDir.isEmpty() || folder != trashDir + "/files")
        return {};
    // Comes before the lookup, so that places read from the folder's ".DS_Store" can be found by
    // it. Without a parser, only what the store already holds counts.
    if (parser)
        parser->parse(QFile::decodeName(folder));
    const QString stored = ZKTrashAttributesStore::sharedInstance().putBackLocation(QFile::decodeName(trashedPath));
    if (stored.isEmpty())
        return {};
    // The store's places are checked as the trash's own records are.
    QByteArray checked;
    if (!QOTrash::originalPathFromField(QOTrash::encodePath(QFile::encodeName(stored)), {}, &checked))
        return {};
    return checked;
}

QAction *ZKMenuBuild::insertPutBack(QMenu *menu, QWidget *target)
{
    QAction *putBack = ZKMenuCommandMgr::sharedInstance().item(tr("Put Back"), QStringLiteral("putBackAction:"), target, menu);
    QAction *firstSeparator = nullptr;
    const QList<QAction *> items = menu->actions();
    for (QAction *a : items)
        if (a->isSeparator()) {
            firstSeparator = a;
            break;
        }
    if (firstSeparator) {
        const qsizetype at = items.indexOf(firstSeparator);
        // Null when the separator is the last item, and inserting before null appends. Otherwise
        // Open, separator, Get Info becomes Open, separator, Put Back, separator, Get Info.
        QAction *before = at + 1 < items.size() ? items[at + 1] : nullptr;
        menu->insertAction(before, putBack);
        menu->insertSeparator(before);
    } else {
        menu->addSeparator();
        menu->addAction(putBack);
    }
    // The item arrives after the validation done on opening, so its enabled state has to be set
    // here.
    putBack->setEnabled(ZKMenuCommandMgr::validateItem(putBack));
    ZKMenuExtensions::cleanSeparators(menu);
    return putBack;
}

// ---- Contextual menu ---------------------------------------------------------------------------

ZKBrowserContextualMenu *ZKBrowserContextualMenu::menu(ZKBrowserContextualMenuProtocol *delegate, QObject *parent)
{
    return new ZKBrowserContextualMenu(delegate, parent);
}

ZKBrowserContextualMenu::ZKBrowserContextualMenu(ZKBrowserContextualMenuProtocol *delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_menu(new QMenu(QStringLiteral("ContextMenu")))
    , m_storeParser(ZKDSStoreParser::parser())
{
    // Filled first, then validated (the validation is connected after the fill).
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        fill(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    });
    ZKMenuCommandMgr::prepareMenu(m_menu);
    // Zero matches no fill, so a worker that finishes after the menu closed finds its number
    // outdated.
    connect(m_menu, &QMenu::aboutToHide, this, [this] { m_buildID = 0; });
}

ZKBrowserContextualMenu::~ZKBrowserContextualMenu()
{
    if (m_delegate)
        qWarning("ZKBrowserContextualMenu: must call clearDelegate");
    delete m_menu.data();
}

void ZKBrowserContextualMenu::fill(bool optionKey)
{
    if (!m_delegate || !m_menu)
        return;
    QWidget *target = nullptr;
    ZKMenuCommandMgrDelegate *query = m_delegate->contextualMenuHelper(this, &target);
    if (!query)
        return;
    // A new number also outdates any worker still running for an earlier fill: if fill 7 is
    // followed by fill 8, the answer to 7 is dropped.
    m_buildID = ZKMenuBuild::uniqueNumber();
    ZKMenuCommandMgr::sharedInstance().contextualMenu(query, target, optionKey, false, m_menu);
    ZKMenuBuild::takeOutPlaceholders(m_menu);   // no cloud account: they stay out
    ZKMenuExtensions::cleanSeparators(m_menu);
    const qsizetype count = query->menuCommandMgr_numItemsSelected();
    // With nothing selected no worker starts, so delayedItemsApplied is not emitted for this fill.
    if (count > 0)
        addDelayedItemsIfNeeded(query->menuCommandMgr_firstSelectedDesc(false), count);
}

void ZKBrowserContextualMenu::addDelayedItemsIfNeeded(const ZKFileDescPtr &first, qsizetype count)
{
    Q_UNUSED(count);
    if (!first)
        return;
    // The worker gets copies made on the main thread and does not touch the descriptor. `self` is
    // only carried along and followed back on the main thread, and the shared parser stays alive
    // even if the menu object is destroyed during the check.
    const quint64 buildID = m_buildID;
    const QByteArray path = first->nativePath();
    std::shared_ptr<ZKDSStoreParser> parser = m_storeParser;   // one parse() at a time (its own lock)
    QPointer<ZKBrowserContextualMenu> self(this);
    QThreadPool::globalInstance()->start([self, buildID, path, parser] {
        const bool putBack = !ZKMenuBuild::putBackLocation(path, parser.get()).isEmpty();
        ZKPerform::onMainThread([self, buildID, putBack] {
            // An older fill's result, or a closed menu: dropped.
            if (!self || !self->m_menu || self->m_buildID == 0 || self->m_buildID != buildID)
                return;
            if (putBack && self->m_delegate) {
                QWidget *target = nullptr;
                // Asked again because the model may have gone while the worker ran; a null answer
                // then means no item is inserted.
                if (self->m_delegate->contextualMenuHelper(self, &target))
                    ZKMenuBuild::insertPutBack(self->m_menu, target);
            }
            ZKMenuExtensions::cleanSeparators(self->m_menu);
            // Emitted for false as well, so someone waiting is released even when there was
            // nothing to insert.
            Q_EMIT self->delayedItemsApplied(buildID, putBack);
        });
    });
}

// ---- Action menu -------------------------------------------------------------------------------

ZKActionPopUpMenu::ZKActionPopUpMenu(QWidget *parent) : QMenu(parent)
{
    connect(this, &QMenu::aboutToShow, this, &ZKActionPopUpMenu::fill);
    ZKMenuCommandMgr::prepareMenu(this);
    connect(this, &QMenu::aboutToHide, this, [this] { m_buildID = 0; });
}

void ZKActionPopUpMenu::fill()
{
    // Emptying first means that a missing window or a query nobody answers leaves an empty menu,
    // not the items of the last opening.
    clear();
    QWidget *window = QApplication::activeWindow();
    QWidget *start = window ? (window->focusWidget() ? window->focusWidget() : window) : nullptr;
    if (!start)
        return;
    ZKActionPopUpMenuQuery query;
    if (!ZKResponderChain::tryToPerform(kProviderAction, &query, start) || !query.menu)
        return;
    m_buildID = ZKMenuBuild::uniqueNumber();
    // Takes over the menu the responder gave away and deletes it when fill() returns.
    std::unique_ptr<QMenu> provided(query.menu.data());
    for (QAction *a : provided->actions()) {
        provided->removeAction(a);
        // Actions owned by the provided menu would be deleted with it, so they are given to this
        // menu first. Those with another parent keep it.
        if (a->parent() == provided.get())
            a->setParent(this);
        addAction(a);
    }
    ZKMenuBuild::takeOutPlaceholders(this);
    ZKMenuExtensions::cleanSeparators(this);
    ZKMenuExtensions::updateMenu(this);
}

// ---- Path menu ---------------------------------------------------------------------------------

ZKPathPopUpMenu::ZKPathPopUpMenu(QWidget *parent) : QMenu(parent)
{
    QFont f = font();
    f.setPointSizeF(12);
    setFont(f);
    connect(this, &QMenu::aboutToShow, this, &ZKPathPopUpMenu::fill);
    ZKMenuCommandMgr::prepareMenu(this);
}

void ZKPathPopUpMenu::fill()
{
    clear();
    ZKFileDescPtr folder;
    if (m_source) {
        folder = m_source();
    } else if (Browser *browser = ZKRevealer::activeBrowser(false)) {
        const ZKFileServerRequestPtr request = browser->serverRequest();
        // Only a directory request names a folder to list; for other types `folder` stays null and
        // the menu empty.
        if (request && request->type() == ZKFileServerRequest::Directory)
            folder = request->directory();
    }
    if (!folder || !folder->stillExists())
        return;
    ZKFileDescList chain = folder->pathComponents();
    std::reverse(chain.begin(), chain.end());
    // isEmpty() is tested first because first() needs an element. Comparing paths keeps the folder
    // from being listed twice: for /a/b the result is b, a, the root and then the computer.
    if (chain.isEmpty() || chain.first()->nativePath() != folder->nativePath())
        chain.prepend(folder);
    chain.append(ZKFileDesc::computer());
    for (const ZKFileDescPtr &d : chain) {
        if (!d)
            continue;
        QAction *a = ZKMenuCommandMgr::sharedInstance().item(d->displayName(), QStringLiteral("menuItemAction:"), nullptr, this,
                                                            QVariant::fromValue(d));
        a->setIcon(d->isDirectory() ? ZKIconImager::menuIcon(d) : QIcon::fromTheme(QStringLiteral("computer")));
        addAction(a);
    }
}
