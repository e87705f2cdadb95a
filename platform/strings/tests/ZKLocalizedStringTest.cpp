/*
 * Checks the lookup with and without a translator, then the format filling through a table of
 * cases. The lookup tests depend on the application's list of translators, so the one that
 * installs a translator also takes it out again.
 */
#include "ZKLocalizedString.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

TEST(ZKLocalizedString, AnswersTheEnglishTextWithoutTranslations)
{
    EXPECT_EQ(ZKLocalizedString(QStringLiteral("New Folder"), QStringLiteral("menuBar")), QStringLiteral("New Folder"));
    EXPECT_EQ(ZKLocalizedString(QString()), QString());
}

namespace {
class OneEntryTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (QByteArray(context) == "menuBar" && QByteArray(source) == "New Folder")
            return QStringLiteral("Neuer Ordner");
        // A null text tells Qt that there is no translation here, so the lookup goes on and ends
        // with the source text.
        return {};
    }
    // A QTranslator without loaded data reports itself as empty; this one keeps its entry in code,
    // so it has to say otherwise.
    bool isEmpty() const override { return false; }
};
} // namespace

TEST(ZKLocalizedString, LooksUpByTable)
{
    OneEntryTranslator t;
    QCoreApplication::installTranslator(&t);
    EXPECT_EQ(ZKLocalizedString(QStringLiteral("New Folder"), QStringLiteral("menuBar")), QStringLiteral("Neuer Ordner"));
    // The same wording in another table must stay English, which shows that the table name really
    // reaches the translator as its context.
    EXPECT_EQ(ZKLocalizedString(QStringLiteral("New Folder"), QStringLiteral("default")), QStringLiteral("New Folder"));
    QCoreApplication::removeTranslator(&t);
}

TEST(ZKStringWithFormat, FillsPlaceholders)
{
    struct Case { const char *format; QVariantList args; const char *expected; };
    // The edge cases fix what happens on bad input: missing arguments leave gaps, an unconvertible
    // text counts as 0, and a lone percent sign or an unknown conversion stays as written.
    const Case cases[] = {
        {"Instances of class \"%@\" can only be initialized with class designated initializer.", {QStringLiteral("W")},
         "Instances of class \"W\" can only be initialized with class designated initializer."},
        {"%@ - %.1lf", {QStringLiteral("Helvetica"), 12.0}, "Helvetica - 12.0"},
        {"%ld of %lu items", {3, 10u}, "3 of 10 items"},
        {"%lld bytes", {Q_INT64_C(5000000000)}, "5000000000 bytes"},
        {"100%% done", {}, "100% done"},
        {"%2$@ then %1$@", {QStringLiteral("a"), QStringLiteral("b")}, "b then a"},
        {"missing: [%@] [%ld]", {}, "missing: [] []"},
        {"bad type: %ld", {QStringLiteral("x")}, "bad type: 0"},
        {"trailing %", {}, "trailing %"},
        {"%s and %d", {QStringLiteral("text"), -4}, "text and -4"},
        {"unknown %y stays", {}, "unknown %y stays"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZKStringWithFormatList(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
    // The variadic form packs its arguments into a QVariantList first, so this covers the template
    // as well as the list version.
    EXPECT_EQ(ZKStringWithFormat(QStringLiteral("%@ (%ld)"), QStringLiteral("n"), 2), QStringLiteral("n (2)"));
}
