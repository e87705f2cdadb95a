// The browser window's toolbar and search field: searching from the field, the toolbar's path
// items, custom items, path menus and the toolbar's hiding.

#include "ZKToolbarSearchCommands.h"

#include "Browser.h"
#include "ZKBrowserOptionsModelMgr.h"
#include "ZKBrowserToolbarController.h"
#include "ZKFileBrowserDocument.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKServerItemFilter.h"
#include "ZKSpotlightUtilities.h"
#include "ZKToolbar.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

// Keeps only the document pointer; the window, toolbar and current browser are fetched from it
// when a command runs, so each command has to cope with any of them being null.
ZKToolbarSearchCommands::ZKToolbarSearchCommands(ZKFileBrowserDocument *document) : m_document(document)
{
    registerAction(QStringLiteral("findInBrowser:"), [this](QObject *) {
        if (m_document->toolbarController())
            m_document->toolbarController()->makeSearchFieldFirstResponder();
    });
    registerAction(QStringLiteral("searchText:"), [this](QObject *sender) { searchText(sender); });
    // The second function makes the same test as the method it guards. The method repeats it
    // because it is public and can be called without going through the action.
    registerAction(QStringLiteral("addCustomToolbarItems:"), [this](QObject *) { addCustomToolbarItems(); },
                   [this](QObject *) { return window() && m_document->toolbarController() && m_document->toolbarController()->toolbar(); });
    // Answers true whatever the sender is, so selectWindowDocumentPath has to check the sender and
    // its data itself.
    registerAction(QStringLiteral("selectWindowDocumentPath:"), [this](QObject *sender) { selectWindowDocumentPath(sender); },
                   [](QObject *) { return true; });
}

ZKToolbarSearchCommands::~ZKToolbarSearchCommands() = default;

QOBrowserWindow *ZKToolbarSearchCommands::window() const
{
    return m_document->browserWindow();
}

// A filter mode ends at setItemFilter and keeps the browser's request. The other modes replace the
// request, either with a search or, for empty text, with the folder the search began in.
void ZKToolbarSearchCommands::searchText(QObject *sender)
{
    auto *field = qobject_cast<QLineEdit *>(sender);
    Browser *b = m_document->CBM_currentBrowser();
    if (!field || !b)
        return;
    const QString text = field->text();
    const QVariant storedMode = field->property(kZKSearchModeProperty);
    // A field whose mode was never set searches the computer. Without the isValid test a missing
    // property would read as 0, whatever mode that is.
    int mode = storedMode.isValid() ? storedMode.toInt() : kZKSearchModeComputer;
    if (mode == kZKSearchModeSystemWindow)   // no system search window here: searches the computer
        mode = kZKSearchModeComputer;
    // Stays null for the search modes, and that is what sends them past the filter branch to the
    // request code below.
    ZKServerItemFilterPtr filter;
    switch (mode) {
    case kZKSearchModeFilterName: filter = ZKServerItemFilter::nameFilter(text); break;
    case kZKSearchModeFilterKind: filter = ZKServerItemFilter::kindFilter(text); break;
    case kZKSearchModeFilterExtension: filter = ZKServerItemFilter::extensionFilter(text); break;
    default: break;
    }
    if (filter) {
        b->setItemFilter(filter->itemFilter());
        return;
    }
    const ZKFileServerRequestPtr current = b->serverRequest();
    if (text.isEmpty()) {
        // Leaving a search: back to its first folder. A plain folder stays as it is.
        if (current && current->isSearch() && !current->searchLocations().isEmpty())
            b->setServerRequest(ZKFileServerRequest::requestWithDirectory(current->searchLocations().first()));
        return;
    }
    // Can be empty when a selection mode finds neither folders, search locations nor a valid
    // containing folder. The browser then keeps its present listing.
    const ZKFileDescList folders = foldersToSearch(mode, b);
    if (folders.isEmpty()) {
        QApplication::beep();
        return;
    }
    // A range test, so the find modes must keep consecutive values with FindComputer lowest and
    // FindNetwork highest. With 50 to 53, a mode of 51 searches by name; a find mode numbered
    // outside the range would become a Spotlight search.
    const bool byName = mode >= kZKSearchModeFindComputer && mode <= kZKSearchModeFindNetwork;
    const ZKFileServerRequestPtr request = byName
        ? ZKFileServerRequest::requestWithFind(ZKFindFileParam::findByNameParam(text, folders))
        : ZKFileServerRequest::requestWithSpotlight(ZKSpotlightPredicate::spotlightPredicateWithString(text, folders, true));
    if (!request) {
        QApplication::beep();
        return;
    }
    b->setServerRequest(request);
}

// The plain and the find variant of a mode share the same folders; they differ just in the kind of
// request searchText builds. The selection modes dereference the browser, so it must not be null
// for them.
ZKFileDescList ZKToolbarSearchCommands::foldersToSearch(int mode, Browser *browser)
{
    switch (mode) {
    case kZKSearchModeComputer:
    case kZKSearchModeFindComputer:
        return ZKSpotlightUtilities::descsForLocationScope(ZKSpotlightUtilities::ComputerScope);
    case kZKSearchModeNetwork:
    case kZKSearchModeFindNetwork:
        return ZKSpotlightUtilities::descsForLocationScope(ZKSpotlightUtilities::NetworkScope);
    case kZKSearchModeSelection:
    case kZKSearchModeFindSelection: {
        ZKFileDescList folders;
        // Selected files are skipped: two folders and a file selected give a search of the two
        // folders.
        for (const ZKFileDescPtr &d : browser->selectedDescs(true))
            if (d && d->isDirectory())
                folders.append(d);
        if (!folders.isEmpty())
            return folders;
        // With no folder selected while a search is showing, the new search reuses that search's
        // locations, so changing the text does not change where it looks. The list is returned
        // even if it is empty.
        const ZKFileServerRequestPtr current = browser->serverRequest();
        if (current && current->isSearch())
            return current->searchLocations();
        const ZKFileDescPtr dir = browser->containingDirectory();
        if (!dir || !dir->isValid())
            return {};
        // The computer entry is exchanged for the computer scope's own list of folders instead of
        // being searched as a folder itself.
        if (dir->isComputer())
            return ZKSpotlightUtilities::descsForLocationScope(ZKSpotlightUtilities::ComputerScope);
        return {dir};
    }
    // Takes in every mode without a case above, so a newly added mode searches the home scope
    // until it gets its own case.
    default:
        return ZKSpotlightUtilities::descsForLocationScope(ZKSpotlightUtilities::HomeScope);
    }
}

void ZKToolbarSearchCommands::updateBrowserSearchField(QLineEdit *field) const
{
    if (!field)
        return;
    Browser *b = m_document->CBM_currentBrowser();
    const ZKServerItemFilterPtr filter = b ? ZKServerItemFilter::filterOf(b->itemFilter()) : nullptr;
    if (filter && filter->hasText()) {
        // Indexed by the filter's type, so the order here must match the order of the type values:
        // 0 is name, 1 is kind, 2 is extension. A further filter type needs an entry here, or the
        // index runs past the end.
        static constexpr int kModeOfType[] = {kZKSearchModeFilterName, kZKSearchModeFilterKind, kZKSearchModeFilterExtension};
        // Set before the text because setText emits textChanged at once, and a listener reading
        // the mode then has to find the new one.
        field->setProperty(kZKSearchModeProperty, kModeOfType[filter->type()]);
        field->setText(filter->string());
    } else {
        // Removes the text but leaves the mode property, so the field keeps the mode it last had.
        field->clear();
    }
}

void ZKToolbarSearchCommands::handleToolbarItemIdentifier(const QString &identifier)
{
    ZKFileDescPtr folder;
    // A leading slash is what marks a path item. Other identifiers are just logged and leave the
    // browser alone.
    if (identifier.startsWith(QLatin1Char('/'))) {
        const ZKFileDescPtr item = ZKFileDesc::descResolve(identifier);
        // The item may have been deleted or moved since it was put on the toolbar; the click then
        // does nothing.
        if (!item || !item->stillExists())
            return;
        if (!item->isDirectory()) {
            // A file on the toolbar opens as a double click would open it: through the launcher.
            ZKRevealer::openItems({item}, ZKRevealParameters::params(false, {}), window(), ZKRevealBehaviorThisBrowser);
            return;
        }
        folder = item;
    } else {
        ZKLog("ZKFileBrowserDocument", "handleToolbarItemIdentifier:", QStringLiteral("Clicked %1!").arg(identifier));
        return;
    }
    // The folder is set by now, since each other path through the method has returned.
    if (Browser *b = m_document->CBM_currentBrowser())
        b->setServerRequest(ZKFileServerRequest::requestWithDirectory(folder));
}

namespace {
// A file dialog that takes folders as well as files: its accept button takes what is selected as
// it stands, where the plain dialog would go into a selected folder. Double-clicking a folder
// still opens it.
class ZKFilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Receives the accepted paths just before the dialog closes. It has to be set before the
    // dialog is opened; if left empty, the choice is dropped.
    std::function<void(const QStringList &)> chosen;

    void accept() override
    {
        QStringList paths;
        // Names that do not exist on disk are left out, so a mix of good and mistyped names still
        // delivers the good ones.
        for (const QString &path : selectedFiles())
            if (!path.isEmpty() && QFileInfo::exists(path))
                paths << path;
        if (paths.isEmpty()) {
            QFileDialog::accept();   // a typed folder name to go to, or nothing
            return;
        }
        if (chosen)
            chosen(paths);
        // Calls QDialog's version on purpose: QFileDialog::accept would go into a selected folder
        // instead of closing. It also means filesSelected is not emitted here, so the callback is
        // the way to get the paths.
        QDialog::accept();
    }
};
} // namespace

QFileDialog *ZKToolbarSearchCommands::addCustomToolbarItems()
{
    if (!window() || !m_document->toolbarController() || !m_document->toolbarController()->toolbar())
        return nullptr;
    auto *dialog = new ZKFilesAndFoldersDialog(window(), ZKLocalizedString(QStringLiteral("Add Custom Items")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The accept() override works on Qt's own dialog, whose button calls it; a platform dialog
    // would apply its own rules to selected folders.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, ZKLocalizedString(QStringLiteral("Add")));
    dialog->setWindowModality(Qt::WindowModal);
    if (Browser *b = m_document->CBM_currentBrowser())
        if (const ZKFileDescPtr dir = b->containingDirectory(); dir && !dir->isComputer())
            dialog->setDirectory(dir->path());
    // The dialog's parent is the window, not this object, so the callback checks that this object
    // still exists before using it.
    QPointer<ZKToolbarSearchCommands> self(this);
    dialog->chosen = [self](const QStringList &paths) {
        if (self)
            self->addCustomToolbarItemPaths(paths);
    };
    // Returns at once without waiting for an answer; the paths arrive later through the callback.
    dialog->open();
    return dialog;
}

int ZKToolbarSearchCommands::addCustomToolbarItemPaths(const QStringList &paths)
{
    ZKToolbar *toolbar = m_document->toolbarController() ? m_document->toolbarController()->toolbar() : nullptr;
    if (!toolbar)
        return 0;
    // New items go after the present ones, and the index advances just when one is inserted. With
    // 5 items and three paths of which the second is missing, the others land at 5 and 6 and the
    // answer is 2.
    int index = int(toolbar->itemIdentifiers().size());
    int added = 0;
    for (const QString &path : paths) {
        // The identifiers are read again for each path, so a path given twice in the list is also
        // caught, once its first copy is in.
        if (!ZKToolbar::isPathIdentifier(path) || toolbar->itemIdentifiers().contains(path))
            continue;
        const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(path);
        if (!desc || !desc->stillExists())
            continue;
        toolbar->insertItemWithItemIdentifier(path, index++);
        ++added;
    }
    return added;
}

void ZKToolbarSearchCommands::selectWindowDocumentPath(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item || !window())
        return;
    // The exact type is tested, not convertibility. Data of another type leaves the path empty,
    // and the leading slash test below then turns it away.
    const QVariant data = item->data();
    QString path;
    if (data.userType() == QMetaType::QUrl) {
        const QUrl url = data.toUrl();
        if (!url.isLocalFile())
            return;
        path = url.toLocalFile();
    } else if (data.userType() == QMetaType::QString) {
        path = data.toString();
    }
    if (!path.startsWith(QLatin1Char('/')))
        return;
    const ZKFileDescPtr desc = ZKFileDesc::descResolve(path);
    if (desc && desc->isValid())
        ZKRevealer::revealItem(desc, ZKRevealParameters::params(true), window());
}

// The window is repainted in every case; the other bars are touched just when Alt is held and the
// document has options.
void ZKToolbarSearchCommands::toolbarWasHidden(bool hidden, Qt::KeyboardModifiers modifiers)
{
    if (window())
        window()->update();
    if (!(modifiers & Qt::AltModifier) || !m_document->browserOptions())
        return;
    ZKBrowserOptionsModel &options = *m_document->browserOptions();
    if (hidden) {
        if (options.showBookmarksBar())
            options.setShowBookmarksBar(false);
        if (options.showStatusBar())
            options.setShowStatusBar(false);
        if (options.showPathNavigator())
            options.setShowPathNavigator(false);
        return;
    }
    // Showing follows the default options, not what was visible before hiding. A path bar that was
    // open but is off in the defaults stays hidden, and a bar that is already on is not switched
    // off.
    const ZKBrowserOptionsModelPtr &defaults = ZKBrowserOptionsModelMgr::sharedInstance().defaultOptionsModel();
    if (!defaults)
        return;
    if (defaults->showBookmarksBar())
        options.setShowBookmarksBar(true);
    if (defaults->showStatusBar())
        options.setShowStatusBar(true);
    if (defaults->showPathNavigator())
        options.setShowPathNavigator(true);
}
