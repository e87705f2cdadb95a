#pragma once
// The images of the simple toolbar buttons and pop-ups, by item identifier and whether Alt is down
// (Alt shows the alternate image: only the Quick Look button has one, the slide show). Pop-up
// images are "arrowed": the image with a small downward arrow at its right, drawn at scales 1 and 2.
// Each Alt state is cached apart; an identifier without an image is looked up again next time.
// Main thread only.

#include "ZKSingleton.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>

class ZKSimpleToolbarButtonCache : public ZKSingleton<ZKSimpleToolbarButtonCache> {
public:
    // The image for the identifier, or a null icon.
    QIcon buttonImage(const QString &identifier, bool altKeyDown);
    // The image with a pop-up arrow (both scales); null for a null image.
    static QIcon arrowedImage(const QIcon &image);
    // One bitmap of the arrowed image at scale 1 or 2: 30x18 points, the image centred in the left
    // 21 points, the arrow (7x4) in the right 9; null for a null image.
    static QImage arrowedBitmapRep(const QIcon &image, int multiplier);
    // The arrow itself: a filled downward triangle w x h pixels.
    static QImage popupArrowImage(int width, int height);
    // Whether Alt is down now.
    static bool altKeyDownNow();
    void clear();

private:
    friend ZKSingleton;
    ZKSimpleToolbarButtonCache() = default;
    QHash<QString, QIcon> m_images, m_alternateImages;
};
