// The colour editor: swatch pixels (table and preview sizes, at ratios 1 and 2), one window that
// closes when the system colours come on, choosing an entry writing nothing, edits of a colour
// and of a gradient reaching the store, and Restore Default for one entry or, with Alt, for all.

#include "ZKColorStore.h"
#include "ZKGradientEditor.h"
#include "PerTestReset.h"
#include "ZKUserDefaults.h"

#include <QColorDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A window left open would be handed to the next test by show(). Closing only posts the deletion,
// and no event loop runs here to carry it out, so the deferred delete is sent by hand. The keys
// are removed after that, when no editor is left to react to them.
const PerTestReset noEditor([] {
    if (ZKGradientEditor *open = ZKGradientEditor::current()) {
        open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKColorStore::kColorsKey);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKColorStore::kUseSystemColorsKey);
});
} // namespace

TEST(ZKGradientEditor, SwatchPixels)
{
    const QColor frame(128, 128, 128);
    struct Case {
        const char *what;
        QColor color;
        QGradientStops gradient;
        bool doubleWidth;
        qreal ratio;
        QSize pixels;
        QList<std::pair<QPoint, QColor>> expected;   // device pixels
    };
    // Alpha 128 keeps about half of what lies beneath. Over a cell of 255 that gives red and green
    // 127 and blue 128 + 127 = 255; over one of 127 it gives 63 and 128 + 63 = 191. These are the
    // two expected colours below.
    const QColor halfBlue(0, 0, 255, 128);
    const QList<Case> cases = {
        {"an opaque colour", Qt::red, {}, false, 1, {24, 24}, {{{0, 0}, frame}, {{23, 23}, frame}, {{12, 12}, Qt::red}, {{2, 2}, Qt::red}}},
        {"at ratio 2", Qt::red, {}, false, 2, {48, 48}, {{{0, 0}, frame}, {{1, 1}, frame}, {{47, 47}, frame}, {{2, 2}, Qt::red}, {{24, 24}, Qt::red}}},
        {"the preview width", Qt::green, {}, true, 1, {48, 24}, {{{47, 12}, frame}, {{40, 12}, Qt::green}}},
        // A half-transparent colour lets the checkerboard through: darker on its black cells.
        {"half transparent", halfBlue, {}, false, 1, {24, 24}, {{{2, 2}, QColor(63, 63, 191)}, {{6, 2}, QColor(127, 127, 255)}}},
        {"a gradient, left to right", {}, {{0.0, Qt::red}, {1.0, Qt::blue}}, true, 1, {48, 24},
         {{{0, 12}, frame}, {{1, 12}, Qt::red}, {{46, 12}, Qt::blue}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The size of 24 is in logical pixels and the result in device pixels: ratio 2 gives 48 by
        // 48, and the double width 48 by 24. The frame is one logical pixel wide, so at ratio 2 it
        // covers pixels 0 and 1, and the colour starts at 2.
        const QImage image = ZKColorEditorItem::image(c.color, c.gradient, 24, c.doubleWidth, c.ratio);
        ASSERT_EQ(image.size(), c.pixels);
        EXPECT_EQ(image.devicePixelRatio(), c.ratio);
        for (const auto &[at, color] : c.expected) {
            const QColor got = image.pixelColor(at);
            // The three channel differences are added up and may reach 12, which leaves room for
            // rounding and for gradients sampled beside their ends. One pixel of a 48 pixel run
            // from red to blue changes each of the two channels by about 5, so about 10 in all.
            EXPECT_LE(std::abs(got.red() - color.red()) + std::abs(got.green() - color.green()) + std::abs(got.blue() - color.blue()), 12)
                << at.x() << "," << at.y() << " is " << got.name().toStdString() << ", not " << color.name().toStdString();
        }
    }
}

TEST(ZKGradientEditor, OneWindowThatClosesWhenTheSystemColoursComeOn)
{
    ZKGradientEditor *editor = ZKGradientEditor::show();
    EXPECT_EQ(ZKGradientEditor::show(), editor);
    // Turns null when the window is deleted. The plain pointer would dangle by then, so only this
    // one is looked at after the deletion.
    QPointer<ZKGradientEditor> open = editor;
    // Storing false first shows that the window closes on the value and not on just any change of
    // the key.
    ZKUserDefaults::standardUserDefaults().setBool(ZKColorStore::kUseSystemColorsKey, false);
    EXPECT_TRUE(editor->isVisible());
    ZKUserDefaults::standardUserDefaults().setBool(ZKColorStore::kUseSystemColorsKey, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(ZKGradientEditor::current(), nullptr);
}

TEST(ZKGradientEditor, EditsReachTheStoreAndRestore)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKColorStore &store = ZKColorStore::sharedInstance();
    // Taken before any edit, while no colours are stored, so these are the defaults that restoring
    // must bring back.
    const QColor paletteDivider = store.dividerColor(false);
    const QGradientStops paletteHeader = store.windowHeaderGradient().stops();
    ZKGradientEditor *editor = ZKGradientEditor::show();
    EXPECT_EQ(editor->table()->count(), 9);
    EXPECT_EQ(editor->restoreButton()->text(), QStringLiteral("Restore All Defaults"));

    // Choosing entries fills the editors and writes nothing.
    const int divider = int(ZKColorStore::types().indexOf(ZKColorStore::Divider));
    const int header = int(ZKColorStore::types().indexOf(ZKColorStore::WindowHeader));
    // The gradient entry comes first, so that choosing the divider afterwards has to swap the two
    // editors.
    editor->setSelectedIndex(header);
    EXPECT_TRUE(editor->gradientEditor()->isVisibleTo(editor));
    EXPECT_FALSE(editor->colorEditor()->isVisibleTo(editor));
    editor->setSelectedIndex(divider);
    EXPECT_TRUE(editor->colorEditor()->isVisibleTo(editor));
    // Compared as 8-bit values, because QColor's own comparison also looks at the colour model and
    // the finer components.
    EXPECT_EQ(editor->colorEditor()->currentColor().rgba(), paletteDivider.rgba());
    EXPECT_EQ(editor->restoreButton()->text(), QStringLiteral("Restore Default"));
    // Filling the colour chooser makes it emit its change signal too; that must not be taken for
    // an edit and stored.
    EXPECT_FALSE(defaults.hasStoredValue(ZKColorStore::kColorsKey));

    // An edit in the colour chooser, then in the gradient wells.
    editor->colorEditor()->setCurrentColor(QColor(10, 20, 30));
    EXPECT_EQ(store.dividerColor(false), QColor(10, 20, 30));
    // The middle of the swatch, clear of the frame, shows that the table's picture was drawn
    // again.
    EXPECT_EQ(editor->items().at(divider).image24.pixelColor(12, 12), QColor(10, 20, 30));
    editor->setSelectedIndex(header);
    editor->editGradient(Qt::red, Qt::blue);
    EXPECT_EQ(store.windowHeaderGradient().stops(), (QGradientStops{{0.0, QColor(Qt::red)}, {1.0, QColor(Qt::blue)}}));

    // Restore Default: the selected entry only; with Alt: all.
    QTest::mouseClick(editor->restoreButton(), Qt::LeftButton);
    EXPECT_EQ(store.windowHeaderGradient().stops(), paletteHeader);
    EXPECT_EQ(store.dividerColor(false), QColor(10, 20, 30));
    // Edits the header again, so that two entries differ from their defaults before the click with
    // Alt.
    editor->editGradient(Qt::red, Qt::blue);
    QTest::mouseClick(editor->restoreButton(), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(store.dividerColor(false), paletteDivider);
    EXPECT_EQ(store.windowHeaderGradient().stops(), paletteHeader);
    // The key itself has to be gone; defaults written out as stored colours would fail here.
    EXPECT_FALSE(defaults.hasStoredValue(ZKColorStore::kColorsKey));
}
