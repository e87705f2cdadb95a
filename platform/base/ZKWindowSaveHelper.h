#pragma once
// Window frames: saving and restoring a window's frame under an autosave name, and the placement
// helpers of window controllers.
//
// ZKWindowSaveHelper keeps the frame of one window in the user defaults under its autosave name,
// as {"frame": "{{x, y}, {w, h}}", "geometry": the toolkit's saved geometry}, written whenever the
// shown window moves or is resized. setFrameUsingAutosaveName puts the saved frame back, fitted
// onto the screen nearest to it.
//
// Positions: on Wayland the compositor places top-level windows, so only sizes apply there; the
// origin of a restored frame, cascading and placement at a frame apply on X11 (and offscreen).
// Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <memory>

class QWidget;

class ZKWindowSaveHelper : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<ZKWindowSaveHelper> helper(QWidget *window, const QString &autosaveName);
    ~ZKWindowSaveHelper() override;

    QString autosaveName() const { return m_autosaveName; }
    // Applies the saved frame; false when none is saved or it cannot be used (nothing changes then).
    bool setFrameUsingAutosaveName(bool display = false);
    // Writes the window's frame now.
    void saveFrameUsingAutosaveName();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZKWindowSaveHelper(QWidget *window, const QString &autosaveName);
    QPointer<QWidget> m_window;
    QString m_autosaveName;
    bool m_restoring = false;
};

namespace ZKWindowGeometry {
// Whether window positions can be set (not on Wayland).
bool windowPositionsApply();
// The available geometries of the screens, the first screen first.
QList<QRectF> availableScreenRects();
// `rect` moved (and, when larger, shrunk) to lie inside `screenRect`; unchanged when the screen
// rectangle is empty. Works alike with y growing up or down.
QRectF adjustWindowRect(const QRectF &rect, const QRectF &screenRect);
// The available geometry of the screen holding the rectangle's centre, else the nearest screen;
// an empty rectangle without screens.
QRectF screenRectForRect(const QRectF &rect);
// Places `window` below and to the right of the frontmost other shown window of `kinds` (the
// top-left moves by kCascadeOffset), back at the screen's top-left when it would leave the screen;
// with matchSize it also takes that window's size. Does nothing on Wayland or without another window.
constexpr int kCascadeOffset = 22;
void cascade(QWidget *window, const QList<QWidget *> &others, bool matchSize);
} // namespace ZKWindowGeometry
