#pragma once
// The colours of window chrome: split-view dividers, frames around content and the header
// gradient behind a window's toolbar. They come from the application's palette and are read
// afresh on each call, so a light or dark theme shows at the next paint. Each colour has a dimmed
// form for windows that ask for dimmed controls (a window that is not active).
//
// When the application's palette changes the store posts "QOColorStoreUpdated" (object: the
// store) on the default notification centre, so that views which cache or paint these colours
// repaint. Main thread only.

#include "ZKSingleton.h"

#include <QColor>
#include <QLinearGradient>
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

private:
    friend ZKSingleton;
    ZKColorStore();
    struct PaletteWatcher;
    std::unique_ptr<PaletteWatcher> m_watcher;
};
