#pragma once
// The window class of every window that shows browsers or file items (browser windows, desktop
// windows, the find window). On top of ZKWindow it adds:
// - zoom keys: Ctrl+= and Ctrl+_ (and the standard zoom shortcuts Ctrl++ and Ctrl+-) send
//   "zoomIn:" / "zoomOut:" up the responder chain while the window is key; the key still goes on
//   to the focused widget;
// - a key-window test that counts child windows (a dialog of the window being active keeps the
//   window key), guarded against a child that asks back;
// - toolbar reports: a user toggle of a toolbar tells the delegate window_toolbarWasHidden, every
//   toolbar shown or hidden posts "kZKToolBarStateChanged" (object: the window);
// - whether the hub and the registry may use the window, decided at the first question;
// - the preview panel's data source and delegate, with the image slide show ("slideShowAction:");
// - the painted window theme: with "QOUseSystemColors" NO and "useCustomWindowGradient" YES the
//   toolbars are painted with the colour store's window-header gradient.
// The window's delegate is its document in the responder chain (ZKResponderChain::windowDocument).
// Main thread only.

#include "ZKBrowserEventHub.h"
#include "ZKColorStore.h"
#include "ZKPreviewPanel.h"
#include "ZKResponder.h"
#include "ZKWindow.h"

#include "ZKFileDesc.h"

#include <QGradient>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QToolBar;
class ZKMetalWindowTheme;
struct ZKNotification;

inline const QString kZKToolBarStateChanged = QStringLiteral("kZKToolBarStateChanged");

// What a window's delegate may adopt to hear of the user toggling the toolbar.
class ZKUserWindowDelegate {
public:
    virtual ~ZKUserWindowDelegate() = default;
    virtual void window_toolbarWasHidden(QWidget *window, bool hidden) = 0;
};

class ZKUserWindow : public ZKWindow,
                     public ZKResponder,
                     public ZKPreviewPanelController,
                     public ZKPreviewPanelDataSource,
                     public ZKPreviewPanelDelegate {
    Q_OBJECT
public:
    // The slide show's limits: a quick first pass, then a deep second one.
    static constexpr int kFirstPassMaxPerFolder = 100;
    static constexpr int kFirstPassMaxLevel = 1;
    static constexpr int kSecondPassMaxPerFolder = 10000;
    static constexpr int kSecondPassMaxLevel = 12;
    static constexpr int kSecondPassNetworkMaxPerFolder = 500;
    static constexpr int kSecondPassNetworkMaxLevel = 3;

    explicit ZKUserWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~ZKUserWindow() override;

    bool isKeyWindow() const override;

    // Whether the window's delegate serves the current-browser hub / the browser-state registry;
    // asked of the delegate once, the answer kept for the window's life.
    bool isCurrentBrowserMgrCompatible();
    bool isBrowserStateMgrCompatible();

    // Toggles the window's first toolbar as the user's command does (the delegate is told).
    void toggleToolbarShown();

    // The items the preview panel should show: the current browser's selection, else its folder,
    // aliases resolved; empty when nothing remains.
    ZKFileDescList selectionDescs() const;
    // Starts a slide show of the selection's images and media ("slideShowAction:").
    void slideShowAction();
    // Shows these items in the panel (an empty list ends the slide show).
    void refreshQuicklook(const ZKFileDescList &items);
    const ZKFileDescList &slideShowDescs() const { return m_slideShowDescs; }
    bool hasSlideShow() const { return m_hasSlideShow; }
    bool isQuickLookDelegate() const { return m_isQuickLookDelegate; }

    // The painted theme.
    bool isThemeInstalled() const { return m_windowTheme != nullptr; }
    void syncWithPreference();
    // Where the theme's gradient comes from (the colour store's window-header gradient). Until
    // one is set, a gradient made from the palette's window colour.
    static void setWindowHeaderGradientProvider(std::function<QGradient()> provider);
    static QGradient windowHeaderGradient();

    // ZKPreviewPanelController
    bool acceptsPreviewPanelControl(ZKPreviewPanel *panel) override;
    void beginPreviewPanelControl(ZKPreviewPanel *panel) override;
    void endPreviewPanelControl(ZKPreviewPanel *panel) override;
    // ZKPreviewPanelDataSource
    qsizetype numberOfPreviewItemsInPreviewPanel(ZKPreviewPanel *panel) override;
    QUrl previewPanelPreviewItemAtIndex(ZKPreviewPanel *panel, qsizetype index) override;
    // ZKPreviewPanelDelegate
    bool previewPanelHandleEvent(ZKPreviewPanel *panel, QEvent *event) override;
    QRect previewPanelSourceFrameOnScreenForPreviewItem(ZKPreviewPanel *panel, const QUrl &item) override;
    QImage previewPanelTransitionImageForPreviewItem(ZKPreviewPanel *panel, const QUrl &item, QRect *contentRect) override;

    // Sends an action up the responder chain from the window's focused widget.
    bool sendAction(const QString &action);

protected:
    bool handleKeyEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct SlideShowPass;
    void watchToolbar(QToolBar *toolbar);
    void removeTheme();
    // Runs `work` on a worker thread, then `done` on the main thread while the window lives and
    // the pass has not been stopped.
    void runPass(const std::shared_ptr<SlideShowPass> &pass, void (*work)(SlideShowPass &),
                 void (ZKUserWindow::*done)(const std::shared_ptr<SlideShowPass> &));
    static void firstPass(SlideShowPass &pass);
    static void secondPass(SlideShowPass &pass);
    void firstPassDone(const std::shared_ptr<SlideShowPass> &pass);
    void secondPassDone(const std::shared_ptr<SlideShowPass> &pass);

    mutable bool m_insideIsKeyWindow = false;
    bool m_isQuickLookDelegate = false;
    qint64 m_validCBMTarget = 0;
    qint64 m_validBSMTarget = 0;
    bool m_hasSlideShow = false;
    ZKFileDescList m_slideShowDescs;
    ZKFileDescList m_cachedQuicklookSelection;
    std::unique_ptr<ZKMetalWindowTheme> m_windowTheme;
    // Raised when the window stops controlling the panel: running passes stop and drop their result.
    std::shared_ptr<std::atomic<bool>> m_slideShowStop;
    QList<QPointer<QToolBar>> m_watchedToolbars;
};
