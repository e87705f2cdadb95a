#pragma once
// A browser window: one combined browser on a folder, the window's browser-event hub, and the
// commands to open the selection and to go up to the enclosing folder. The window's document
// offers the hub and the browser to the browsers and the revealer. Main thread only.

#include "ZKBrowserEventHub.h"
#include "ZKResponder.h"

#include <QMainWindow>
#include <memory>

#include "ZKFileDesc.h"

class ZKCombiBrowser;
class ZKCurrentBrowserMgr;
class QAction;

class ZKBrowserWindowDocument : public ZKResponder, public ZKCBMWindowDelegate {
public:
    ZKBrowserEventHub *CBM_currentBrowserMgr() const override;
    Browser *CBM_currentBrowser() const override;
    Browser *CBM_browserWithID(quint16 browserID) const override;

    ZKCurrentBrowserMgr *hub = nullptr;
    Browser *browser = nullptr;
};

class ZKBrowserWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr quint16 kFirstBrowserID = 1;

    explicit ZKBrowserWindow(QWidget *parent = nullptr);
    ~ZKBrowserWindow() override;

    ZKCombiBrowser *browser() const { return m_browser.get(); }
    ZKBrowserWindowDocument *document() const { return m_document.get(); }
    // Lists the folder in the window's browser.
    void showFolder(const ZKFileDescPtr &folder);
    // The enclosing folder of the one shown, the folder we came from selected.
    void openParent();
    QAction *openParentAction() const { return m_openParent; }

private:
    void updateTitle();

    std::unique_ptr<ZKBrowserWindowDocument> m_document;
    std::unique_ptr<ZKCurrentBrowserMgr> m_hub;
    std::unique_ptr<ZKCombiBrowser> m_browser;
    QAction *m_openParent = nullptr;
};
