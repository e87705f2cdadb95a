#pragma once
// The browsers of the view styles beside the list: each style's view registers a factory at start
// (IconBrowser::registerStyle, ZKNSBBrowser::registerStyle) and a tab's combined view
// (ZKCombiView) makes its pages with them, so the views and the tabs do not link each other.
// Main thread only.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class Browser;

// Posted by a tab's combined view when it shows another style. Object: the view's window; user
// info {"browserID": the view's browser identifier}.
inline const QString ZKBrowserStyleChangedNotificationName = QStringLiteral("ZKBrowserStyleChangedNotificationName");

class ZKBrowserStyles {
public:
    using Factory = std::function<std::unique_ptr<Browser>(quint16 browserID)>;
    // The browser of a style other than the list; a null factory removes it. The list style and
    // numbers that name no browser style are ignored.
    static void registerFactory(int style, Factory factory);
    // A new browser of the style with the identifier; null when the style has no factory.
    static std::unique_ptr<Browser> makeBrowser(int style, quint16 browserID);
};
