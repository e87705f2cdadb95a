// The preview settings: the record's keys and defaults, the settings pane's option groups per
// preview kind, its encoding menu and the font from the shared font panel.

#include "PreviewFixture.h"

#include "QOFoundation.h"
#include "QOPreviewEncodings.h"
#include "QOPreviewSettingsViewController.h"
#include "ZKFontPanelRouter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDialog>
#include <QMenu>
#include <QPushButton>

namespace {
using Pane = QOPreviewSettingsViewController;

// Looks at one level of the menu, not into submenus. Separators and submenu entries are passed
// over because an action with no data converts to 0, the same value the detection entry carries,
// so a search for 0 could otherwise return the wrong action. Null means the encoding is not at
// this level.
QAction *findAction(QMenu *menu, quint32 encoding)
{
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == encoding)
            return a;
    return nullptr;
}

// Relies on the submenu being the last entry. An empty menu, or a last entry without a submenu,
// gives null.
QMenu *otherMenu(QMenu *menu)
{
    return menu->actions().isEmpty() ? nullptr : menu->actions().last()->menu();
}
} // namespace

class PreviewSettings : public PreviewFixture {};

TEST_F(PreviewSettings, TheRecordsKeysAndDefaults)
{
    const QStringList keys = QOPreviewSettings::storedKeys();
    // QStringList comparison includes order, so the two lists must agree in sequence as well as in
    // content.
    EXPECT_EQ(keys, QOPreviewSettings::restorableKeys());
    EXPECT_EQ(keys.size(), QOPreviewSettings::defaults().size());
    EXPECT_TRUE(QOPreviewSettings::observedKeys().isEmpty());
    const auto record = QOPreviewSettings::create();
    EXPECT_FALSE(record->showsHtmlAsText());
    EXPECT_EQ(record->textEncoding(), 0u);
    EXPECT_TRUE(record->colorizesSyntax());
    EXPECT_EQ(record->colorSyntaxTheme(), QString());
    EXPECT_EQ(record->pdfDisplayMode(), 1);
    EXPECT_EQ(record->textFont(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(record->backgroundColor(), QColor(Qt::white));
    EXPECT_TRUE(record->isDefault(false));
    EXPECT_FALSE(record->isDefault(true));
    // previewTag is no stored key: presets and copies leave it alone.
    EXPECT_FALSE(keys.contains(QStringLiteral("previewTag")));
}

TEST_F(PreviewSettings, TheOptionsShownFollowTheKindPreviewed)
{
    Pane pane(&host, module->record());
    // Until a preview tag is set the pane shows no group at all, not even the background colour
    // that Other gets below.
    EXPECT_EQ(pane.shownGroups(), 0u);
    struct Case {
        quint64 tag;
        unsigned groups;
    } const cases[] = {
        {QOPreviewSettings::HTML, Pane::HtmlOptions | Pane::Encoding | Pane::TextOptions},
        {QOPreviewSettings::RTF, Pane::RtfOptions | Pane::Encoding | Pane::TextOptions},
        {QOPreviewSettings::PlainText, Pane::Encoding | Pane::TextOptions},
        {QOPreviewSettings::PDF, Pane::PDFOptions | Pane::BackgroundColor},
        {QOPreviewSettings::Image, Pane::Oversizing | Pane::BackgroundColor},
        {QOPreviewSettings::Movie, Pane::Oversizing | Pane::Autoplay | Pane::BackgroundColor},
        {QOPreviewSettings::Audio, Pane::Autoplay | Pane::BackgroundColor},
        {QOPreviewSettings::Other, Pane::BackgroundColor},
    };
    // One pane serves all the cases, so groups left over from the previous kind would show up
    // here. The groups are bit flags compared for equality: going from Image to Audio, for
    // example, has to remove Oversizing as well as add Autoplay.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        module->record()->setPreviewTag(c.tag);
        EXPECT_EQ(pane.shownGroups(), c.groups);
    }
    // HTML shown as a page: no encoding or text options until it is shown as text.
    module->record()->setPreviewTag(QOPreviewSettings::HTML);
    // Shown and enabled are separate states: the HTML case above has the Encoding and TextOptions
    // groups showing, yet here both are disabled until the box is clicked.
    EXPECT_FALSE(pane.enablesEncoding());
    EXPECT_FALSE(pane.enablesTextOptions());
    pane.showsHtmlAsTextBox()->click();
    EXPECT_TRUE(module->record()->showsHtmlAsText());
    EXPECT_TRUE(pane.enablesEncoding());
    EXPECT_TRUE(pane.enablesTextOptions());

    // The display-mode buttons follow the record, also when a preset changes it.
    pane.displayModeButton(3)->click();
    EXPECT_EQ(module->record()->pdfDisplayMode(), 3);
    module->record()->setPdfDisplayMode(0);
    // Mode 3 was clicked just before, so this also proves that its button is released when the
    // record moves to 0 without a click.
    for (int mode = 0; mode < 4; ++mode)
        EXPECT_EQ(pane.displayModeButton(mode)->isChecked(), mode == 0);
}

TEST_F(PreviewSettings, AnEncodingChosenFromOtherMovesIntoTheMainMenu)
{
    Pane pane(&host, module->record());
    QMenu *menu = pane.encodingMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(findAction(menu, 0)->isChecked());
    EXPECT_TRUE(findAction(menu, QOUTF8StringEncoding));
    // Every encoding offered can be decoded.
    for (const QOPreviewEncoding &e : QOPreviewEncodings::mainEncodings() + QOPreviewEncodings::otherEncodings())
        if (e.encoding != QOUnknownStringEncoding)
            EXPECT_NE(QOStringEncodingName(e.encoding), nullptr) << e.title.toStdString();

    QMenu *other = otherMenu(menu);
    ASSERT_TRUE(other);
    QAction *sjis = findAction(other, QOShiftJISStringEncoding);
    ASSERT_TRUE(sjis);
    // Before the choice the encoding is in the submenu alone; after it, the same two lookups must
    // give the opposite answers.
    EXPECT_FALSE(findAction(menu, QOShiftJISStringEncoding));
    sjis->trigger();
    EXPECT_EQ(module->record()->textEncoding(), QOShiftJISStringEncoding);
    // The menu and its submenu are fetched again after the choice, so nothing below depends on the
    // earlier pointers.
    menu = pane.encodingMenu();
    QAction *moved = findAction(menu, QOShiftJISStringEncoding);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->isChecked());
    EXPECT_FALSE(findAction(otherMenu(menu), QOShiftJISStringEncoding));
    const QList<QAction *> items = menu->actions();
    const qsizetype at = items.indexOf(moved);
    // The moved entry sits just above the separator and the submenu: in a menu of 10 entries it is
    // at 7, the separator at 8 and the submenu at 9. This is an ASSERT because the next two lines
    // index from it.
    ASSERT_EQ(at, items.size() - 3);
    EXPECT_TRUE(items.at(at + 1)->isSeparator());
    EXPECT_EQ(items.at(at + 2)->menu(), otherMenu(menu));
    EXPECT_EQ(pane.encodingButton()->text(), moved->text());

    // "Detected Encoding" goes back to detection.
    findAction(pane.encodingMenu(), 0)->trigger();
    EXPECT_EQ(module->record()->textEncoding(), 0u);
}

TEST_F(PreviewSettings, TheFontPanelChangesOnlyThePaneThatOpenedIt)
{
    Pane pane(&host, module->record());
    // A second module with its own record on the same host. Both panes could be reached by the one
    // shared panel, so this record's font is the control value.
    QOPeekpane otherModule(QStringLiteral("7E57AB1E-0000-4000-8000-0000000000A2"), &host, false);
    Pane otherPane(&host, otherModule.record());
    const QFont before = otherModule.record()->textFont();

    pane.showFontPanel();
    QFontDialog *panel = ZKFontPanelRouter::sharedRouter().panel();
    ASSERT_TRUE(panel);
    QFont picked(QStringLiteral("DejaVu Serif"), 17);
    picked.setBold(true);
    picked.setItalic(true);
    // Setting the dialog's current font stands for the user picking one; the record must have it
    // by the time this call returns, as nothing below waits.
    panel->setCurrentFont(picked);
    // Stored plain.
    const QFont stored = module->record()->textFont();
    // Compared with what the panel reports rather than with the font asked for, since the dialog
    // may settle on another family where this one is not installed.
    EXPECT_EQ(stored, QOFont::normalFont(panel->currentFont()));
    EXPECT_FALSE(stored.bold());
    EXPECT_FALSE(stored.italic());
    EXPECT_EQ(otherModule.record()->textFont(), before);
    // The panel belongs to the shared router and not to this pane, so it is closed here instead of
    // staying open past the test.
    panel->close();
}
