/*
 * Builds a window around one combined browser and connects it to the command and event machinery.
 * The document holds plain pointers to the hub and browser that the window owns, and answers state
 * queries by passing them to the browser when the identifier fits. Commands travel by name: an
 * action sends the name up the responder chain, and the handler registered on the document calls
 * the window's method. Content events from the hub come back through an observer that refreshes
 * the title.
 */
#include "ZKBrowserWindow.h"

#include "ZKCombiView.h"
#include "ZKCurrentBrowserMgr.h"
#include "ZKRevealer.h"
#include "ZKRevealParameters.h"

#include <QAction>
#include "QOTerminalManager.h"
#include <QToolBar>

ZKBrowserEventHub *ZKBrowserWindowDocument::CBM_currentBrowserMgr() const { return hub; }
Browser *ZKBrowserWindowDocument::CBM_currentBrowser() const { return browser; }
// Stricter than browserFor() below: 0 is compared like any other identifier and does not stand for
// the current browser.
Browser *ZKBrowserWindowDocument::CBM_browserWithID(quint16 browserID) const
{
    return browser && browser->browserID() == browserID ? browser : nullptr;
}

namespace {
// The window has one browser: 0 (the current browser) and its own identifier name it.
Browser *browserFor(Browser *browser, quint16 browserID)
{
    // For a browser with identifier 1, both 0 and 1 return it and 2 returns null; callers then
    // answer with an empty value or do nothing.
    return browser && (browserID == 0 || browser->browserID() == browserID) ? browser : nullptr;
}
} // namespace

quint16 ZKBrowserWindowDocument::currentStateNofication_browserID() const
{
    return browser ? browser->browserID() : 0;
}

ZKFileDescList ZKBrowserWindowDocument::currentStateNofication_selection(quint16 browserID) const
{
    Browser *b = browserFor(browser, browserID);
    return b ? b->selectedDescs(false) : ZKFileDescList();
}

ZKFileServerRequestPtr ZKBrowserWindowDocument::currentStateNofication_fileServerRequest(quint16 browserID) const
{
    Browser *b = browserFor(browser, browserID);
    return b ? b->serverRequest() : nullptr;
}

ZKFileServerRequestPtr ZKBrowserWindowDocument::currentStateNofication_rootFileServerRequest(quint16 browserID) const
{
    Browser *b = browserFor(browser, browserID);
    return b ? b->rootServerRequest() : nullptr;
}

QRect ZKBrowserWindowDocument::currentStateNofication_frameForDesc(quint16 browserID, const ZKFileDescPtr &desc) const
{
    Browser *b = browserFor(browser, browserID);
    return b ? b->screenRectForItemWithDesc(desc, nullptr) : QRect();
}

ZKFileDescList ZKBrowserWindowDocument::currentStateNofication_displayedItems(quint16 browserID) const
{
    ZKFileDescList out;
    // Items without a descriptor are left out, so positions in the result need not match those in
    // visibleItems().
    if (Browser *b = browserFor(browser, browserID))
        for (const ZKFileServerItemPtr &item : b->visibleItems())
            if (item && item->desc())
                out.append(item->desc());
    return out;
}

void ZKBrowserWindowDocument::currentStateNofication_setSelection(quint16 browserID, const ZKFileDescList &descs, bool extendSelection)
{
    if (Browser *b = browserFor(browser, browserID))
        b->selectDescs(descs, extendSelection, false);
}

void ZKBrowserWindowDocument::currentStateNofication_setFileServerRequest(quint16 browserID, const ZKFileServerRequestPtr &request)
{
    if (Browser *b = browserFor(browser, browserID))
        b->setServerRequest(request);
}

ZKBrowserWindow::ZKBrowserWindow(QWidget *parent) : QOBrowserWindow(parent), m_document(std::make_unique<ZKBrowserWindowDocument>())
{
    m_hub = ZKCurrentBrowserMgr::browserMgr(this);
    m_browser = std::make_unique<ZKCombiBrowser>(kFirstBrowserID);
    // Both pointers are filled in before the document is registered for the window, so whoever
    // finds it through the responder chain gets a working hub and browser.
    m_document->hub = m_hub.get();
    m_document->browser = m_browser.get();
    ZKResponderChain::setWindowDocument(this, m_document.get());
    setCentralWidget(m_browser->containingView());

    m_document->registerAction(QStringLiteral("openParent:"), [this](QObject *) { openParent(); });
    m_openParent = new QAction(tr("Enclosing Folder"), this);
    connect(m_openParent, &QAction::triggered, this, [this] { sendAction(QStringLiteral("openParent:")); });
    // Shift+F4: a terminal in the folder shown, as a tab of the frontmost terminal window.
    m_document->registerAction(QStringLiteral("terminalAction:"), [this](QObject *) { openTerminal(); });
    auto *terminal = new QAction(tr("New Terminal"), this);
    terminal->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F4));
    terminal->setShortcutContext(Qt::WindowShortcut);
    connect(terminal, &QAction::triggered, this, [this] { sendAction(QStringLiteral("terminalAction:")); });
    // A QAction's shortcut works only once the action belongs to a widget. No menu or toolbar here
    // holds this one, so the window itself takes it.
    addAction(terminal);
    QToolBar *bar = addToolBar(tr("Navigation"));
    // QMainWindow identifies toolbars by object name when it saves and restores its layout.
    bar->setObjectName(QStringLiteral("navigation"));
    bar->addAction(m_openParent);

    // The observer can hear events of other windows too, so those are filtered out by comparing
    // the window in the user info.
    ZKCurrentBrowserMgr::addObserver(this, [this](const ZKNotification &n) {
        if (n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != this)
            return;
        if (n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt() == ZKCurrentBrowserEventContentChanged)
            updateTitle();
    });
    setWindowTitle(QStringLiteral("Ombrix"));
}

ZKBrowserWindow::~ZKBrowserWindow()
{
    // The observer goes first because its handler reads m_browser. The browser is then destroyed
    // while the window's widgets still exist, since the base class deletes the central widget
    // later. The document is unregistered last, before the member that owns it is destroyed.
    ZKCurrentBrowserMgr::removeObserver(this);
    m_browser.reset();
    ZKResponderChain::setWindowDocument(this, nullptr);
}

void ZKBrowserWindow::showFolder(const ZKFileDescPtr &folder)
{
    // The identifier in the parameters satisfies the addressee check in
    // ZKCombiView::setServerRequest(). No style is named, so the folder's stored style applies
    // unless the columns are shown. A null folder leaves the browser as it is.
    if (folder)
        m_browser->setServerRequest(ZKFileServerRequest::requestWithDirectory(folder),
                                    ZKRevealParameters::params(false, {{QStringLiteral("browserID"), m_browser->browserID()}}));
}

void ZKBrowserWindow::openTerminal()
{
    const ZKFileDescPtr dir = m_browser->containingDirectory();
    // The computer level has no folder path to start in, so it is passed as an empty string, just
    // like having no folder at all.
    QOTerminalManager::sharedManager().addTerminalWithDirectory(dir && !dir->isComputer() ? dir->path() : QString());
}

void ZKBrowserWindow::openParent()
{
    m_browser->showParentDirectory();
}

void ZKBrowserWindow::updateTitle()
{
    const ZKFileDescPtr dir = m_browser->containingDirectory();
    setWindowTitle(dir ? dir->displayName() : QStringLiteral("Ombrix"));
}
