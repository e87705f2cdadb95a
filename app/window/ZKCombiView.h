#pragma once
// The browser of one tab: a combined view that holds one browser per view style (list, column,
// icon) and shows exactly one of them. For each incoming request it picks the style the folder is
// shown in (the request's "browserStyle" first, then the style remembered for the folder), switches
// styles on the person's command carrying the folder and the selection across, and announces every
// switch with ZKBrowserStyleChangedNotificationName. Only the shown browser holds a real request:
// a browser that is left gets the null request, which empties and stops it.
//
// The list browser (ListBrowser) is built in. The other styles' browsers register a factory with
// ZKBrowserStyles (or ZKBrowserTabViewItem::registerBrowserFactory, the same); a style without a
// browser is never switched to.
//
// ZKCombiBrowser is the facade of a tab, whose view is a ZKCombiView. Main thread only.

#include "Browser.h"
#include "BrowserViewProtocol.h"
#include "ListBrowser.h"
#include "ZKBrowserStyles.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QStackedWidget;


// One style's page of a combined view: the style (its identifier) and that style's browser.
class ZKBrowserTabViewItem {
public:
    using Factory = ZKBrowserStyles::Factory;
    // The browser of a style other than the list; a null factory removes it. Views made afterwards use it.
    static void registerBrowserFactory(int style, Factory factory);

    static std::unique_ptr<ZKBrowserTabViewItem> tabViewItem(int identifier, quint16 browserID);
    ~ZKBrowserTabViewItem();

    int identifier() const { return m_identifier; }
    quint16 browserID() const { return m_browserID; }
    Browser *browser() const { return m_browser.get(); }
    // The browser's containing view; null for a style without a browser.
    QWidget *view() const;

private:
    ZKBrowserTabViewItem(int identifier, quint16 browserID) : m_identifier(identifier), m_browserID(browserID) {}
    void setupView();

    int m_identifier;
    quint16 m_browserID;
    std::unique_ptr<Browser> m_browser;
};

class ZKCombiView : public BrowserViewProtocol {
public:
    explicit ZKCombiView(quint16 browserID);
    ~ZKCombiView() override;

    quint16 browserID() const { return m_browserID; }
    int browserStyle() const;
    bool isListBrowser() const { return browserStyle() == ZKBrowserViewStyleList; }
    bool isIconBrowser() const { return browserStyle() == ZKBrowserViewStyleIcon; }
    bool isColumnBrowser() const { return browserStyle() == ZKBrowserViewStyleColumn; }
    Browser *activeBrowser() const;
    ListBrowser *listBrowser() const;
    // The browser of a style, null when the style has none.
    Browser *browserForStyle(int style) const;

    // The person's switch: the current folder and selection go along.
    void setToListBrowser();
    void setToIconBrowser();
    void setToColumnBrowser();
    // Nothing when the style is shown; a style other than list, icon and column (or one without a
    // browser) only beeps.
    void setBrowserStyle(int style);
    // The person's choice of a style for the shown folder ("showIconsView:", "showListView:",
    // "showColumnsView:", which the combined view answers in the responder chain): the style is
    // remembered for the folder in this browser, then shown. A style without a page only beeps.
    void showViewStyle(int style);
    // A copy of the shown browser's request carrying its selection; the null request when there is none.
    ZKFileServerRequestPtr currentListRequest() const;
    // Shows the style with the request (its parameters are not passed on) and announces the switch.
    void switchToBrowserViewStyle(int style, const ZKFileServerRequestPtr &request);

    // ---- BrowserViewProtocol ----
    BrowserModel *model() const override;
    void setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params) override;
    void stop() override;
    QWidget *containingView() const override;
    QWidget *responderView() const override;
    QWidget *window() const override;

private:
    ZKBrowserTabViewItem *itemForStyle(int style) const;
    ZKBrowserTabViewItem *selectedItem() const;
    void selectItem(ZKBrowserTabViewItem *item);
    void notifyOfBrowserStyleChange();

    quint16 m_browserID;
    QPointer<QStackedWidget> m_widget;
    std::vector<std::unique_ptr<ZKBrowserTabViewItem>> m_items;
    ZKBrowserTabViewItem *m_selected = nullptr;
};

class ZKCombiBrowser : public Browser {
public:
    explicit ZKCombiBrowser(quint16 browserID);
    ZKCombiView *combiView() const;

    bool isListBrowser() const { return combiView()->isListBrowser(); }
    bool isIconBrowser() const { return combiView()->isIconBrowser(); }
    bool isColumnBrowser() const { return combiView()->isColumnBrowser(); }
    void setToListBrowser() { combiView()->setToListBrowser(); }
    void setToIconBrowser() { combiView()->setToIconBrowser(); }
    void setToColumnBrowser() { combiView()->setToColumnBrowser(); }
    int browserStyle() const override { return combiView()->browserStyle(); }
    void setBrowserStyle(int style) { combiView()->setBrowserStyle(style); }
};
