/*
 * Exercises small helpers for fonts, text size, UUIDs, unique numbers and the bad initializer
 * exception, each through its return value or the exception it raises. Exact values are checked
 * where the helper defines them, and only relations where installed fonts decide the measurements.
 */
#include "QOFoundation.h"
#include "ZKException.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

TEST(QOFoundation, FontVariantsAndPrivateSystemNames)
{
    QFont f = QOFont::fontWithName(QStringLiteral(".SFNSText-Bold"), 13);
    EXPECT_TRUE(f.bold());
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 13);
    f = QOFont::fontWithName(QStringLiteral(".AppleSystemUIFont"), 11);
    EXPECT_FALSE(f.bold());
    EXPECT_EQ(f.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());

    QFont italic(QStringLiteral("Sans"), 12);
    italic.setItalic(true);
    // boldFont sets the weight and also drops the italic style, so bold text that should stay
    // italic has to come from boldItalicFont.
    const QFont bold = QOFont::boldFont(italic);
    EXPECT_TRUE(bold.bold());
    EXPECT_FALSE(bold.italic());
    EXPECT_TRUE(QOFont::boldItalicFont(italic).italic());
    EXPECT_FALSE(QOFont::normalFont(QOFont::boldItalicFont(italic)).bold());
    EXPECT_EQ(QOFont::fullDisplayName(italic), italic.family() + QStringLiteral(" - 12.0"));
    EXPECT_GT(QOFont::lineHeight(italic), 0);
}

TEST(QOFoundation, TextHeightGrowsWithLines)
{
    const QFont f(QStringLiteral("Sans"), 12);
    const QSizeF one = QOSizeWithWidth(QStringLiteral("word"), 400, f);
    const QSizeF many = QOSizeWithWidth(QStringLiteral("word ").repeated(60), 100, f);
    // The width returned is the one passed in, not that of the text; only the height is measured.
    EXPECT_DOUBLE_EQ(one.width(), 400);
    EXPECT_GT(one.height(), 0);
    EXPECT_GT(many.height(), one.height() * 3);
}

TEST(QOFoundation, UUIDsAndUniqueNumbers)
{
    EXPECT_EQ(QOUUID::UUIDWithIndex(0), QOUUID::zeroUUID());
    // The index is stored with its lowest byte first: 0x0102 gives 02 01 at the start, and the
    // remaining bytes are zero.
    EXPECT_EQ(QOUUID::UUIDWithIndex(1).toRfc4122(), QByteArray("\x01", 1) + QByteArray(15, '\0'));
    EXPECT_EQ(QOUUID::UUIDWithIndex(0x0102).toRfc4122().left(2), QByteArray("\x02\x01", 2));
    const quint64 a = QOUniqueNumber();
    // Holds only while nothing else in the process has taken a number, so an earlier call from
    // another test would break it.
    EXPECT_EQ(a, 1u);   // the first answer of the process
    EXPECT_EQ(QOUniqueNumber(), a + 1);
}

TEST(QOFoundation, BadInitializerException)
{
    // The exception is caught by hand because its name and reason are compared too; FAIL() is
    // reached only if nothing was thrown.
    try {
        QORaiseBadInitializerForClass(QStringLiteral("W"));
        FAIL();
    } catch (const ZKException &e) {
        EXPECT_EQ(e.name(), QStringLiteral("QOBadInitializerException"));
        EXPECT_EQ(e.reason(), QStringLiteral("Instances of class \"W\" can only be initialized with class designated initializer."));
    }
}
