// The Text Editor and Preview sub-panes: fonts chosen are stored plain, stored values that are no
// fonts or no known encodings show the factory ones, and each pop-up writes only its own key.

#include "ZKTextEditorPrefsView.h"
#include "PerTestReset.h"
#include "QOStringEncoding.h"
#include "ZKEncodingPopUpButton.h"
#include "ZKFontButton.h"
#include "ZKPreviewPrefsView.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {
// Used twice: for the reset between tests and for the check that a pop-up leaves the other keys
// alone. A key added to these panes has to be added here, or neither will cover it.
const QStringList kTextPaneKeys = {QStringLiteral("textEditor_font"), QStringLiteral("preview_font"), QStringLiteral("kEncodingPrefForReadingKey"),
                           QStringLiteral("kEncodingPrefForWritingKey"), QStringLiteral("kPreviewEncoding")};
const PerTestReset textPanesState([] {
    for (const QString &key : kTextPaneKeys)
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(key);
    ZKFontButton::setChooser({});
});

QFont factoryFont()
{
    QFont font(QStringLiteral("Monospace"), 13);
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Gives every key a registered default, so that a removed or unusable value has something to fall
// back to. Encoding 0 is the Automatic entry.
void registerFactory()
{
    ZKUserDefaults::standardUserDefaults().registerDefaults(
        {{QStringLiteral("textEditor_font"), ZKPropertyListFromFont(factoryFont())},
         {QStringLiteral("preview_font"), ZKPropertyListFromFont(factoryFont())},
         {QStringLiteral("kEncodingPrefForReadingKey"), qint32(0)}, {QStringLiteral("kEncodingPrefForWritingKey"), qint32(0)},
         {QStringLiteral("kPreviewEncoding"), qint32(0)}});
}
} // namespace

// Both panes drop the style and keep family and size: Serif 17 bold italic is stored as Serif 17.
TEST(ZKTextEditorPrefsView, ABoldItalicFontIsStoredPlain)
{
    registerFactory();
    QFont chosen(QStringLiteral("Serif"), 17);
    chosen.setBold(true);
    chosen.setItalic(true);
    chosen.setStyleName(QStringLiteral("Bold Italic"));   // as the font dialog gives it
    ZKFontButton::setChooser([&](QWidget *, const QFont &) { return std::optional<QFont>(chosen); });
    ZKTextEditorPrefsView editor;
    ZKPreviewPrefsView preview;
    for (const auto &[button, key] : {std::pair{editor.fontButton(), "textEditor_font"}, std::pair{preview.fontButton(), "preview_font"}}) {
        SCOPED_TRACE(key);
        button->click();
        const std::optional<QFont> stored = ZKFontFromPropertyList(ZKUserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(key)));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->family(), QStringLiteral("Serif"));
        EXPECT_DOUBLE_EQ(stored->pointSizeF(), 17);
        EXPECT_FALSE(stored->bold());
        EXPECT_FALSE(stored->italic());
        // Clearing the two flags is not enough: a style name left in the font can make Qt pick the
        // bold italic face again.
        EXPECT_EQ(stored->styleName(), QString());
        EXPECT_EQ(button->displayedFont().family(), QStringLiteral("Serif"));
    }
    // A cancelled choice stores nothing.
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("textEditor_font"));
    // An empty optional is a cancelled dialog. The key was removed just before, so anything stored
    // now can only come from this click.
    ZKFontButton::setChooser([](QWidget *, const QFont &) { return std::optional<QFont>(); });
    editor.fontButton()->click();
    EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().hasStoredValue(QStringLiteral("textEditor_font")));
}

// A value of the wrong kind is passed over for display but left in the defaults as it is.
// Encodings must be whole numbers that are known: 999 and -4 are not, the text "4" is not read as
// a number, and 4.5 is not cut down to 4.
TEST(ZKTextEditorPrefsView, StoredValuesThatAreNoFontsOrEncodingsShowTheFactoryOnes)
{
    registerFactory();
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const struct {
        const char *name;
        QVariant font;
        QVariant encoding;
        // True if the stored font and encoding are expected to show, false if the factory ones
        // are.
        bool storedShown;
    } cases[] = {
        {"a font and a known encoding", ZKPropertyListFromFont(QFont(QStringLiteral("Serif"), 9)), qint64(QOUTF8StringEncoding), true},
        {"text that is no font description, an unknown encoding", QStringLiteral("Serif,12,-1,5"), qint64(999), false},
        {"a number, a negative encoding", 12, qint64(-4), false},
        {"a list, text as encoding", QVariantList{1, 2}, QStringLiteral("4"), false},
        {"data, a fraction", QByteArray("\x01\x02"), 4.5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setObject(QStringLiteral("textEditor_font"), c.font);
        defaults.setObject(QStringLiteral("kEncodingPrefForReadingKey"), c.encoding);
        // A new view for each case, because the test is about what a view shows when it opens on
        // the value.
        ZKTextEditorPrefsView view;
        const QFont shown = view.fontButton()->displayedFont();
        EXPECT_EQ(shown.family(), c.storedShown ? QStringLiteral("Serif") : factoryFont().family());
        EXPECT_EQ(view.openUsingEncodingPopUp()->encoding(), c.storedShown ? QOUTF8StringEncoding : 0u);
        // Opening writes nothing.
        EXPECT_EQ(defaults.objectForKey(QStringLiteral("textEditor_font")), c.font);
        // Compared with the raw value of the case, so quietly replacing a bad value by 0 would
        // fail too.
        EXPECT_EQ(defaults.objectForKey(QStringLiteral("kEncodingPrefForReadingKey")), c.encoding);
    }
}

// Works through the three pop-ups of both panes with the same steps, clearing all keys before each
// so that one round's write cannot hide in the next.
TEST(ZKTextEditorPrefsView, EachEncodingPopUpWritesOnlyItsKey)
{
    registerFactory();
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKTextEditorPrefsView editor;
    ZKPreviewPrefsView preview;
    const struct {
        ZKEncodingPopUpButton *popUp;
        const char *key;
    } popUps[] = {{editor.openUsingEncodingPopUp(), "kEncodingPrefForReadingKey"},
                  {editor.saveUsingEncodingPopUp(), "kEncodingPrefForWritingKey"},
                  {preview.textEncodingPopUp(), "kPreviewEncoding"}};
    for (const auto &p : popUps) {
        SCOPED_TRACE(p.key);
        for (const QString &key : kTextPaneKeys)
            defaults.removeObjectForKey(key);
        EXPECT_EQ(p.popUp->itemData(0).toUInt(), 0u);   // Automatic leads
        const int row = p.popUp->findData(QOShiftJISStringEncoding);
        // findData() gives -1 for a missing encoding, and row 0 is Automatic; either would make
        // the rest of the round meaningless.
        ASSERT_GT(row, 0);
        p.popUp->setCurrentIndex(row);
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so the test emits it itself.
        Q_EMIT p.popUp->activated(row);
        // Exactly one key may have a stored value: the pop-up's own.
        for (const QString &key : kTextPaneKeys)
            EXPECT_EQ(defaults.hasStoredValue(key), key == QLatin1String(p.key)) << key.toStdString();
        EXPECT_EQ(defaults.integerForKey(QString::fromLatin1(p.key)), qint64(QOShiftJISStringEncoding));
        // A change made elsewhere shows.
        defaults.setInteger(QString::fromLatin1(p.key), QOUTF8StringEncoding);
        // The pop-up follows its key while it is open, without a new view being made.
        EXPECT_EQ(p.popUp->encoding(), QOUTF8StringEncoding);
    }
}
