#include "ZKRevealer.h"

#include "ZKResponder.h"
#include "ZKWindow.h"

#include "ZKLog.h"
#include "ZKUserDefaults.h"

#include <QGuiApplication>

namespace {
std::shared_ptr<ZKRevealer> &slot()
{
    static std::shared_ptr<ZKRevealer> s;
    return s;
}

ZKRevealer *revealerOrLog(const char *method)
{
    ZKRevealer *r = slot().get();
    if (!r)
        ZKLog("ZKRevealer", method, QStringLiteral("no revealer"));
    return r;
}

} // namespace

std::shared_ptr<ZKRevealer> ZKRevealer::sharedInstance() { return slot(); }
void ZKRevealer::setSharedInstance(std::shared_ptr<ZKRevealer> revealer) { slot() = std::move(revealer); }

bool ZKRevealer::openItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                           ZKRevealBehavior behavior)
{
    ZKRevealer *r = revealerOrLog("openItems");
    return r && r->doOpenItems(descs, params, sheetWindow, behavior);
}

void ZKRevealer::revealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window)
{
    if (ZKRevealer *r = revealerOrLog("revealItem"))
        r->doRevealItem(folder, params, window, ZKRevealBehaviorThisBrowser);
}

void ZKRevealer::revealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, ZKRevealBehavior behavior)
{
    if (ZKRevealer *r = revealerOrLog("revealItem"))
        r->doRevealItem(folder, params, nullptr, behavior);
}

void ZKRevealer::revealParentAndSelectItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window,
                                           ZKRevealBehavior behavior)
{
    if (ZKRevealer *r = revealerOrLog("revealParentAndSelectItem"))
        r->doRevealParentAndSelectItem(item, params, window, behavior);
}

void ZKRevealer::showParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                         bool selectionOptional)
{
    if (ZKRevealer *r = revealerOrLog("showParentAndSelectItem"))
        r->doShowParentAndSelectItem(item, browserID, window, selectionOptional);
}

ZKRevealBehavior ZKRevealer::behaviorForEvent(ZKRevealBehavior defaultBehavior)
{
    // The command key of a click is Ctrl here.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return ZKUserDefaults::standardUserDefaults().integerForKey(kCommandClickOpenBehavior) == 1
                   ? ZKRevealBehaviorTabOrNewTab : ZKRevealBehaviorNewWindow;
    return defaultBehavior;
}

ZKRevealBehavior ZKRevealer::behaviorForDesktop(ZKRevealBehavior defaultBehavior)
{
    return ZKUserDefaults::standardUserDefaults().integerForKey(kDesktopOpenFolderBehavior) == 1
               ? ZKRevealBehaviorTabOrNewTab : defaultBehavior;
}

ZKRevealBehavior ZKRevealer::behaviorFromUserDefaults()
{
    switch (ZKUserDefaults::standardUserDefaults().integerForKey(kRevealInOmbrixBehaviorPrefKey)) {
    case 0: return ZKRevealBehaviorAnyWindow;
    case 1: return ZKRevealBehaviorNewWindow;
    case 2: return ZKRevealBehaviorTabOrNewTab;
    default: return ZKRevealBehaviorThisBrowser;
    }
}

QList<QWidget *> ZKRevealer::browserWindows(bool visibleOnly)
{
    QList<QWidget *> out;
    for (ZKWindow *window : visibleOnly ? ZKWindow::visibleWindows() : ZKWindow::orderedWindows())
        if (dynamic_cast<ZKBrowserWindowDocumentKind *>(ZKResponderChain::windowDocument(window)))
            out.append(window);
    return out;
}

QList<ZKBrowserWindowDocumentKind *> ZKRevealer::browserDocuments()
{
    QList<ZKBrowserWindowDocumentKind *> out;
    for (QWidget *window : browserWindows(false))
        out.append(dynamic_cast<ZKBrowserWindowDocumentKind *>(ZKResponderChain::windowDocument(window)));
    return out;
}
