#pragma once
// The shared preview panel as its users see it: one panel for the application, controlled by one
// window at a time. The window that takes control becomes its data source (the items to preview)
// and its delegate (keys, the frames the panel zooms from). The panel itself comes with the
// previewers; tests install a recording stand-in. Main thread only.

#include <QImage>
#include <QList>
#include <QRect>
#include <QUrl>

class QEvent;
class ZKPreviewPanel;

class ZKPreviewPanelDataSource {
public:
    virtual ~ZKPreviewPanelDataSource() = default;
    virtual qsizetype numberOfPreviewItemsInPreviewPanel(ZKPreviewPanel *panel) = 0;
    // The item's URL; an empty URL for an index out of range.
    virtual QUrl previewPanelPreviewItemAtIndex(ZKPreviewPanel *panel, qsizetype index) = 0;
};

class ZKPreviewPanelDelegate {
public:
    virtual ~ZKPreviewPanelDelegate() = default;
    // True when the delegate handled an event the panel received.
    virtual bool previewPanelHandleEvent(ZKPreviewPanel *panel, QEvent *event) = 0;
    // The item's frame on screen, to zoom from; an empty rectangle for none.
    virtual QRect previewPanelSourceFrameOnScreenForPreviewItem(ZKPreviewPanel *panel, const QUrl &item) = 0;
    virtual QImage previewPanelTransitionImageForPreviewItem(ZKPreviewPanel *panel, const QUrl &item, QRect *contentRect) = 0;
};

// What the panel asks of the window that would control it.
class ZKPreviewPanelController {
public:
    virtual ~ZKPreviewPanelController() = default;
    virtual bool acceptsPreviewPanelControl(ZKPreviewPanel *panel) = 0;
    virtual void beginPreviewPanelControl(ZKPreviewPanel *panel) = 0;
    virtual void endPreviewPanelControl(ZKPreviewPanel *panel) = 0;
};

class ZKPreviewPanel {
public:
    virtual ~ZKPreviewPanel() = default;

    // The installed panel, or nullptr; not owned (the installer keeps it and uninstalls it first).
    static ZKPreviewPanel *sharedPreviewPanel();
    static void setSharedPreviewPanel(ZKPreviewPanel *panel);

    void setDataSource(ZKPreviewPanelDataSource *source) { m_dataSource = source; }
    ZKPreviewPanelDataSource *dataSource() const { return m_dataSource; }
    void setDelegate(ZKPreviewPanelDelegate *delegate) { m_delegate = delegate; }
    ZKPreviewPanelDelegate *delegate() const { return m_delegate; }

    // Asks the data source again when the panel shows items.
    virtual void reloadIfNeeded() = 0;
    // Opens the panel (full screen when asked) or closes it when it is open.
    virtual void toggle(bool fullScreen) = 0;
    virtual bool isInFullScreenMode() const = 0;

private:
    ZKPreviewPanelDataSource *m_dataSource = nullptr;
    ZKPreviewPanelDelegate *m_delegate = nullptr;
};
