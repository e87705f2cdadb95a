#pragma once
// Where running file operations show: made once at launch, it listens to the operation manager.
// - A question waits ("QOOperationManagerResponse"): the popover of the active browser window's
//   progress button when that button is shown and the Progress window is not; else the Progress
//   window. Either way the window manager is asked for the person's attention.
// - Operations were added ("QOOperationManagerItemsChanged"): the radar at the active window's
//   shown button (unless the Progress window is shown); else the Progress window. Without a
//   browser window, the Progress window.
// - The last operation left: the popover closes; a Progress window that opened by itself closes
//   (one the person opened stays).
// Main thread.

#include "ZKSingleton.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;
class ZKFileOperationWindowController;
class ZKObservation;

class ZKFileOperationsManager : public ZKSingleton<ZKFileOperationsManager> {
public:
    ~ZKFileOperationsManager();

    void showWindow();
    void closeWindow();
    bool isWindowVisible() const;
    void markAndShowWindow();
    void setCloseEmptyWindow(bool v) { m_closeEmptyWindow = v; }
    bool closeEmptyWindow() const { return m_closeEmptyWindow; }
    // The application's Progress command: closes a shown window, else opens it to stay.
    void toggleWindow();
    ZKFileOperationWindowController *windowController() const { return m_windowController.get(); }

    // The window of the active browser (replaceable for tests); null when there is none.
    using ActiveWindow = std::function<QWidget *()>;
    void setActiveWindowFinder(ActiveWindow finder) { m_activeWindow = std::move(finder); }
    // How attention is asked for (QApplication::alert by default).
    using Attention = std::function<void(QWidget *)>;
    void setAttentionRequester(Attention a) { m_attention = std::move(a); }

private:
    friend ZKSingleton;
    ZKFileOperationsManager();
    QWidget *activeWindow() const;
    void showResponse();
    void updateWindowContent(quint64 oldCount, quint64 newCount);

    bool m_closeEmptyWindow = false;
    std::unique_ptr<ZKFileOperationWindowController> m_windowController;
    std::unique_ptr<ZKObservation> m_response, m_itemsChanged;
    ActiveWindow m_activeWindow;
    Attention m_attention;
};
