// The preview module's principal class: its record per pane identifier (found, made, copied), the
// window background a new record takes in info and inspector hosts, which events update the pane,
// and the built bundle as the loader sees it.

#include "PreviewFixture.h"

#include "QOModuleMainView.h"
#include "QOPluginLoader.h"

#include <QFileInfo>

namespace {
const QString kPane = QStringLiteral("7E57AB1E-0000-4000-8000-0000000000B1");

struct RecordCase {
    const char *name;
    bool info, inspector, existing, copied;
    bool windowBackground;   // the record ends with the window background
    bool sameIdentifier;     // the module keeps the pane's identifier
};
} // namespace

TEST(Peekpane, RecordsPerPaneAndTheWindowBackgroundRule)
{
    const RecordCase cases[] = {
        {"shelf, no record", false, false, false, false, false, true},
        {"info host, no record", true, false, false, false, true, true},
        {"inspector, no record", false, true, false, false, true, true},
        {"inspector, record kept as it is", false, true, true, false, false, true},
        {"inspector, copied record", false, true, true, true, false, false},
        {"inspector, copy of nothing", false, true, false, true, false, false},
    };
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    QApplication::setPalette(palette);
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestDir dir;
        TemporarySettingsStore store(dir.abs(QStringLiteral("Settings")));
        ASSERT_TRUE(store.started());
        FakeHost host;
        host.info = c.info;
        host.inspector = c.inspector;
        if (c.existing) {
            std::shared_ptr<QOPreviewSettings> old = QOPreviewSettings::create();
            old->setIdentifier(kPane);
            old->setShowsHtmlAsText(true);
        }
        QOPeekpane module(kPane, &host, c.copied);
        const auto &record = module.record();
        ASSERT_TRUE(record);
        EXPECT_EQ(module.identifier() == kPane, c.sameIdentifier);
        EXPECT_EQ(record->identifier(), module.identifier());
        EXPECT_EQ(record->backgroundColor() == QColor(12, 34, 56), c.windowBackground);
        if (!c.windowBackground)
            EXPECT_EQ(record->backgroundColor(), QColor(Qt::white));
        // A copy carries the found record's values; a fresh record has the defaults.
        EXPECT_EQ(record->showsHtmlAsText(), c.existing);
        if (c.copied && c.existing)
            EXPECT_TRUE(QOPreviewSettings::settingsWithIdentifier(kPane)->showsHtmlAsText());
        // A fresh record counts as default where it was made.
        if (!c.existing && !c.copied)
            EXPECT_TRUE(record->isDefault(c.info || c.inspector));
        // "Default" in an inspector gives the window background again.
        record->setBackgroundColor(Qt::red);
        module.restoreSettingsWithIdentifier(QString());
        EXPECT_EQ(record->backgroundColor(), (c.info || c.inspector) ? QColor(12, 34, 56) : QColor(Qt::white));
    }
    QApplication::setPalette(QPalette());
}

TEST(Peekpane, WhichEventsUpdateThePane)
{
    struct Case {
        unsigned bits;
        bool inspector;
        bool updates;
    } const cases[] = {
        {1, false, true}, {2, false, false}, {4, false, false}, {8, false, false}, {12, false, false},
        {7, false, true}, {1, true, true},   {2, true, true},   {4, true, false},  {8, true, false},
    };
    TestDir dir;
    TemporarySettingsStore store(dir.abs(QStringLiteral("Settings")));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << (c.inspector ? " in the inspector" : " in a shelf"));
        FakeHost host;
        host.inspector = c.inspector;
        QOPeekpane module(kPane, &host, false);
        module.mainView()->show();
        module.browserEventOfType(c.bits, 2);
        EXPECT_EQ(host.asked, c.updates ? 1 : 0);
        if (c.updates)
            EXPECT_EQ(module.mainView()->browserID(), 2);
    }
}

TEST(Peekpane, AnInactivePaneIgnoresEventsAndCatchesUpWhenShownAgain)
{
    TestDir dir;
    TemporarySettingsStore store(dir.abs(QStringLiteral("Settings")));
    FakeHost host;
    QOPeekpane module(kPane, &host, false);
    QOPreviewMainViewController *pane = module.mainView();
    // Never shown: nothing asked.
    module.browserEventOfType(7, 1);
    EXPECT_EQ(host.asked, 0);
    // The first appearance does not update by itself.
    pane->show();
    EXPECT_EQ(host.asked, 0);
    module.browserEventOfType(1, 1);
    EXPECT_EQ(host.asked, 1);
    // Hidden: the event's browser is not kept.
    pane->hide();
    module.browserEventOfType(1, 2);
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(pane->browserID(), 1);
    // Shown again: one update, for the browser of the last update that ran.
    pane->show();
    EXPECT_EQ(host.asked, 2);
    EXPECT_EQ(pane->browserID(), 1);
}

TEST(Peekpane, TheLoaderListsTheBuiltBundleAsAnInfoModule)
{
    TestDir dir;
    TemporarySettingsStore store(dir.abs(QStringLiteral("Settings")));
    const QString folder = QFileInfo(QStringLiteral(PEEKPANE_BUNDLE)).absolutePath();
    const QOPluginLoader loader({folder});
    const QOPluginSpecPtr spec = loader.pluginWithIdentifier(QStringLiteral("com.velnor.Ombrix.Peekpane"));
    ASSERT_NE(spec, nullptr);
    EXPECT_TRUE(spec->isModulePlugin());
    EXPECT_TRUE(spec->infoModulePlugin());
    EXPECT_TRUE(spec->hasCode());
}
