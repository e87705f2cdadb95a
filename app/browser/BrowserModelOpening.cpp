// Opening items, spring-loaded folders, and archives (compressing, expanding and selecting what
// an expansion made).

#include "BrowserModel.h"

#include "QOCompressHelper.h"
#include "QOCompressManager.h"
#include "QOFileOperationKeys.h"
#include "ZKAnimations.h"
#include "ZKBrowserViewController.h"
#include "ZKDoubleClickHandler.h"
#include "ZKFileServerItemSearch.h"
#include "ZKLocalizedString.h"
#include "ZKUserDefaults.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

// ---- Opening ----------------------------------------------------------------------------------------

void BrowserModel::sendDoubleClick()
{
    // The view controller decides below whether packages count as folders, so without one there is
    // nothing to go by.
    if (!m_viewController)
        return;
    // A browser window hands its double clicks to the application's double-click handler, which
    // plays the opening animation and opens; the desktop and a browser without a handler open here.
    ZKDoubleClickHandler &handler = ZKDoubleClickHandler::sharedInstance();
    // Both conditions are needed: a delegate to do the opening, and a sheet window, which the
    // desktop lacks.
    if (handler.delegate() && sheetWindow()) {
        const ZKFileDescList descs = selectedDescs(true);
        if (descs.isEmpty())
            return;
        // The icon is looked up through selectedDescs(false), whose entries may still be aliases
        // (zoomEffectsForSelection resolves them itself), while the descs handed over come from
        // selectedDescs(true). The rectangle travels through the out parameter; the return value
        // is not used.
        QRect icon;
        screenRectForItemWithDesc(selectedDescs(false).constFirst(), &icon);
        handler.handleDoubleClick(QVariant::fromValue(descs), icon, window(),
                                  ZKRevealParameters::params(m_viewController->treatPackagesAsFolderOnDoubleClick(),
                                                             {{QStringLiteral("ignoreGatekeeper"), false}}));
        // Leaving here keeps the items from being opened a second time by doOpenDocument.
        return;
    }
    doOpenDocument(ZKRevealer::behaviorForEvent(ZKRevealBehaviorThisBrowser),
                   m_viewController->treatPackagesAsFolderOnDoubleClick(), false);
}

// False means that nothing was selected. True means the items were handed to the revealer, not
// that they have opened.
bool BrowserModel::doOpenDocument(ZKRevealBehavior behavior, bool treatPackagesAsFolders, bool ignoreGatekeeper)
{
    const ZKFileDescList descs = selectedDescs(true);
    if (descs.isEmpty())
        return false;
    QWidget *sheet = window();
    if (sheet && !sheetWindow()) {
        // The desktop: no sheets, and folders open as the desktop's setting says.
        sheet = nullptr;
        // This replaces whatever behavior the caller passed, so on the desktop the argument has no
        // effect.
        behavior = ZKRevealer::behaviorForDesktop(ZKRevealBehaviorNewWindow);
    }
    zoomEffectsForSelection(treatPackagesAsFolders);
    // What the revealer gets decides what is opened; it opens documents through their handler
    // and runs nothing without the person's consent (see ZKRevealer).
    ZKRevealer::openItems(descs,
                          ZKRevealParameters::params(treatPackagesAsFolders,
                                                     {{QStringLiteral("ignoreGatekeeper"), ignoreGatekeeper}}),
                          sheet, behavior);
    return true;
}

// Returns the item whose icon was zoomed, or null when none was; iconRect is then left untouched,
// so callers should initialise it. Folders are passed over, as are packages treated as folders.
// With a folder, an alias to a document and a document selected, the alias is the one that zooms.
ZKFileDescPtr BrowserModel::zoomEffectsForSelection(bool treatPackagesAsFolders, QRect *iconRect) const
{
    for (const ZKFileDescPtr &desc : selectedDescs(false)) {
        if (!desc)
            continue;
        // The alias target decides only what kind of item this is. The search below uses desc
        // itself, because the listing holds the alias and not its target.
        const ZKFileDescPtr resolved = desc->isAlias() ? ZKFileDesc::descResolve(desc->nativePath()) : desc;
        if (!resolved || !(resolved->isFile() || (resolved->isPackage() && !treatPackagesAsFolders)))
            continue;
        // Only the first candidate counts, listed or not.
        const qsizetype index = ZKFileServerItemSearch::search(visibleItems())->indexWithDesc(desc);
        if (index == ZKFileServerItemSearch::kNotFound)
            return nullptr;
        zoomEffectsForVisibleIndex(index, desc, iconRect);
        return desc;
    }
    return nullptr;
}

void BrowserModel::zoomEffectsForVisibleIndex(qsizetype index, const ZKFileDescPtr &, QRect *iconRect) const
{
    if (!m_viewController)
        return;
    QRect icon;
    m_viewController->rectForVisibleIndex(index, &icon, nullptr);
    // The rectangle is handed back before the animation starts; without a view controller neither
    // happens and iconRect keeps its old value.
    if (iconRect)
        *iconRect = icon;
    ZKAnimations::sharedInstance().zoomIcon(icon);
}

QRect BrowserModel::screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const
{
    if (m_viewController)
        return m_viewController->screenRectForItemWithDesc(desc, iconRect);
    // Unlike zoomEffectsForVisibleIndex, this resets the out parameter when there is no view, so
    // callers never read a stale rectangle.
    if (iconRect)
        *iconRect = QRect();
    return {};
}

void BrowserModel::springLoadFolder(const ZKFileDescPtr &desc)
{
    if (!desc || !desc->isDirectory())
        return;
    // With a sheet window the reveal is tied to that window and carries this browser's ID; without
    // one, as on the desktop, any window may show the folder.
    if (QWidget *sheet = sheetWindow()) {
        ZKRevealer::revealItem(desc,
                               ZKRevealParameters::params(treatPackagesAsFolders(),
                                                          {{QStringLiteral("browserID"), m_browserID}}),
                               sheet);
    } else {
        ZKRevealer::revealItem(desc, ZKRevealParameters::params(treatPackagesAsFolders()), ZKRevealBehaviorAnyWindow);
    }
}

// ---- Archives ---------------------------------------------------------------------------------------

namespace {
// One chooser is shared by all models. It starts out empty, which expandDescs reads as "use the
// dialog", and being a local static it is constructed on first use.
BrowserModel::FolderChooser &chooserSlot()
{
    static BrowserModel::FolderChooser c;
    return c;
}

// Returns at once, as open() does not block; the answer comes later through done, which is copied
// into the connection for that reason. The dialog deletes itself on closing.
void chooseFolderWithDialog(QWidget *sheetWindow, std::function<void(const ZKFileDescPtr &)> done)
{
    auto *dialog = new QFileDialog(sheetWindow);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, ZKLocalizedString(QStringLiteral("Choose Folder")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A window-modal dialog needs a parent to block, so without a sheet window the whole
    // application is blocked instead.
    dialog->setWindowModality(sheetWindow ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        // Cancelling still calls done, with null, so a callback must accept a null folder.
        done(result == QDialog::Accepted && !files.isEmpty() ? ZKFileDesc::descNoResolve(files.first()) : nullptr);
    });
    dialog->open();
}
} // namespace

void BrowserModel::setFolderChooser(FolderChooser chooser)
{
    chooserSlot() = std::move(chooser);
}

ZKActionTokenPtr BrowserModel::compressDescs(const ZKFileDescList &descs, int format)
{
    ZKFileDescList items;
    for (const ZKFileDescPtr &d : descs)
        if (d)
            items << d;
    return QOCompressHelper::compressDescs(items, format, sheetWindow());
}

// Arms the selection of the results, makes the token that actionTokenNotification will recognise,
// then starts at once or after a folder has been chosen. Null descs are dropped first, since
// startExpansion dereferences each one.
void BrowserModel::expandDescs(const ZKFileDescList &descs)
{
    ZKFileDescList archives;
    for (const ZKFileDescPtr &d : descs)
        if (d)
            archives << d;
    // Checked before any state changes, so an empty request does not disturb the token or timer of
    // an expansion already under way.
    if (archives.isEmpty())
        return;
    m_selectOnDecompress = true;
    m_allowSelectOnDecompress = true;
    // The timer of an earlier expansion must go, or it would end the selection window of this one
    // too soon.
    m_disallowSelectOnDecompress.cancel();
    m_disallowSelectOnDecompress = ZKPerform::afterDelay(this, kSelectOnDecompressWindow, [this] { disallowSelectOnDecompress(); });
    m_expandActionToken = ZKActionToken::expand();
    if (ZKUserDefaults::standardUserDefaults().boolForKey(kDecompressInSameDirectory)) {
        startExpansion(m_expandActionToken, archives, nullptr);
        return;
    }
    // The callback may run much later. It holds its own token, as the member may belong to a newer
    // expansion by then, and a guarded pointer, as the model may be gone.
    const ZKActionTokenPtr token = m_expandActionToken;
    QPointer<BrowserModel> self(this);
    auto done = [self, token, archives](const ZKFileDescPtr &folder) {
        // A null folder means the person cancelled, and then nothing is expanded.
        if (self && folder)
            self->startExpansion(token, archives, folder);
    };
    if (chooserSlot())
        chooserSlot()(sheetWindow(), done);
    else
        chooseFolderWithDialog(sheetWindow(), done);
}

// A null destination means each archive expands beside itself: /a/x.zip goes to /a, but to /b when
// the destination is /b.
void BrowserModel::startExpansion(const ZKActionTokenPtr &token, const ZKFileDescList &descs, const ZKFileDescPtr &destination)
{
    QList<QUrl> sources, folders;
    for (const ZKFileDescPtr &d : descs) {
        sources << d->URL();
        const ZKFileDescPtr folder = destination ? destination : ZKFileDesc::descNoResolve(d->parentPath());
        // An empty URL is appended rather than skipping the entry, because sources and folders are
        // matched by position and must stay the same length.
        folders << (folder ? folder->URL() : QUrl());
    }
    QOCompressManager::sharedManager().expandWithActionToken(token, sources, folders);
}

void BrowserModel::expandTokenSucceeded(const ZKActionTokenPtr &token)
{
    if (!ZKUserDefaults::standardUserDefaults().boolForKey(ZKRevealExpandedItems))
        return;
    // What the whole expansion made, selected (or revealed) together.
    ZKFileDescList made;
    // A token without results counts as an empty list, and URLs that give no desc are skipped.
    for (const QVariantMap &result : token->resultDictionaries().value_or(QList<QVariantMap>{}))
        for (const QVariant &url : result.value(kKeyResultURLs).toList())
            if (ZKFileDescPtr desc = ZKFileDesc::descWithURL(url.toUrl()))
                made << desc;
    if (made.isEmpty())
        return;
    // Selecting in this browser and revealing elsewhere are alternatives, hence the return.
    if (m_selectOnDecompress) {
        m_allowSelectOnDecompress = false;
        selectDescs(made, false, true);
        return;
    }
    // Any preference other than a new window becomes a new tab, so a late result does not navigate
    // a browser the person has moved on with.
    const ZKRevealBehavior behavior = ZKRevealer::behaviorFromUserDefaults() == ZKRevealBehaviorNewWindow
                                          ? ZKRevealBehaviorNewWindow : ZKRevealBehaviorNewTab;
    for (const ZKFileDescPtr &desc : made)
        ZKRevealer::revealParentAndSelectItem(desc, ZKRevealParameters::params(true), nullptr, behavior);
}
