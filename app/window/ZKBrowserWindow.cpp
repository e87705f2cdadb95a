#include "ZKBrowserWindow.h"

#include "ZKCombiView.h"
#include "ZKCurrentBrowserMgr.h"
#include "ZKRevealer.h"
#include "ZKRevealParameters.h"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>

ZKBrowserEventHub *ZKBrowserWindowDocument::CBM_currentBrowserMgr() const { return hub; }
Browser *ZKBrowserWindowDocument::CBM_currentBrowser() const { return browser; }
Browser *ZKBrowserWindowDocument::CBM_browserWithID(quint16 browserID) const
{
    return browser && browser->browserID() == browserID ? browser : nullptr;
}

ZKBrowserWindow::ZKBrowserWindow(QWidget *parent) : QMainWindow(parent), m_document(std::make_unique<ZKBrowserWindowDocument>())
{
    m_hub = ZKCurrentBrowserMgr::browserMgr(this);
    m_browser = std::make_unique<ZKCombiBrowser>(kFirstBrowserID);
    m_document->hub = m_hub.get();
    m_document->browser = m_browser.get();
    ZKResponderChain::setWindowDocument(this, m_document.get());
    setCentralWidget(m_browser->containingView());

    m_openParent = new QAction(tr("Enclosing Folder"), this);
    m_openParent->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    m_openParent->setShortcutContext(Qt::WindowShortcut);
    connect(m_openParent, &QAction::triggered, this, &ZKBrowserWindow::openParent);
    QMenu *go = menuBar()->addMenu(tr("&Go"));
    go->addAction(m_openParent);
    QToolBar *bar = addToolBar(tr("Navigation"));
    bar->setObjectName(QStringLiteral("navigation"));
    bar->addAction(m_openParent);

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
    ZKCurrentBrowserMgr::removeObserver(this);
    m_browser.reset();
    ZKResponderChain::setWindowDocument(this, nullptr);
}

void ZKBrowserWindow::showFolder(const ZKFileDescPtr &folder)
{
    if (folder)
        m_browser->setServerRequest(ZKFileServerRequest::requestWithDirectory(folder),
                                    ZKRevealParameters::params(false, {{QStringLiteral("browserID"), m_browser->browserID()}}));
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
