/*
 * Checks the stored forms of points, rectangles, colours and fonts, and that the default view
 * colours come from the application's palette. Unreadable points and rectangles read as zero, so a
 * caller cannot tell them from a real zero, whereas unreadable colours and fonts read as absent.
 */
#include "ZKPropertyListValues.h"
#include "ZKViewColorSetMgr.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

TEST(ZKPropertyListValues, PointsAndRectanglesRoundTripAndBadTextReadsAsZero)
{
    EXPECT_EQ(ZKStringFromPoint(QPointF(10, 20.5)), QStringLiteral("{10, 20.5}"));
    EXPECT_EQ(ZKPointFromString(QStringLiteral("{10, 20.5}")), QPointF(10, 20.5));
    // Spaces around the braces and numbers are allowed, and so are exponents: 4e2 is 400.
    EXPECT_EQ(ZKPointFromString(QStringLiteral(" { -3 ,4e2 } ")), QPointF(-3, 400));
    // Refused are a wrong count of numbers, missing braces, trailing text and values that are not
    // finite; 1e999 overflows a double.
    for (const char *bad : {"", "{1}", "{1, 2, 3}", "1, 2", "{a, b}", "{1, 2}x", "{nan, 1}", "{1e999, 1}"})
        EXPECT_EQ(ZKPointFromString(QString::fromLatin1(bad)), QPointF()) << bad;

    const QRectF r(1.5, -2, 300, 200);
    EXPECT_EQ(ZKStringFromRect(r), QStringLiteral("{{1.5, -2}, {300, 200}}"));
    EXPECT_EQ(ZKRectFromString(ZKStringFromRect(r)), r);
    for (const char *bad : {"", "{1, 2}", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}", "[[1,2],[3,4]]"})
        EXPECT_TRUE(ZKRectFromString(QString::fromLatin1(bad)).isNull()) << bad;
}

TEST(ZKPropertyListValues, ColoursAndFontsRoundTripAndBadValuesReadAsAbsent)
{
    const QColor c = QColor::fromRgbF(1, 0.5f, 0, 0.25f);
    const QVariant stored = ZKPropertyListFromColor(c);
    EXPECT_EQ(ZKPropertyListFromColor(Qt::white).toString(), QStringLiteral("1 1 1 1"));
    ASSERT_TRUE(ZKColorFromPropertyList(stored));
    // QColor holds 16 bits per channel, so the comparison is made at that precision.
    EXPECT_EQ(ZKColorFromPropertyList(stored)->rgba64(), c.rgba64());
    // A colour needs four numbers from 0 to 1: "1 1 1" lacks the alpha, while 2 and -0.1 are out
    // of range.
    for (const QVariant &bad : {QVariant(), QVariant(5), QVariant(QStringLiteral("1 1 1")), QVariant(QStringLiteral("1 1 1 2")),
                                QVariant(QStringLiteral("red")), QVariant(QStringLiteral("1 1 1 -0.1"))})
        EXPECT_FALSE(ZKColorFromPropertyList(bad)) << bad.toString().toStdString();

    QFont f(QStringLiteral("DejaVu Sans"), 13);
    f.setBold(true);
    const auto back = ZKFontFromPropertyList(ZKPropertyListFromFont(f));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->family(), f.family());
    EXPECT_EQ(back->pointSizeF(), 13);
    EXPECT_TRUE(back->bold());
    EXPECT_FALSE(ZKFontFromPropertyList(QVariant(12)));
    EXPECT_FALSE(ZKFontFromPropertyList(QVariant(QString())));
}

TEST(ZKViewColorSetMgr, DefaultSetFollowsThePalette)
{
    // The palette is shared by the whole application, so it is put back before the test ends.
    const QPalette saved = QGuiApplication::palette();
    QPalette p = saved;
    p.setColor(QPalette::Text, Qt::red);
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::AlternateBase, Qt::darkGray);
    QGuiApplication::setPalette(p);
    const ZKViewColorSet set = ZKViewColorSetMgr::sharedInstance().defaultSet();
    EXPECT_EQ(set.textColor, QColor(Qt::red));
    EXPECT_EQ(set.backgroundColor, QColor(Qt::black));
    EXPECT_EQ(set.alternatingRowColor, QColor(Qt::darkGray));
    QGuiApplication::setPalette(saved);
    // Asked again, the manager must follow the restored palette; a set kept from the first call
    // would still be red.
    EXPECT_EQ(ZKViewColorSetMgr::sharedInstance().defaultSet().textColor, saved.color(QPalette::Active, QPalette::Text));
}
