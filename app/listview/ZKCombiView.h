#pragma once
// The browser of one tab: a combined view that holds one browser per view style and shows exactly
// one of them, picking the style for each incoming request. The list style is the one there is so
// far; requests for another style stay in the list.
//
// ListBrowser is the browser facade of the list style; ZKCombiBrowser the facade of a tab, whose
// view is a ZKCombiView. Main thread only.

#include "Browser.h"
#include "BrowserViewProtocol.h"

#include <QPointer>
#include <memory>

class ListViewController;
class QStackedWidget;

inline const QString ZKBrowserStyleChangedNotificationName = QStringLiteral("ZKBrowserStyleChangedNotificationName");

class ListBrowser : public Browser {
public:
    explicit ListBrowser(quint16 browserID);
    ListViewController *listViewController() const;
};

class ZKCombiView : public BrowserViewProtocol {
public:
    explicit ZKCombiView(quint16 browserID);
    ~ZKCombiView() override;

    quint16 browserID() const { return m_browserID; }
    int browserStyle() const { return m_style; }
    bool isListBrowser() const { return m_style == ZKBrowserViewStyleList; }
    Browser *activeBrowser() const;
    ListBrowser *listBrowser() const { return m_list.get(); }

    // ---- BrowserViewProtocol ----
    BrowserModel *model() const override;
    void setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params) override;
    void stop() override;
    QWidget *containingView() const override;
    QWidget *responderView() const override;
    QWidget *window() const override;

private:
    quint16 m_browserID;
    int m_style = ZKBrowserViewStyleList;
    QPointer<QStackedWidget> m_widget;
    std::unique_ptr<ListBrowser> m_list;
};

class ZKCombiBrowser : public Browser {
public:
    explicit ZKCombiBrowser(quint16 browserID);
    ZKCombiView *combiView() const;
};
