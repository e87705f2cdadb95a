#pragma once
// The colours of window chrome: split-view dividers, frames around content and the header
// gradient behind a window's toolbar. They come from the application's palette and are read
// afresh on each call, so a light or dark theme shows at the next paint. Each colour has a dimmed
// form for windows that ask for dimmed controls (a window that is not active).
//
// When the application's palette changes the store posts "QOColorStoreUpdated" (object: the
// store) on the default notification centre, so that views which cache or paint these colours
// repaint. Main thread only.
//
// Numbered entries (the colour editor's): 3 divider, 4 divider of an inactive window, 11 frame,
// 12 frame of an inactive window, 15 and 16 the header gradient of an active and an inactive
// window, 18 browser background, 19 alternate rows, 20 the selection gradient. Each is a colour or
// a two-colour gradient; while "QOUseSystemColors" is off, a value set for it (kept in the
// defaults under "QOColorStoreColors" as {"3": "#aarrggbb", "15": ["#aarrggbb", "#aarrggbb"]})
// stands in for the palette's, and a stored value that is no colour is passed over.

#include "ZKSingleton.h"

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QVariant>
#include <memory>

inline const QString kQOColorStoreUpdated = QStringLiteral("QOColorStoreUpdated");

class ZKColorStore : public ZKSingleton<ZKColorStore> {
public:
    // The thin divider between the items of a split view.
    QColor dividerColor(bool dimmed) const;
    // The line around framed content (boxes, banners).
    QColor frameColor(bool dimmed) const;
    // Top to bottom over whatever rectangle it fills (object-bounding coordinates): a lighter
    // form of the window colour down to a slightly darker one.
    QLinearGradient windowHeaderGradient() const;

    enum Type { Divider = 3, DividerDimmed = 4, Frame = 11, FrameDimmed = 12, WindowHeader = 15, WindowHeaderDimmed = 16,
                BrowserBackground = 18, BrowserAlternateBackground = 19, BrowserSelection = 20 };
    static inline const QString kColorsKey = QStringLiteral("QOColorStoreColors");
    static inline const QString kUseSystemColorsKey = QStringLiteral("QOUseSystemColors");
    // The numbered entries, in number order.
    static const QList<int> &types();
    static bool isGradientType(int type);
    // The entry's English name; empty for a number that is none.
    static QString nameForType(int type);
    // A QColor, or a QGradientStops of two stops for a gradient entry; invalid for no entry.
    QVariant valueForType(int type) const;
    // A QColor or two-stop QGradientStops as the entry's; an invalid value restores the palette's.
    void setValue(const QVariant &value, int type);

private:
    friend ZKSingleton;
    ZKColorStore();
    struct PaletteWatcher;
    std::unique_ptr<PaletteWatcher> m_watcher;
};
