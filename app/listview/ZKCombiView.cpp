/*
 * Builds the nested browsers of a tab: a ZKCombiBrowser gets a ZKCombiView, which holds a
 * ListBrowser, whose view is a ListViewController, all with the same browserID. Requests go to the
 * active browser's model, while stop and the responder view are asked of that browser itself. The
 * stacked widget carries the inner browser's view.
 */
#include "ZKCombiView.h"

#include "ListViewController.h"
#include "ListView.h"
#include "ZKRevealParameters.h"

#include <QStackedWidget>

ListBrowser::ListBrowser(quint16 browserID) : Browser(browserID)
{
    setBrowserView(std::make_unique<ListViewController>(browserID));
}

ListViewController *ListBrowser::listViewController() const
{
    // The unchecked cast relies on the constructor's view still being the one installed.
    return static_cast<ListViewController *>(browserView());
}

ZKCombiView::ZKCombiView(quint16 browserID) : m_browserID(browserID), m_widget(new QStackedWidget)
{
    m_widget->setAutoFillBackground(false);
    m_list = std::make_unique<ListBrowser>(browserID);
    m_widget->addWidget(m_list->containingView());
    m_widget->setCurrentIndex(0);
}

ZKCombiView::~ZKCombiView()
{
    // The browsers go first: each takes its own view with it.
    m_list.reset();
    // The QPointer is null if a parent widget has already deleted the stack, and deleting null
    // does nothing.
    delete m_widget.data();
}

Browser *ZKCombiView::activeBrowser() const { return m_list.get(); }

BrowserModel *ZKCombiView::model() const
{
    Browser *b = activeBrowser();
    return b ? b->browserModel() : nullptr;
}

void ZKCombiView::setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params)
{
    // A request addressed to another browser is not ours.
    const quint16 target = params ? quint16(params->other.value(QStringLiteral("browserID")).toUInt()) : 0;
    // In browser 2, a target of 0 (none named) or 2 is listed here, and 3 is dropped.
    if (target != 0 && target != m_browserID)
        return;
    // Only the list style exists so far: every request, whatever style it asks for, is listed here.
    if (BrowserModel *m = model())
        m->setNewRequestAndViewOptions(request, params);
    const QString ui = params ? params->other.value(QStringLiteral("ui")).toString() : QString();
    if (ui == QLatin1String("shelf"))
        if (QWidget *v = responderView())
            v->setFocus(Qt::OtherFocusReason);
}

void ZKCombiView::stop()
{
    if (Browser *b = activeBrowser())
        b->stop();
}

QWidget *ZKCombiView::containingView() const { return m_widget; }

QWidget *ZKCombiView::responderView() const
{
    Browser *b = activeBrowser();
    return b ? b->responderView() : nullptr;
}

QWidget *ZKCombiView::window() const
{
    if (!m_widget)
        return nullptr;
    QWidget *w = m_widget->window();
    // A Qt widget without a parent is its own window(), so a stack not yet placed in a window
    // reports none.
    return w == m_widget ? nullptr : w;
}

ZKCombiBrowser::ZKCombiBrowser(quint16 browserID) : Browser(browserID)
{
    setBrowserView(std::make_unique<ZKCombiView>(browserID));
}

ZKCombiView *ZKCombiBrowser::combiView() const { return static_cast<ZKCombiView *>(browserView()); }
