/*
 * Runs the find window's searches on a file server and passes its answers to the results view, the
 * status bar and the Find button. A search goes from findAction() through the action of the
 * current tab to doFind() or doSpotlight(), which empty the list before startRequest() hands over
 * the new request. Answers come back through the fileServer_ methods, and dataChanged() has the
 * view reload and the counts redone. The view and the callbacks are optional, so they are tested
 * before use. The static menu builders give the form's pop-ups the tags that findParamFromForm()
 * passes on.
 */
#include "ZKFindWindowController.h"

#include "ZKFileMetadata.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKSimpleAlert.h"
#include "ZKUsersAndGroups.h"

#include <QFile>
#include <QHash>
#include <cstring>

ZKFindWindowController::ZKFindWindowController(QObject *parent)
    : QObject(parent), m_server(std::make_unique<ZKFileServer>(this))
{
}

ZKFindWindowController::~ZKFindWindowController()
{
    // The server is a member and outlives this body, so it must drop its delegate here or it could
    // call back into a half-destroyed controller.
    m_server->clearDelegate();
}

quint32 ZKFindWindowController::fourCharCode(const QString &text)
{
    // Without this test an empty field would be padded to four blanks, 0x20202020, instead of
    // giving 0.
    if (text.isEmpty())
        return 0;
    // Shorter text is padded and longer text cut to four bytes: "TXT" becomes 0x54585420. The
    // quint8 casts below keep characters above 0x7F from sign-extending into the higher bytes.
    const QByteArray code = text.toLatin1().leftJustified(4, ' ', true);
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8) | quint8(code[3]);
}

ZKFindFileParamPtr ZKFindWindowController::findParamFromForm(const ZKFindForm &f)
{
    if (f.nameMatchSpecifier == ZKFindForm::kNameOnlyTag)
        return ZKFindFileParam::findByNameParam(f.name, f.searchLocations);
    QString extension = f.extension;
    // Only one leading full stop goes: ".tar.gz" is searched as "tar.gz".
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    return ZKFindFileParam::findParam(f.name, f.nameMatchSpecifier, extension, f.kind, fourCharCode(f.type),
                                      fourCharCode(f.creator), f.sizeSpecifier, f.size, f.sizeUnit, f.label, f.owner,
                                      f.group, f.access, f.created, f.modified, f.visibility, f.searchInsidePackages,
                                      f.searchInsideSystemFolder, false, f.searchLocations);
}

void ZKFindWindowController::findAction(bool fromTextField)
{
    if (currentTab == 1)
        searchAction(fromTextField);
    else
        spotlightAction(fromTextField);
}

void ZKFindWindowController::searchAction(bool fromTextField)
{
    // The state is read before stopFind(), which may change it. While a search runs, the button
    // only stops it and Return stops and starts again; when idle, both start one. Testing
    // isFindInProgress() after the stop could turn the button's stop into a restart.
    const bool running = isFindInProgress();
    if (running)
        stopFind();
    if (fromTextField || !running)
        doSearch();
}

void ZKFindWindowController::spotlightAction(bool fromTextField)
{
    const bool running = isFindInProgress();
    if (running)
        stopFind();
    if (fromTextField || !running)
        doSpotlight(editorPredicate);
}

void ZKFindWindowController::doSearch()
{
    doFind(findParamFromForm(form));
}

void ZKFindWindowController::doFind(const ZKFindFileParamPtr &param)
{
    clearResults();
    m_server->removeAllRequests();
    if (const ZKFileServerRequestPtr r = ZKFileServerRequest::requestWithFind(param))
        startRequest(r);
}

void ZKFindWindowController::doSpotlight(const ZKSpotlightPredicatePtr &predicate)
{
    clearResults();
    // The list is already empty here, so a missing predicate or one without locations leaves no
    // results and starts nothing.
    if (!predicate || predicate->searchLocations().isEmpty())
        return;
    if (updateFindButton)
        updateFindButton(true);
    m_server->removeAllRequests();
    startRequest(ZKFileServerRequest::requestWithSpotlight(predicate));
}

void ZKFindWindowController::startRequest(const ZKFileServerRequestPtr &request)
{
    // The list returned here is ignored. Results are read later through findList(), once
    // fileServer_didUpdateRequest() has led to dataChanged().
    m_server->listForRequest(request);
}

bool ZKFindWindowController::isFindInProgress() const
{
    return m_server->isBusy();
}

void ZKFindWindowController::stopFind()
{
    m_server->stopServer();
}

void ZKFindWindowController::clearResults()
{
    m_server->removeAllRequests();
    m_server->listForRequest(ZKFileServerRequest::nullRequest());
    // Comes last, so that the view and the counts are refreshed after the old request has gone.
    dataChanged();
}

void ZKFindWindowController::dataChanged()
{
    // The icon results only schedule their rebuild here, so the counts sent next may still be
    // those of the old grid; they report again once the new one is in place.
    if (m_ui)
        m_ui->reloadData();
    updateStatusBar();
}

void ZKFindWindowController::updateStatusBar()
{
    if (updateNumItems)
        updateNumItems(m_ui ? m_ui->numberOfItemsIgnoringGroups() : 0, m_ui ? m_ui->numberOfSelectedItems() : 0);
}

ZKFileServerItemList ZKFindWindowController::findList() const
{
    const ZKFileServerRequestPtr r = m_server->serverRequestAtIndex(0);
    return r ? m_server->listForRequest(r) : ZKFileServerItemList();
}

void ZKFindWindowController::removeItemsFromList(const ZKFileServerItemList &items)
{
    // By what each item is: the list's own object for its path (group headers have none).
    QHash<QByteArray, ZKFileServerItemPtr> listed;
    // The items passed in may be other objects for the same files, so they are swapped for the
    // server's own by path. A path that is not listed gives a null pointer below and is dropped.
    for (const ZKFileServerItemPtr &i : findList())
        if (i && !i->isGroupHeader() && i->desc())
            listed.insert(i->desc()->nativePath(), i);
    ZKFileServerItemList collected;
    for (const ZKFileServerItemPtr &i : items)
        if (i && i->desc())
            if (const ZKFileServerItemPtr found = listed.value(i->desc()->nativePath()))
                collected.append(found);
    if (!collected.isEmpty())
        m_server->removeItems(collected);
}

void ZKFindWindowController::removeSelectedItems()
{
    if (!m_ui)
        return;
    // The selection must be read before deselectAll() empties it.
    m_server->removeItems(m_ui->selectedItems());
    m_ui->deselectAll();
}

void ZKFindWindowController::fileServer_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &)
{
    if (m_ui)
        m_ui->itemsNeedRefresh(items);
}

void ZKFindWindowController::fileServer_isBusy(bool busy)
{
    if (updateFindButton)
        updateFindButton(busy);
    if (updateProgress)
        updateProgress(busy);
}

QString ZKFindWindowController::incompleteMessage()
{
    return ZKLocalizedString(QStringLiteral("Find results incomplete."));
}

QString ZKFindWindowController::incompleteDetail(const QString &location, int error)
{
    // Both values go into one arg() call, so a "%2" inside the location's name is not taken for a
    // placeholder.
    return ZKLocalizedString(QStringLiteral("\"%1\" could not be searched: %2."))
        .arg(location, QString::fromLocal8Bit(std::strerror(error)));
}

void ZKFindWindowController::fileServer_Error(const ZKFileServerRequestPtr &request, int error)
{
    const QByteArray location = m_server->failedLocationForRequest(request);
    // An error number of 0 or a failure without a location has nothing to name, so no alert
    // appears.
    if (location.isEmpty() || !error)
        return;
    ZKSimpleAlert::Alert alert;
    alert.message = incompleteMessage();
    alert.subMessage = incompleteDetail(QFile::decodeName(location), error);
    alert.window = window;
    alert.style = ZKSimpleAlert::Style::Critical;
    ZKSimpleAlert::runAlert(alert);
}

// ---- Pop-ups --------------------------------------------------------------------------------------

namespace {
QAction *addTagged(QMenu *menu, const QString &title, int tag)
{
    QAction *a = menu->addAction(title);
    ZKSetMenuItemTag(a, tag);
    return a;
}

QMenu *accountsMenu(QWidget *parent, bool users)
{
    auto *menu = new QMenu(parent);
    addTagged(menu, ZKLocalizedString(QStringLiteral("All")), ZKFindFileParam::kAllOwners);
    // The accounts are read when the menu first opens, once.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, users] {
        // One action means only "All" is there. The separator added next raises the count to 2, so
        // even an empty account list is not read again.
        if (menu->actions().size() != 1)
            return;
        menu->addSeparator();
        for (const ZKAccount &a : users ? ZKUsersAndGroups::users() : ZKUsersAndGroups::groups())
            addTagged(menu, a.name, int(a.id));
    });
    return menu;
}

QString permissionsText(int mode)
{
    static const char rwx[] = "rwx";
    QString text;
    // Bits 8 to 0 run from the owner's r to the others' x, and (8 - bit) % 3 picks the letter:
    // 0644 gives "rw-r--r-- (644)", and 0 gives "--------- (000)".
    for (int bit = 8; bit >= 0; --bit)
        text += (mode & (1 << bit)) ? QLatin1Char(rwx[(8 - bit) % 3]) : QLatin1Char('-');
    return text + QStringLiteral(" (%1)").arg(mode, 3, 8, QLatin1Char('0'));
}
}

QMenu *ZKFindWindowController::labelMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    addTagged(menu, ZKLocalizedString(QStringLiteral("All")), ZKFindFileParam::kAllLabels);
    menu->addSeparator();
    // "None" has tag 0 and finds items without a label, so "All" needs a different tag; the names
    // follow from 1.
    addTagged(menu, ZKLocalizedString(QStringLiteral("None")), 0);
    const QStringList names = QOTags::labelNames();
    for (int i = 0; i < names.size(); ++i)
        addTagged(menu, ZKLocalizedString(names[i]), i + 1);
    return menu;
}

QMenu *ZKFindWindowController::ownerMenu(QWidget *parent) { return accountsMenu(parent, true); }
QMenu *ZKFindWindowController::groupMenu(QWidget *parent) { return accountsMenu(parent, false); }

const QList<int> &ZKFindWindowController::modeBitsArray()
{
    static const QList<int> modes = [] {
        QList<int> m;
        for (int mode = 0777; mode >= 0; --mode)
            m.append(mode);
        return m;
    }();
    return modes;
}

QMenu *ZKFindWindowController::accessMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    addTagged(menu, ZKLocalizedString(QStringLiteral("All")), ZKFindFileParam::kAllAccess);
    menu->addSeparator();
    // These modes occur again in the full list below, so a lookup by tag can meet two actions for
    // one mode.
    for (int mode : {0777, 0755, 0666, 0664, 0644, 0622, 0600, 0444, 0400})
        addTagged(menu, permissionsText(mode), mode);
    menu->addSeparator();
    for (int mode : modeBitsArray())
        addTagged(menu, permissionsText(mode), mode);
    return menu;
}
