// The icon imager: each rendition fetched once per imager, renditions shared by type across
// items, items with icons of their own kept apart, and the drawing.

#include "ZKIconImager.h"
#include "ZKImageStore.h"
#include "TestDir.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Counts the icons the cache asks for; `null` answers no icon.
struct CountingSource {
    int calls = 0;
    bool null = false;
    QColor color = Qt::red;
    void install()
    {
        ZKIconImageCache::sharedInstance().setSource([this](const ZKFileServerItem &, int size) {
            ++calls;
            if (null)
                return QPixmap();
            QPixmap pm(size, size);
            pm.fill(color);
            return pm;
        });
    }
    ~CountingSource() { ZKIconImageCache::sharedInstance().setSource({}); }
};

ZKFileServerItemPtr itemAt(const QString &path)
{
    return ZKFileServerItem::item(ZKFileDesc::descNoResolve(path));
}

} // namespace

TEST(ZKIconImager, AMissingIconDrawsNothingAndIsAskedForOnce)
{
    CountingSource source;
    source.null = true;
    source.install();
    TestDir d;
    auto imager = ZKIconImager::iconImager(itemAt(d.file("a.txt")), 16);
    EXPECT_TRUE(imager->icon().isNull());
    EXPECT_TRUE(imager->icon().isNull());
    EXPECT_TRUE(imager->selectedIcon().isNull());
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    imager->drawInRect(&p, QRectF(2, 2, 16, 16), true);
    p.end();
    EXPECT_EQ(img.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(source.calls, 1);
    // Another item of the same type at the same size comes from the cache.
    EXPECT_TRUE(ZKIconImager::iconImager(itemAt(d.file("b.txt")), 16)->icon().isNull());
    EXPECT_EQ(source.calls, 1);
}

TEST(ZKIconImager, RenditionsAreMadeOnceAndSharedByType)
{
    CountingSource source;
    source.install();
    ZKIconImageCache &cache = ZKIconImageCache::sharedInstance();
    cache.resetStatistics();
    TestDir d;
    auto a = ZKIconImager::iconImager(itemAt(d.file("a.txt")), 16);
    const QPixmap icon = a->icon();
    ASSERT_FALSE(icon.isNull());
    const QPixmap selected = a->selectedIcon();
    ASSERT_FALSE(selected.isNull());
    EXPECT_EQ(selected.size(), QSize(16, 16));
    // Darker, transparency kept.
    const QColor c = selected.toImage().pixelColor(8, 8);
    EXPECT_LT(c.red(), 255);
    EXPECT_EQ(c.alpha(), 255);

    // The imager keeps what it fetched even when the source changes later; a new imager of
    // another size asks again, one of another type too, one of the same type and size does not.
    source.color = Qt::blue;
    EXPECT_EQ(a->selectedIcon().toImage(), selected.toImage());
    EXPECT_EQ(source.calls, 1);
    ZKIconImager::iconImager(itemAt(d.file("b.txt")), 16)->selectedIcon();
    EXPECT_EQ(source.calls, 1);
    ZKIconImager::iconImager(itemAt(d.file("a.txt")), 32)->icon();
    EXPECT_EQ(source.calls, 2);
    ZKIconImager::iconImager(itemAt(d.file("c.png")), 16)->icon();
    EXPECT_EQ(source.calls, 3);
    ZKIconImager::iconImager(itemAt(d.dir("folder")), 16)->icon();
    EXPECT_EQ(source.calls, 4);
    EXPECT_EQ(cache.misses(), 4);
    EXPECT_GE(cache.hits(), 2);
}

TEST(ZKIconImager, ItemsWithIconsOfTheirOwnAreKeptApart)
{
    TestDir d;
    d.file("t.txt");
    const QString l1 = d.link("l1", "t.txt");
    const QString l2 = d.link("l2", "t.txt");
    const auto key = [](const QString &p) { return ZKImageStore::iconKey(ZKFileDesc::descNoResolve(p)); };
    EXPECT_EQ(key(d.abs("t.txt")), QStringLiteral("type:text/plain"));
    EXPECT_EQ(key(d.file("u.txt")), key(d.abs("t.txt")));
    EXPECT_NE(key(l1), key(l2));
    EXPECT_TRUE(key(l1).startsWith(QLatin1String("item:")));
    EXPECT_TRUE(key(QDir::homePath()).startsWith(QLatin1String("item:")));
    EXPECT_TRUE(ZKImageStore::iconKey(ZKFileDesc::computer()).startsWith(QLatin1String("item:")));
}

TEST(ZKIconImager, DrawsTheRenditionAskedFor)
{
    CountingSource source;
    source.color = QColor(200, 200, 200);
    source.install();
    TestDir d;
    auto imager = ZKIconImager::iconImager(itemAt(d.file("a.txt")), 16);
    auto draw = [&](bool selected) {
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        imager->drawInRect(&p, QRectF(8, 8, 16, 16), selected);
        p.end();
        return img;
    };
    const QImage normal = draw(false), selected = draw(true);
    EXPECT_EQ(normal.pixelColor(4, 4).alpha(), 0);
    EXPECT_EQ(normal.pixelColor(16, 16), QColor(200, 200, 200));
    EXPECT_LT(selected.pixelColor(16, 16).red(), 200);
}

TEST(ZKIconImager, DrawsAHighDensityIconWhole)
{
    // An icon of twice the pixels: its top-left quarter red, the rest blue.
    ZKIconImageCache::sharedInstance().setSource([](const ZKFileServerItem &, int size) {
        QPixmap pm(2 * size, 2 * size);
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::blue);
        QPainter p(&pm);
        p.fillRect(QRectF(0, 0, size / 2.0, size / 2.0), Qt::red);
        return pm;
    });
    TestDir d;
    auto imager = ZKIconImager::iconImager(itemAt(d.file("a.txt")), 16);
    for (bool selected : {false, true}) {
        QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        imager->drawInRect(&p, QRectF(0, 0, 16, 16), selected);
        p.end();
        EXPECT_GT(img.pixelColor(3, 3).red(), 0) << selected;
        EXPECT_EQ(img.pixelColor(3, 3).blue(), 0) << selected;
        EXPECT_EQ(img.pixelColor(12, 12).red(), 0) << selected;   // the whole icon, not its corner scaled up
        EXPECT_GT(img.pixelColor(12, 12).blue(), 0) << selected;
    }
    ZKIconImageCache::sharedInstance().setSource({});
}
