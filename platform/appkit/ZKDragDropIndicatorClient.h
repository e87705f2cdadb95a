#pragma once
// The whole-view drop indicator: a frame in the selection colour around a view while a drag
// would drop into the folder it shows.
//
// The delegate (the view) answers the rectangle to frame, in global (screen) coordinates, and the
// window to draw in. The frame is a transparent overlay widget on top of that window that lets
// every event through; it follows the rectangle each time the indicator is switched on or
// update() is called (after a scroll or a resize).
//
// The delegate is not owned: its owner calls clearDelegate() before the client goes (releasing a
// client whose delegate is still set is a programming error, logged and asserted). Main thread.

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>

class ZKDragDropIndicatorClientDelegate {
public:
    virtual ~ZKDragDropIndicatorClientDelegate() = default;
    virtual QRect dragDropIndicatorRect() const = 0;   // global coordinates
    virtual QWidget *window() const = 0;
};

class ZKDragDropIndicatorClient {
public:
    static constexpr int kFrameWidth = 3;

    static std::unique_ptr<ZKDragDropIndicatorClient> clientWithDelegate(ZKDragDropIndicatorClientDelegate *delegate)
    {
        return std::make_unique<ZKDragDropIndicatorClient>(delegate);
    }
    explicit ZKDragDropIndicatorClient(ZKDragDropIndicatorClientDelegate *delegate);
    ~ZKDragDropIndicatorClient();
    ZKDragDropIndicatorClient(const ZKDragDropIndicatorClient &) = delete;
    ZKDragDropIndicatorClient &operator=(const ZKDragDropIndicatorClient &) = delete;

    void clearDelegate();

    bool drawDragDropIndicator() const { return m_draw; }
    void setDrawDragDropIndicator(bool draw);
    // Places the frame again (the view scrolled or changed size).
    void update();

    // The overlay while it exists (tests, and views that raise it after adding children).
    QWidget *indicatorWidget() const { return m_overlay.data(); }

private:
    ZKDragDropIndicatorClientDelegate *m_delegate;
    bool m_draw = false;
    QPointer<QWidget> m_overlay;
};
