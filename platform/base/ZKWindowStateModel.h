#pragma once
// The saved frame and state of a window: its frame in screen coordinates and whatever further
// state the window keeps (for example the toolkit's own saved geometry), as opaque data.
// The window's two flags: floating (kept above other windows, Qt::WindowStaysOnTopHint) and hiding
// while the application is inactive. A value type; archived as {"$class": "ZKWindowStateModel",
// "frame": "{{x, y}, {w, h}}", "state": data, "floating": bool, "hidesOnDeactivate": bool} (the
// flags only when set).

#include "ZKKeyedArchive.h"

#include <QByteArray>
#include <QRectF>

class ZKWindowStateModel {
public:
    static QString staticClassName() { return QStringLiteral("ZKWindowStateModel"); }

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF &frame) { m_frame = frame; }
    QByteArray state() const { return m_state; }
    void setState(const QByteArray &state) { m_state = state; }
    bool isFloating() const { return m_floating; }
    void setFloating(bool floating) { m_floating = floating; }
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    void setHidesOnDeactivate(bool hides) { m_hidesOnDeactivate = hides; }
    // A frame is set when it is not an empty rectangle.
    bool hasFrame() const { return !m_frame.isEmpty(); }

    ZKKeyedArchiver archive() const;
    static ZKWindowStateModel fromCoder(const ZKKeyedUnarchiver &coder);

    friend bool operator==(const ZKWindowStateModel &a, const ZKWindowStateModel &b)
    {
        return a.m_frame == b.m_frame && a.m_state == b.m_state && a.m_floating == b.m_floating
            && a.m_hidesOnDeactivate == b.m_hidesOnDeactivate;
    }

private:
    QRectF m_frame;
    QByteArray m_state;
    bool m_floating = false;
    bool m_hidesOnDeactivate = false;
};
