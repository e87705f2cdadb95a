// The commands of a browser window's two panes: copying, moving, compressing and expanding into
// the other pane, comparing, synchronising, browsing in the next pane, the two-pane preferences
// and Tab between the panes.

#include "ZKDualPaneCommands.h"
#include "ZKPluginManager.h"

#include "Browser.h"
#include "QOBrowserContainerViewController.h"
#include "QOCompress.h"
#include "QOCompressManager.h"
#include "QOCopyManager.h"
#include "ZKActionToken.h"
#include "ZKDualPaneHUDController.h"
#include "ZKFileBrowserDocument.h"
#include "ZKFileNamingManager.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKUserDefaults.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
const QString kShowDualPaneCommandNotifications = QStringLiteral("kShowDualPaneCommandNotifications");
const QString kDualPaneSources = QStringLiteral("kZKDualPaneSources");
const QString kDualPaneDestination = QStringLiteral("kZKDualPaneDestination");
const QString kDefaultCompressionFormat = QStringLiteral("ZKDefaultCompressionFormat");

// Null entries are skipped, so the result can be shorter than the selection.
QList<QUrl> urlsOf(const ZKFileDescList &descs)
{
    QList<QUrl> urls;
    urls.reserve(descs.size());
    for (const ZKFileDescPtr &d : descs)
        if (d)
            urls.append(d->URL());
    return urls;
}

// The titles of the to-other-pane items: the generic one, then by direction 0 left, 1 right,
// 2 top, 3 bottom.
struct DirectionalTitles {
    const char *action;
    // Indexed by direction + 1, since the generic title takes place 0: direction 1 (right) reads
    // titles[2].
    const char *titles[5];
};
// The constructor addresses these entries by position and recognises decompressing by the address
// of entry 3, so a change of order here has to be made there too.
constexpr DirectionalTitles kDirectionalTitles[] = {
    {"copyToOtherPane:", {"Copy to Other Pane", "Copy to Left Pane", "Copy to Right Pane", "Copy to Top Pane", "Copy to Bottom Pane"}},
    {"moveToOtherPane:", {"Move to Other Pane", "Move to Left Pane", "Move to Right Pane", "Move to Top Pane", "Move to Bottom Pane"}},
    {"compressToOtherPane:",
     {"Compress to Other Pane", "Compress to Left Pane", "Compress to Right Pane", "Compress to Top Pane", "Compress to Bottom Pane"}},
    {"decompressToOtherPane:",
     {"Decompress to Other Pane", "Decompress to Left Pane", "Decompress to Right Pane", "Decompress to Top Pane",
      "Decompress to Bottom Pane"}},
};

QString menuBarString(const char *english)
{
    return ZKLocalizedString(QString::fromLatin1(english), QStringLiteral("menuBar"));
}

// A tick on a menu item; other senders have none.
void setTick(QObject *item, bool on)
{
    // A QAction shows a tick only when it is checkable, so that is set before the state.
    if (auto *action = qobject_cast<QAction *>(item)) {
        action->setCheckable(true);
        ZKSetMenuItemState(action, on ? ZKMenuItemStateOn : ZKMenuItemStateOff);
    }
}

bool isTextEditor(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w);
}

// The one handler shared by the commands of all documents. As a local static it is constructed on
// first use, so it can be set at any point of the start-up.
ZKDualPaneCommands::FolderSyncHandler &folderSyncHandler()
{
    static ZKDualPaneCommands::FolderSyncHandler handler;
    return handler;
}
} // namespace

void ZKDualPaneCommands::setFolderSyncHandler(FolderSyncHandler handler)
{
    folderSyncHandler() = std::move(handler);
}

bool ZKDualPaneCommands::hasFolderSyncHandler()
{
    // Either route is enough; syncInPanes tries the handler first and falls back to the plugin.
    return folderSyncHandler() || ZKPluginManager::loadedPlugin(ZKPluginManager::kFolderSyncID);
}

// Registers each command as a pair: what it does, and a check that answers whether it is enabled.
// The checks also write to the menu item they are given (its title or its tick), so they have to
// cope with senders that are not a QAction.
ZKDualPaneCommands::ZKDualPaneCommands(ZKFileBrowserDocument *document) : m_document(document)
{
    // From here on the window's key events reach keyFilter_handleKeyEvent, which is how Tab moves
    // between the panes.
    if (window())
        window()->setKeyFilter(this);
    // The to-other-pane commands: a selection, read, in the focused pane of two (an archive for
    // decompressing); a menu item is titled with the direction they go.
    const std::pair<const DirectionalTitles *, void (ZKDualPaneCommands::*)()> toOtherPane[] = {
        {&kDirectionalTitles[0], &ZKDualPaneCommands::copyToOtherPane},
        {&kDirectionalTitles[1], &ZKDualPaneCommands::moveToOtherPane},
        {&kDirectionalTitles[2], &ZKDualPaneCommands::compressToOtherPane},
        {&kDirectionalTitles[3], &ZKDualPaneCommands::decompressToOtherPane},
    };
    // The closures outlive this loop. They copy the member pointer and the titles pointer, which
    // refers to the static table and stays valid after the local one is gone. The captures are
    // written with an initialiser because C++17 does not let a lambda capture a structured binding
    // by its plain name.
    for (const auto &[titles, command] : toOtherPane)
        registerAction(
            QString::fromLatin1(titles->action), [this, command = command](QObject *) { (this->*command)(); },
            [this, titles = titles](QObject *item) {
                auto *menuItem = qobject_cast<QAction *>(item);
                // The generic title first, so that no earlier direction stays.
                if (menuItem)
                    menuItem->setText(menuBarString(titles->titles[0]));
                const bool two = m_document->showsTwoPanes();
                const int direction = int(m_document->otherPaneDirection());
                // With one pane the facts stay at their defaults and the selection is not asked
                // for; the test of "two" below already disables the command.
                const ZKSelectionFacts facts = two ? m_document->selectionFacts(m_document->CBM_currentBrowser()) : ZKSelectionFacts{};
                const bool decompress = titles == &kDirectionalTitles[3];
                const bool enabled = two && facts.ready && facts.count > 0 && (!decompress || facts.anyExpandable);
                // Copying, moving and compressing name the direction even while disabled;
                // decompressing does so only when it can act, and otherwise keeps the generic
                // title. A direction outside 0 to 3 also leaves the generic title, which keeps the
                // index inside the table.
                if (menuItem && direction >= 0 && direction <= 3 && (!decompress || enabled))
                    menuItem->setText(menuBarString(titles->titles[direction + 1]));
                return enabled;
            });
    // Each toolbar command with its two targets: first the action for two panes, then the
    // browser's own action for one pane.
    const std::pair<const char *, std::pair<const char *, const char *>> toolbarCommands[] = {
        {"copyFromToolbar:", {"copyToOtherPane:", "copyAction:"}},
        {"moveFromToolbar:", {"moveToOtherPane:", "moveAction:"}},
        {"compressFromToolbar:", {"compressToOtherPane:", "compress:"}},
        {"decompressFromToolbar:", {"decompressToOtherPane:", "decompress:"}},
    };
    for (const auto &[action, targets] : toolbarCommands)
        registerAction(
            QString::fromLatin1(action),
            [this, dual = QString::fromLatin1(targets.first), single = QString::fromLatin1(targets.second)](QObject *sender) {
                commandFromToolbar(dual, single, sender);
            },
            [this, single = QString::fromLatin1(targets.second)](QObject *item) {
                // With one pane, as the browser's own command can act.
                return m_document->showsTwoPanes() || ZKResponderChain::validate(single, item, window() ? window()->focusWidget() : nullptr);
            });
    // Comparing: one item on each side, and the application's compare command there to take them.
    registerAction(QStringLiteral("compareInPanes:"), [this](QObject *) { compareInPanes(); }, [this](QObject *) {
        // Both browsers are fetched by their fixed identifiers, so the answer is the same
        // whichever pane has the focus.
        Browser *first = m_document->browserWithID(1);
        Browser *second = m_document->browserWithID(2);
        return m_document->showsTwoPanes() && first && second && first != second && m_document->selectionFacts(first).ready &&
               m_document->selectionFacts(first).count == 1 && m_document->selectionFacts(second).ready && m_document->selectionFacts(second).count == 1 &&
               ZKResponderChain::targetForAction(kZKCompareItemsAction, window()) != nullptr;
    });
    registerAction(QStringLiteral("syncInPanes:"), [this](QObject *) { syncInPanes(); }, [this](QObject *) {
        Browser *first = m_document->browserWithID(1);
        Browser *second = m_document->browserWithID(2);
        // Besides two different browsers, both sides need a folder that is not the computer, and
        // something has to be there to do the synchronising.
        return m_document->showsTwoPanes() && hasFolderSyncHandler() && first && second && first != second && first->containingDirectory() &&
               second->containingDirectory() && !first->containingDirectory()->isComputer() &&
               !second->containingDirectory()->isComputer();
    });
    registerAction(QStringLiteral("browseInNextPane:"), [this](QObject *) { browseInNextPane(); },
                   [this](QObject *) { return m_document->showsTwoPanes() && m_document->selectionFacts(m_document->CBM_currentBrowser()).directorySelected; });
    // The two-pane preferences: ticked as they are set, offered while two panes show.
    const auto preference = [this](const QString &key) {
        // The returned check holds its own copy of the key, because it is called long after this
        // helper has returned. With one pane the tick is cleared even when the preference is set.
        return [this, key](QObject *item) {
            const bool two = m_document->showsTwoPanes();
            setTick(item, two && ZKUserDefaults::standardUserDefaults().boolForKey(key));
            return two;
        };
    };
    registerAction(QStringLiteral("togglePreserveCollapsedPane:"), [](QObject *) {
        auto &defaults = ZKUserDefaults::standardUserDefaults();
        defaults.setBool(kQOPreserveCollapsedPane, !defaults.boolForKey(kQOPreserveCollapsedPane));
    }, preference(kQOPreserveCollapsedPane));
    registerAction(QStringLiteral("toggleShowDualPaneCommand:"), [](QObject *) {
        auto &defaults = ZKUserDefaults::standardUserDefaults();
        defaults.setBool(kShowDualPaneCommandNotifications, !defaults.boolForKey(kShowDualPaneCommandNotifications));
    }, preference(kShowDualPaneCommandNotifications));
    // A swap shows its new direction.
    if (container())
        connect(container(), &QOBrowserContainerViewController::panesSwapped, this,
                [this] { showDualPaneHUD(ZKDualPaneCommandType::Swap, dualPaneCommandInfo()); });
}

ZKDualPaneCommands::~ZKDualPaneCommands() = default;

QOBrowserWindow *ZKDualPaneCommands::window() const
{
    return m_document->browserWindow();
}

QOBrowserContainerViewController *ZKDualPaneCommands::container() const
{
    return m_document->container();
}

ZKBrowserOptionsModel *ZKDualPaneCommands::options() const
{
    return m_document->browserOptions().get();
}

// Takes a snapshot of a command's direction, sources and destination. The map is empty unless two
// different browsers are showing and one is current; operationOf then yields an operation that is
// not valid, and the commands stop there.
QVariantMap ZKDualPaneCommands::dualPaneCommandInfo() const
{
    QVariantMap info;
    Browser *current = m_document->CBM_currentBrowser();
    Browser *first = m_document->browserWithID(1);
    Browser *second = m_document->browserWithID(2);
    if (!current || !first || !second || first == second || !m_document->showsTwoPanes())
        return info;
    const ZKFileDescList sources = current->selectedDescs(false);
    // The destination is the folder of the pane that is not current: with browser 2 current, the
    // sources are the selection in 2 and the destination is the folder shown in 1.
    Browser *other = current == first ? second : first;
    const ZKFileDescPtr destination = other->containingDirectory();
    info.insert(kZKDualPaneCommandDirection, uint(m_document->otherPaneDirection()));
    // An empty selection gets no entry, and neither does a missing folder below; operationOf reads
    // an absent key back as an empty list or a null pointer.
    if (!sources.isEmpty())
        info.insert(kDualPaneSources, QVariant::fromValue(sources));
    if (destination)
        info.insert(kDualPaneDestination, QVariant::fromValue(destination));
    return info;
}

namespace {
struct PaneOperation {
    ZKFileDescList sources;
    ZKFileDescPtr destination;
    // The computer is refused as a destination, so each command can use the destination's URL or
    // path after this one test.
    bool valid() const { return !sources.isEmpty() && destination && !destination->isComputer(); }
};

PaneOperation operationOf(const QVariantMap &info)
{
    return {info.value(kDualPaneSources).value<ZKFileDescList>(), info.value(kDualPaneDestination).value<ZKFileDescPtr>()};
}
} // namespace

void ZKDualPaneCommands::copyToOtherPane()
{
    // Read once, before the copy starts, and used for the notice too, so that both speak of the
    // same panes even if the focus moves meanwhile.
    const QVariantMap info = dualPaneCommandInfo();
    const PaneOperation op = operationOf(info);
    if (!op.valid())
        return;
    // Names that exist in the destination are asked about by the copy manager.
    QOCopyManager::sharedManager().kopyWithActionToken(ZKActionToken::kopy(), true, urlsOf(op.sources), op.destination->URL(), false);
    showDualPaneHUD(ZKDualPaneCommandType::Copy, info);
}

void ZKDualPaneCommands::moveToOtherPane()
{
    // The same snapshot and the same test as for copying; the manager is handed the move token
    // instead.
    const QVariantMap info = dualPaneCommandInfo();
    const PaneOperation op = operationOf(info);
    if (!op.valid())
        return;
    QOCopyManager::sharedManager().kopyWithActionToken(ZKActionToken::move(), false, urlsOf(op.sources), op.destination->URL(), false);
    showDualPaneHUD(ZKDualPaneCommandType::Move, info);
}

void ZKDualPaneCommands::compressToOtherPane()
{
    const QVariantMap info = dualPaneCommandInfo();
    const PaneOperation op = operationOf(info);
    if (!op.valid())
        return;
    // The one value gives both the archive's extension and the format passed to the manager, so
    // the name and the contents agree.
    const int format = int(ZKUserDefaults::standardUserDefaults().integerForKey(kDefaultCompressionFormat));
    // The compress manager takes the archive's own address: named after the one item (else
    // "Archive") in the other pane's folder, with a number added when that name is taken.
    const QString base = op.sources.size() == 1 ? op.sources.first()->name() : QStringLiteral("Archive");
    // The item's whole name is kept and the extension added: a single "report.txt" with the
    // extension "zip" asks for "report.txt.zip", and two items ask for "Archive.zip".
    const QString archive = ZKFileNamingManager::sharedInstance().uniqueName(
        QDir(op.destination->path()).filePath(base + QLatin1Char('.') + QOCompress::extensionForFormat(format)));
    // Without a name there is nothing to write to, so the command ends with a beep and no notice.
    if (archive.isEmpty()) {
        QApplication::beep();
        return;
    }
    QOCompressManager::sharedManager().compressWithActionToken(ZKActionToken::compress(), urlsOf(op.sources),
                                                               QUrl::fromLocalFile(archive), format, false);
    showDualPaneHUD(ZKDualPaneCommandType::Compress, info);
}

void ZKDualPaneCommands::decompressToOtherPane()
{
    const QVariantMap info = dualPaneCommandInfo();
    const PaneOperation op = operationOf(info);
    if (!op.valid())
        return;
    // The two lists run in parallel, one destination for each source. Of three selected items with
    // two archives among them, both lists get two entries, and the two destinations are the same
    // folder.
    QList<QUrl> sources;
    QList<QUrl> destinations;
    for (const ZKFileDescPtr &d : op.sources)
        if (QOCompressManager::isExpandableFile(d)) {
            sources.append(d->URL());
            destinations.append(op.destination->URL());
        }
    // The selection can hold items and still no archive; then nothing starts and no notice
    // appears.
    if (sources.isEmpty())
        return;
    QOCompressManager::sharedManager().expandWithActionToken(ZKActionToken::expand(), sources, destinations);
    showDualPaneHUD(ZKDualPaneCommandType::Expand, info);
}

void ZKDualPaneCommands::commandFromToolbar(const QString &dualPaneAction, const QString &singlePaneAction, QObject *sender)
{
    // The window's option and the panes really showing both have to agree before the two-pane
    // action is used; otherwise, and also without options, the single-pane action runs.
    if (options() && options()->showDualBrowser() && m_document->showsTwoPanes()) {
        performAction(dualPaneAction, sender);
        return;
    }
    // The browser's own command, from the focused view up.
    ZKResponderChain::tryToPerform(singlePaneAction, sender, window() ? window()->focusWidget() : nullptr);
}

void ZKDualPaneCommands::showDualPaneHUD(ZKDualPaneCommandType type, const QVariantMap &info)
{
    // The commands call this without checking the preference themselves; this is the one place
    // where it silences the notice.
    if (!window() || !ZKUserDefaults::standardUserDefaults().boolForKey(kShowDualPaneCommandNotifications))
        return;
    // Only the type and the direction are passed on, not the sources and the destination. An empty
    // snapshot gives direction 0.
    const QVariantMap command{{kZKDualPaneCommandType, int(type)},
                              {kZKDualPaneCommandDirection, info.value(kZKDualPaneCommandDirection, 0)}};
    ZKDualPaneHUDController::showForParentWindow(window(), command, m_document->documentInfo().value(QStringLiteral("dualBrowserRect")).toRect());
}

void ZKDualPaneCommands::compareInPanes()
{
    Browser *first = m_document->browserWithID(1);
    Browser *second = m_document->browserWithID(2);
    if (!first || !second || first == second)
        return;
    const ZKFileDescList a = first->selectedDescs(false);
    const ZKFileDescList b = second->selectedDescs(false);
    // Repeats the check made for the menu item, because the selection can change between that
    // check and the command.
    if (a.size() != 1 || b.size() != 1)
        return;
    // The application's compare command takes both paths from its sender.
    QObject carrier;
    // The path from browser 1 comes first, whichever pane has the focus. The carrier lives on the
    // stack, so the receiver has to read the property during the call and must not keep the
    // pointer.
    carrier.setProperty(kZKCompareItemsProperty, QStringList{a.first()->path(), b.first()->path()});
    ZKResponderChain::tryToPerform(kZKCompareItemsAction, &carrier, window());
}

void ZKDualPaneCommands::syncInPanes()
{
    Browser *first = m_document->browserWithID(1);
    Browser *second = m_document->browserWithID(2);
    if (!first || !second || first == second || !hasFolderSyncHandler())
        return;
    // The order of the two folders matters to the receiver's arguments, so it follows the swap:
    // with browser 1 on A and browser 2 on B, a swapped window passes B and then A.
    if (options() && options()->dualBrowserSwapped())
        std::swap(first, second);
    const ZKFileDescPtr a = first->containingDirectory();
    const ZKFileDescPtr b = second->containingDirectory();
    if (!a || !b)
        return;
    // A handler that has been set takes precedence; the plugin is used only without one.
    if (folderSyncHandler())
        folderSyncHandler()(a, b);
    else
        ZKPluginManager::processItems(ZKPluginManager::kFolderSyncID, {a, b}, {});
}

void ZKDualPaneCommands::browseInNextPane()
{
    Browser *current = m_document->CBM_currentBrowser();
    if (!current || !container() || !m_document->showsTwoPanes())
        return;
    // The selection has to be read before the focus moves, while "current" still means the pane
    // the command was given in.
    const ZKFileDescList selection = current->selectedDescs(false);
    // Moves to the pane that is not current: 1 when the alternate browser is current, otherwise 2.
    // The folders are opened after this, and selected files are passed over.
    container()->switchFirstResponder(container()->altBrowserIsCurrent() ? 1 : 2);
    for (const ZKFileDescPtr &d : selection)
        if (d && d->isDirectory())
            m_document->showTabWithDesc(d, {}, true);
}

// Returns true only when the focus was moved to the other pane; every other key press is answered
// with false.
bool ZKDualPaneCommands::keyFilter_handleKeyEvent(QKeyEvent *event)
{
    if (!event || event->type() != QEvent::KeyPress || !container() || !m_document->showsTwoPanes())
        return false;
    if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return false;
    // Shift is left out of this test because Shift+Tab arrives as Backtab, usually with the Shift
    // modifier set, and is meant to pass.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QWidget *focus = window() ? window()->focusWidget() : nullptr;
    // The rename field and other editors keep Tab for themselves.
    if (!focus || isTextEditor(focus))
        return false;
    // Tab is taken only when the focus lies inside one of the two browsers, so elsewhere in the
    // window it is left alone. The view itself is compared separately, since isAncestorOf is false
    // for a widget and itself.
    bool inPane = false;
    for (quint16 id : {quint16(1), quint16(2)})
        if (Browser *b = m_document->browserWithID(id))
            if (QWidget *view = b->containingView(); view && (view == focus || view->isAncestorOf(focus)))
                inPane = true;
    if (!inPane)
        return false;
    // With two panes, forward and backward lead to the same place, so Tab and Backtab need no
    // distinction.
    container()->switchFirstResponder(container()->altBrowserIsCurrent() ? 1 : 2);
    return true;
}
