#pragma once
// A browser window: one combined browser on a folder, the window's browser-event hub, and the
// commands to open the selection and to go up to the enclosing folder ("openParent:", taken by
// the window's document; the main menu and the toolbar send it). The window's document offers
// the hub and the browser to the browsers and the revealer, and the browser's live state to the
// browser-state registry. Main thread only.

#include "QOBrowserWindow.h"
#include "ZKBrowserEventHub.h"
#include "ZKBrowserStateMgr.h"
#include "ZKResponder.h"

#include <memory>

#include "ZKFileDesc.h"

class ZKCombiBrowser;
class ZKCurrentBrowserMgr;
class QAction;

class ZKBrowserWindowDocument : public ZKResponder, public ZKCBMWindowDelegate, public ZKBSMWindowDelegate {
public:
    ZKBrowserEventHub *CBM_currentBrowserMgr() const override;
    Browser *CBM_currentBrowser() const override;
    Browser *CBM_browserWithID(quint16 browserID) const override;

    quint16 currentStateNofication_browserID() const override;
    ZKFileDescList currentStateNofication_selection(quint16 browserID) const override;
    ZKFileServerRequestPtr currentStateNofication_fileServerRequest(quint16 browserID) const override;
    ZKFileServerRequestPtr currentStateNofication_rootFileServerRequest(quint16 browserID) const override;
    QRect currentStateNofication_frameForDesc(quint16 browserID, const ZKFileDescPtr &desc) const override;
    ZKFileDescList currentStateNofication_displayedItems(quint16 browserID) const override;
    void currentStateNofication_setSelection(quint16 browserID, const ZKFileDescList &descs, bool extendSelection) override;
    void currentStateNofication_setFileServerRequest(quint16 browserID, const ZKFileServerRequestPtr &request) override;

    ZKCurrentBrowserMgr *hub = nullptr;
    Browser *browser = nullptr;
};

class ZKBrowserWindow : public QOBrowserWindow {
    Q_OBJECT
public:
    static constexpr quint16 kFirstBrowserID = 1;

    explicit ZKBrowserWindow(QWidget *parent = nullptr);
    ~ZKBrowserWindow() override;

    ZKCombiBrowser *browser() const { return m_browser.get(); }
    ZKBrowserWindowDocument *document() const { return m_document.get(); }
    // Lists the folder in the window's browser.
    void showFolder(const ZKFileDescPtr &folder);
    // The enclosing folder of the one shown, the folder we came from selected ("openParent:").
    void openParent();
    // A terminal in the folder shown ("terminalAction:", Shift+F4).
    void openTerminal();
    // The toolbar's button for it (sends "openParent:" up the window's responder chain).
    QAction *openParentAction() const { return m_openParent; }

private:
    void updateTitle();

    std::unique_ptr<ZKBrowserWindowDocument> m_document;
    std::unique_ptr<ZKCurrentBrowserMgr> m_hub;
    std::unique_ptr<ZKCombiBrowser> m_browser;
    QAction *m_openParent = nullptr;
};
