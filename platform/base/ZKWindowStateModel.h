#pragma once
// The saved frame and state of a window: its frame in screen coordinates and whatever further
// state the window keeps (for example the toolkit's own saved geometry), as opaque data.
// A value type; archived as {"$class": "ZKWindowStateModel", "frame": "{{x, y}, {w, h}}", "state": data}.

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
    // A frame is set when it is not an empty rectangle.
    bool hasFrame() const { return !m_frame.isEmpty(); }

    ZKKeyedArchiver archive() const;
    static ZKWindowStateModel fromCoder(const ZKKeyedUnarchiver &coder);

    friend bool operator==(const ZKWindowStateModel &a, const ZKWindowStateModel &b)
    {
        return a.m_frame == b.m_frame && a.m_state == b.m_state;
    }

private:
    QRectF m_frame;
    QByteArray m_state;
};
