/*
 * Shows one folder in list, column or icon style by keeping a browser per style in a page stack,
 * with only the selected one holding a request. Style changes meet in switchToBrowserViewStyle():
 * it swaps the page, hands the request to the new browser's model, settles the focus and posts a
 * notification. Incoming requests enter at setServerRequest(), which may first change style to the
 * one named or stored for the folder. The request has to be captured before the swap, because
 * selectItem() empties the browser being left.
 */
#include "ZKCombiView.h"

#include "BrowserModel.h"
#include "ListView.h"
#include "ListViewController.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"

#include <QApplication>
#include <QHash>
#include <QStackedWidget>

// ---- ZKBrowserTabViewItem ----

namespace {
bool isBrowserStyle(int style)
{
    return style == ZKBrowserViewStyleList || style == ZKBrowserViewStyleIcon || style == ZKBrowserViewStyleColumn;
}

// The pages of a combined view; it answers the style commands for whichever page has the focus.
class ZKCombiStack : public QStackedWidget, public ZKResponder {
public:
    // The handlers keep a plain pointer to the view, which deletes this stack in its destructor.
    // Each lambda copies its style, since the loop variable is gone by the time a command arrives.
    explicit ZKCombiStack(ZKCombiView *view)
    {
        const std::pair<const char *, int> commands[] = {{"showIconsView:", ZKBrowserViewStyleIcon},
                                                         {"showListView:", ZKBrowserViewStyleList},
                                                         {"showColumnsView:", ZKBrowserViewStyleColumn}};
        // A menu item of a style is checked while the view shows that style.
        for (const auto &[action, style] : commands)
            registerAction(
                QString::fromLatin1(action), [view, style = style](QObject *) { view->showViewStyle(style); },
                [view, style = style](QObject *item) {
                    if (auto *a = qobject_cast<QAction *>(item))
                        ZKSetMenuItemState(a, view->browserStyle() == style ? ZKMenuItemStateOn : ZKMenuItemStateOff);
                    return true;
                });
    }
};
} // namespace

void ZKBrowserTabViewItem::registerBrowserFactory(int style, Factory factory)
{
    ZKBrowserStyles::registerFactory(style, std::move(factory));
}

std::unique_ptr<ZKBrowserTabViewItem> ZKBrowserTabViewItem::tabViewItem(int identifier, quint16 browserID)
{
    std::unique_ptr<ZKBrowserTabViewItem> item(new ZKBrowserTabViewItem(identifier, browserID));
    item->setupView();
    return item;
}

ZKBrowserTabViewItem::~ZKBrowserTabViewItem() = default;

void ZKBrowserTabViewItem::setupView()
{
    // The list browser is built directly and needs no registered factory, so a list page exists
    // for the constructor of ZKCombiView to select.
    if (m_identifier == ZKBrowserViewStyleList) {
        m_browser = std::make_unique<ListBrowser>(m_browserID);
        return;
    }
    m_browser = ZKBrowserStyles::makeBrowser(m_identifier, m_browserID);
}

// Null when the style has no browser. Such an item gets no page in the stack, and
// browserForStyle() returns null for it, so switching to that style is refused.
QWidget *ZKBrowserTabViewItem::view() const
{
    return m_browser ? m_browser->containingView() : nullptr;
}

// ---- ZKCombiView ----

ZKCombiView::ZKCombiView(quint16 browserID) : m_browserID(browserID), m_widget(new ZKCombiStack(this))
{
    m_widget->setAutoFillBackground(false);
    // The order of the pages; the first one (the list) is shown by a new view.
    for (int style : {ZKBrowserViewStyleList, ZKBrowserViewStyleColumn, ZKBrowserViewStyleIcon}) {
        auto item = ZKBrowserTabViewItem::tabViewItem(style, browserID);
        if (QWidget *view = item->view())
            m_widget->addWidget(view);
        m_items.push_back(std::move(item));
    }
    m_selected = m_items.front().get();
    m_widget->setCurrentWidget(m_selected->view());
}

ZKCombiView::~ZKCombiView()
{
    // The browsers go first: each takes its own view with it.
    m_selected = nullptr;
    m_items.clear();
    // Deleting the stack also detaches it from its Qt parent, so a window that took it as central
    // widget does not delete it again.
    delete m_widget.data();
}

ZKBrowserTabViewItem *ZKCombiView::itemForStyle(int style) const
{
    for (const auto &item : m_items)
        if (item->identifier() == style)
            return item.get();
    return nullptr;
}

ZKBrowserTabViewItem *ZKCombiView::selectedItem() const { return m_selected; }

int ZKCombiView::browserStyle() const { return m_selected ? m_selected->identifier() : ZKBrowserViewStyleNone; }

Browser *ZKCombiView::activeBrowser() const { return m_selected ? m_selected->browser() : nullptr; }

ListBrowser *ZKCombiView::listBrowser() const
{
    ZKBrowserTabViewItem *item = itemForStyle(ZKBrowserViewStyleList);
    // The cast holds because setupView() puts a ListBrowser in the item of this style.
    return item ? static_cast<ListBrowser *>(item->browser()) : nullptr;
}

Browser *ZKCombiView::browserForStyle(int style) const
{
    ZKBrowserTabViewItem *item = itemForStyle(style);
    return item ? item->browser() : nullptr;
}

void ZKCombiView::selectItem(ZKBrowserTabViewItem *item)
{
    if (!item || item == m_selected)
        return;
    // Only the shown browser lists a folder: the one being left is emptied and stopped.
    if (Browser *leaving = activeBrowser())
        leaving->setServerRequest(ZKFileServerRequest::nullRequest());
    m_selected = item;
    if (m_widget && item->view())
        m_widget->setCurrentWidget(item->view());
}

void ZKCombiView::setToListBrowser() { switchToBrowserViewStyle(ZKBrowserViewStyleList, currentListRequest()); }
void ZKCombiView::setToIconBrowser() { switchToBrowserViewStyle(ZKBrowserViewStyleIcon, currentListRequest()); }
void ZKCombiView::setToColumnBrowser() { switchToBrowserViewStyle(ZKBrowserViewStyleColumn, currentListRequest()); }

void ZKCombiView::setBrowserStyle(int style)
{
    if (style == browserStyle())
        return;
    if (!isBrowserStyle(style) || !browserForStyle(style)) {
        QApplication::beep();
        return;
    }
    switchToBrowserViewStyle(style, currentListRequest());
}

// Unlike setBrowserStyle(), this also stores the style for the shown folder and this browser, and
// setServerRequest() looks it up when the folder is opened again. The choice is stored even if the
// style is already showing.
void ZKCombiView::showViewStyle(int style)
{
    if (!isBrowserStyle(style) || !browserForStyle(style)) {
        QApplication::beep();
        return;
    }
    Browser *browser = activeBrowser();
    const ZKFileServerRequestPtr request = browser ? browser->serverRequest() : nullptr;
    if (request && request->directory())
        ZKDirectoryAttributesStore::sharedInstance().setViewStyle(style, request->directory()->dictionaryKey(), m_browserID);
    setBrowserStyle(style);
}

ZKFileServerRequestPtr ZKCombiView::currentListRequest() const
{
    Browser *browser = activeBrowser();
    const ZKFileServerRequestPtr current = browser ? browser->serverRequest() : nullptr;
    if (!current)
        return ZKFileServerRequest::nullRequest();
    // Works on a copy, so the selection is added without touching the request the browser still
    // holds. The selected items thereby carry over into the next style.
    ZKFileServerRequestPtr request = current->copy();
    request->setSelectionSpec(ZKSelectionSpec::spec(browser->selectedDescs(false)));
    return request;
}

void ZKCombiView::switchToBrowserViewStyle(int style, const ZKFileServerRequestPtr &request)
{
    if (style == browserStyle())
        return;
    ZKBrowserTabViewItem *item = itemForStyle(style);
    if (!item || !item->browser())
        return;   // a style without a browser is never shown
    const ZKFileServerRequestPtr keep = request;   // the leaving browser may hold the only other reference
    // The selection comes first because model() belongs to the selected item's browser; before
    // this call it would still be the one being left.
    selectItem(item);
    // The parameters that came with the request stay with it: the new style loads its own options.
    if (BrowserModel *m = model())
        m->setNewRequestAndViewOptions(keep, nullptr);
    if (QWidget *win = window()) {
        // The browser takes the focus only when no other widget in the window has it, so a text
        // field being typed in keeps the keyboard.
        QWidget *focus = win->focusWidget();
        if (!focus || focus == win)
            if (QWidget *responder = responderView())
                responder->setFocus(Qt::OtherFocusReason);
    }
    notifyOfBrowserStyleChange();
}

void ZKCombiView::notifyOfBrowserStyleChange()
{
    ZKNotificationCenter::defaultCenter().post(ZKBrowserStyleChangedNotificationName, window(),
                                               {{QStringLiteral("browserID"), uint(m_browserID)}});
}

BrowserModel *ZKCombiView::model() const
{
    Browser *b = activeBrowser();
    return b ? b->browserModel() : nullptr;
}

void ZKCombiView::setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params)
{
    const QVariantMap other = params ? params->other : QVariantMap();
    // A request addressed to another browser is not ours.
    const quint16 target = quint16(other.value(QStringLiteral("browserID")).toUInt());
    if (target != 0 && target != m_browserID)
        return;
    const QVariant styleParam = other.value(QStringLiteral("browserStyle"));
    const QString ui = other.value(QStringLiteral("ui")).toString();
    const bool fromUI = ui == QLatin1String("shelf") || ui == QLatin1String("menu") || ui == QLatin1String("backButton");

    // While the columns are shown, a request stays in them unless the person asked for it from the
    // interface or it names a style.
    bool switched = false;
    if (request && request->directory() && (!isColumnBrowser() || fromUI || styleParam.isValid())) {
        // A style named in the parameters wins over the folder's stored one. With the columns
        // shown, a request with neither a style nor one of the three interface sources never gets
        // here and stays in the columns.
        const int style = styleParam.isValid()
            ? styleParam.toInt()
            : ZKDirectoryAttributesStore::sharedInstance().viewStyle(request->directory()->dictionaryKey(), m_browserID);
        if (isBrowserStyle(style) && style != browserStyle() && browserForStyle(style)) {
            switchToBrowserViewStyle(style, request);
            // The switch has already given the request to the new model, so the flag stops it from
            // being loaded twice.
            switched = true;
        }
    }
    if (!switched)
        if (BrowserModel *m = model())
            m->setNewRequestAndViewOptions(request, params);
    // A request from a module pane moves the keyboard focus into the browser.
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
    // A stack not yet placed in a window is its own top level. That counts as no window, so the
    // style switch skips its focus step and the notification carries a null sender.
    return w == m_widget ? nullptr : w;
}

ZKCombiBrowser::ZKCombiBrowser(quint16 browserID) : Browser(browserID)
{
    setBrowserView(std::make_unique<ZKCombiView>(browserID));
}

// The constructor installs a ZKCombiView as the browser view, which is what this cast relies on.
ZKCombiView *ZKCombiBrowser::combiView() const { return static_cast<ZKCombiView *>(browserView()); }
