// The view and its controller over a scripted connection, headless: keys, pastes and drops as
// bytes, copying, painted pixels and scrolling.

#include "FakeConnection.h"
#include "ScreenRuns.h"
#include "TerminalController.h"
#include "TerminalMacView.h"
#include "ZKNotificationCenter.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QRawFont>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A view and controller joined to a scripted connection. The view is sized before it is attached
// and is declared before the controller, so it outlives it; the raw pointer is valid while the
// controller keeps the connection.
struct Rig {
    Rig(int width = 640, int height = 400)
    {
        auto c = std::make_unique<FakeConnection>();
        fake = c.get();
        view.resize(width, height);
        controller.setTerminalView(&view);
        controller.startWithConnection(std::move(c));
        // Delivers events already queued before settle() compares the sizes; a test that fed
        // output earlier could have it laid out for the wrong width.
        QCoreApplication::sendPostedEvents();
        settle();
    }
    // Lets the coalesced resize reach the session.
    void settle() { EXPECT_TRUE(QTest::qWaitFor([&] { return controller.columnCount() == quint64(view.columns()) && controller.rowCount() == quint64(view.rows()); })); }
    // The session has to be connected when this is called: the loop ends only when the output is
    // consumed, and a suspended or disconnected session reads nothing.
    void feed(std::string_view bytes)
    {
        fake->output.emplace_back(bytes);
        // A pump parses within its time budget: pump until all is read.
        do
            controller.updateTerminal();
        while (!fake->output.empty());
    }
    // Swapping empties the record, so each check sees only the bytes sent since the previous one.
    std::string take()
    {
        std::string s;
        s.swap(fake->written);
        return s;
    }
    // The event goes straight to the view, which needs no focus or visible window, and its bytes
    // can be taken as soon as this returns. Window shortcuts get no chance at the key.
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&view, &press);
    }
    // The grid row's text as painted (spaces for gaps).
    std::string row(int gridRow)
    {
        // Rows below zero lie in the scrollback, so the result of topRow() can be passed directly.
        term::RowRuns runs;
        term::buildRowRuns(*controller.getContext(), gridRow, false, runs);
        std::string s;
        for (char32_t c : runs.characters)
            if (c)
                term::appendUtf8(s, c);
        return s;
    }
    // The viewport is grabbed rather than the whole view, so positions from cellRect() can be
    // looked up in the image as they are.
    QImage shot() { return view.viewport()->grab().toImage(); }
    QColor pixelAt(const QImage &image, QPointF p) { return image.pixelColor(p.toPoint()); }

    TerminalMacView view;
    TerminalController controller;
    FakeConnection *fake = nullptr;
};

} // namespace

TEST(TerminalViewTest, KeysBecomeTheBytesTheShellExpects)
{
    Rig rig;
    // text is what the key event carries and bytes what must reach the connection; Backspace shows
    // that they may differ, with "\b" in and 0x7F out.
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        std::string bytes;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    // Ctrl+Space is spelled std::string(1, '\0') because the literal "\0" would convert to an
    // empty string, which here means that nothing is sent.
    const Case cases[] = {
        {"letter", Qt::Key_A, {}, "a", "a"},
        {"non-BMP text", Qt::Key_unknown, {}, QString::fromUtf8("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80"},
        {"Ctrl+C from the key, whatever the text", Qt::Key_C, ctrl, "", "\x03"},
        {"Ctrl+[", Qt::Key_BracketLeft, ctrl, "", "\x1b"},
        {"Ctrl+Space", Qt::Key_Space, ctrl, "", std::string(1, '\0')},
        {"Return", Qt::Key_Return, {}, "\r", "\r"},
        {"Tab", Qt::Key_Tab, {}, "\t", "\t"},
        {"Shift+Tab", Qt::Key_Backtab, shift, "", "\x1b[Z"},
        {"Escape", Qt::Key_Escape, {}, "\x1b", "\x1b"},
        {"Backspace", Qt::Key_Backspace, {}, "\b", "\x7f"},
        {"Delete", Qt::Key_Delete, {}, "", "\x1b[3~"},
        {"Up", Qt::Key_Up, {}, "", "\x1bOA"},
        {"Right", Qt::Key_Right, {}, "", "\x1bOC"},
        {"Alt+Left moves a word", Qt::Key_Left, alt, "", "\x1b" "b"},
        {"Alt+Right moves a word", Qt::Key_Right, alt, "", "\x1b" "f"},
        {"Alt without meta types the text", Qt::Key_X, alt, "x", "x"},
        {"F1", Qt::Key_F1, {}, "", "\x1bOP"},
        {"F12", Qt::Key_F12, {}, "", "\x1b[24~"},
        {"F13 sends nothing", Qt::Key_F13, {}, "", ""},
        {"Ctrl+Shift+T is the window's", Qt::Key_T, ctrl | shift, "", ""},
        {"PageUp scrolls on the main screen", Qt::Key_PageUp, {}, "", ""},
    };
    for (const Case &c : cases) {
        rig.key(c.key, c.mods, c.text);
        // Taking the bytes also clears them, so one failing case does not disturb the next.
        EXPECT_EQ(rig.take(), c.bytes) << c.name;
    }

    // The same Alt+X typed a plain x in the table above; with the option on it gains an ESC
    // prefix. The word-moving arrows have their own sequences and must not get a second ESC.
    rig.view.setUseOptionAsMeta(true);
    rig.key(Qt::Key_X, alt, "x");
    EXPECT_EQ(rig.take(), "\x1bx") << "Alt as meta";
    rig.key(Qt::Key_Left, alt);
    EXPECT_EQ(rig.take(), "\x1b" "b") << "Alt+arrow still moves a word";
    rig.view.setDeleteSendsControlH(true);
    rig.key(Qt::Key_Backspace, {}, "\b");
    EXPECT_EQ(rig.take(), "\b");

    // On the alternate screen the page keys belong to the program.
    rig.feed("\x1b[?1049h");
    // The PageUp that sent nothing on the main screen now gives a sequence, and so does End.
    rig.key(Qt::Key_PageUp);
    rig.key(Qt::Key_End);
    EXPECT_EQ(rig.take(), "\x1b[5~\x1bOF");

    // Input methods commit text through their own event.
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(&rig.view, &compose);
    // Text still being composed is not final; sending it would leave the shell with both the draft
    // and the committed characters.
    EXPECT_EQ(rig.take(), "") << "composing sends nothing";
    QInputMethodEvent commit;
    // Two characters of three UTF-8 bytes each arrive in a single commit, which no key press could
    // carry on its own.
    commit.setCommitString(QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"));
    QApplication::sendEvent(&rig.view, &commit);
    EXPECT_EQ(rig.take(), "\xe6\x97\xa5\xe6\x9c\xac");
    // Input methods place their candidate window by this rectangle, so it has to be a real one.
    EXPECT_TRUE(rig.view.inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
}

TEST(TerminalViewTest, KeysTheViewSendsAreClaimedBeforeWindowShortcuts)
{
    Rig rig;
    // Qt sends ShortcutOverride before it looks for a matching shortcut; a widget that accepts it
    // receives the key as an ordinary press instead.
    const auto claimed = [&](int key, Qt::KeyboardModifiers mods, const QString &text = {}) {
        QKeyEvent override(QEvent::ShortcutOverride, key, mods, text);
        // Events are created accepted. Without this the result would be true even if the view
        // never looked at the event.
        override.ignore();
        QApplication::sendEvent(&rig.view, &override);
        return override.isAccepted();
    };
    EXPECT_TRUE(claimed(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(claimed(Qt::Key_W, Qt::ControlModifier));
    EXPECT_TRUE(claimed(Qt::Key_F4, {}));
    EXPECT_TRUE(claimed(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier)) << "copy";
    EXPECT_TRUE(claimed(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier)) << "paste";
    // This combination is left to the window, in line with the key table, where it sends no bytes.
    EXPECT_FALSE(claimed(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(rig.take(), "") << "claiming sends nothing";
}

TEST(TerminalViewTest, PastesAndDropsCannotRunCommands)
{
    Rig rig;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Holds a line break, an end-of-paste sequence and Ctrl+C. The break becomes a return, while
    // ESC and Ctrl+C are dropped, so "[201~" remains as ordinary text.
    clipboard->setText(QStringLiteral("rm -rf x\ny\x1b[201~\x03"));
    rig.key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.take(), "rm -rf x\ry[201~");
    // With mode 2004 on, the program expects pastes between markers. The embedded end marker has
    // lost its ESC and cannot close the paste early.
    rig.feed("\x1b[?2004h");
    rig.key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(rig.take(), "\x1b[200~rm -rf x\ry[201~\x1b[201~");
    // Turning the mode off must also drop the markers, and the direct call has to give the same
    // bytes as the two key combinations.
    rig.feed("\x1b[?2004l");
    rig.view.paste();
    EXPECT_EQ(rig.take(), "rm -rf x\ry[201~");

    // The control byte 0x15 would erase the line typed so far, so it is sent as the text $'\x15',
    // and the space, semicolon and hash get backslashes.
    rig.view.dropPath(QString::fromUtf8("/tmp/a b\x15touch x;#"));
    EXPECT_EQ(rig.take(), "/tmp/a\\ b$'\\x15'touch\\ x\\;\\#");
}

TEST(TerminalViewTest, CopiedTextKeepsGapsWholeCharactersAndTheCursorCell)
{
    Rig rig;
    // ESC[3C moves the cursor without writing, which leaves never-written cells: three between a
    // and b, and three after "xy". The middle line has two characters of two cells each.
    rig.feed("a\x1b[3Cb\r\n\xf0\x9f\x98\x80\xe6\x97\xa5z\r\nxy\x1b[3C");
    rig.view.selectAll();
    // The last line keeps three trailing spaces because the cursor stands beyond them, and the
    // wide characters appear once each without a filler for their second cell.
    EXPECT_EQ(rig.view.selectedText().toStdString(), "a   b\n\xf0\x9f\x98\x80\xe6\x97\xa5z\nxy   ");
    EXPECT_EQ(rig.row(0), "a   b") << "a gap paints as spaces";
    EXPECT_EQ(rig.row(1), "\xf0\x9f\x98\x80\xe6\x97\xa5z");
    term::RowRuns runs;
    term::buildRowRuns(*rig.controller.getContext(), 2, true, runs);
    // Two letters and a move of three put the cursor in column 5, so the row needs entries 0 to 5,
    // six in all.
    EXPECT_EQ(runs.cursorColumn, 5);
    EXPECT_EQ(runs.characters.size(), 6u) << "the cursor past the line's end still has its cell";

    // Copy-on-select fills the clipboard at once; part of a line selects by cells.
    rig.view.setDoCopyOnSelect(true);
    // Positions are given as row, then column, with the end left out: columns 1 to 4 are the three
    // gap cells and the b.
    rig.view.selectAbsolute({0, 1}, {0, 5});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "   b");
    rig.view.clearSelection();
    // With the selection cleared there is nothing to copy, and the earlier text must survive.
    rig.view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "   b") << "copying nothing keeps the clipboard";
}

TEST(TerminalViewTest, PaintsRunsAndCursorShapesByCell)
{
    Rig rig;
    rig.view.setBackgroundColor(Qt::black);
    rig.view.setForegroundColor(Qt::white);
    rig.view.setCursorColor(QColor(0, 255, 0));
    // Only spaces are fed, so no glyph hides the backgrounds: blue in columns 0 to 2, default in 3
    // and 4, inverse in 5. The cursor then moves from column 6 to 11.
    rig.feed("\x1b[44m   \x1b[0m  \x1b[7m \x1b[0m\x1b[5C");
    // Centres are sampled because they stay clear of rounding at the cell edges.
    const auto center = [&](int column, int row) { return rig.view.cellRect(column, row).center(); };
    QImage image = rig.shot();
    EXPECT_EQ(rig.pixelAt(image, center(1, 0)), rig.view.colorForIndex(4)) << "blue background run";
    EXPECT_EQ(rig.pixelAt(image, center(3, 0)), QColor(Qt::black)) << "default background";
    // An inverse cell in default colours swaps them, so its background is the white foreground.
    EXPECT_EQ(rig.pixelAt(image, center(5, 0)), QColor(Qt::white)) << "inverse of the defaults";
    EXPECT_EQ(rig.pixelAt(image, center(11, 0)), QColor(0, 255, 0)) << "block cursor past the line's end";

    rig.view.setCursorShape(TerminalMacView::UnderlineCursor);
    // A new image is needed after each change, as the earlier grab does not follow the view. An
    // underline leaves the centre black and colours the bottom of the cell.
    image = rig.shot();
    const QRectF cell = rig.view.cellRect(11, 0);
    EXPECT_EQ(rig.pixelAt(image, cell.center()), QColor(Qt::black));
    EXPECT_EQ(rig.pixelAt(image, QPointF(cell.center().x(), cell.bottom() - 1)), QColor(0, 255, 0));
    rig.view.setCursorShape(TerminalMacView::BarCursor);
    image = rig.shot();
    // The bar covers the left edge only, so the right side of the same cell keeps the background.
    EXPECT_EQ(rig.pixelAt(image, QPointF(cell.left() + 0.5, cell.center().y())), QColor(0, 255, 0));
    EXPECT_EQ(rig.pixelAt(image, QPointF(cell.right() - 1, cell.center().y())), QColor(Qt::black));

    rig.feed("\x1b[?25l");
    image = rig.shot();
    EXPECT_EQ(rig.pixelAt(image, QPointF(cell.left() + 0.5, cell.center().y())), QColor(Qt::black)) << "hidden";

    // The user's colours recolour only text in the default colours.
    rig.feed("\r\n\x1b[41m \x1b[0m \x1b[7m \x1b[0m");
    // The colours change after the text was fed, so existing cells must follow. Column 0 keeps its
    // palette red, column 1 takes the new background, and the inverse column 2 shows the new
    // foreground.
    rig.view.setBackgroundColor(QColor(10, 20, 30));
    rig.view.setForegroundColor(QColor(200, 100, 0));
    image = rig.shot();
    EXPECT_EQ(rig.pixelAt(image, center(0, 1)), rig.view.colorForIndex(1));
    EXPECT_EQ(rig.pixelAt(image, center(1, 1)), QColor(10, 20, 30));
    EXPECT_EQ(rig.pixelAt(image, center(2, 1)), QColor(200, 100, 0));
}

TEST(TerminalViewTest, GlyphsSitInTheirColumns)
{
    Rig rig;
    rig.view.setBackgroundColor(Qt::black);
    rig.view.setForegroundColor(Qt::white);
    // The cursor is hidden because its block would count as ink in column 4. That column must be
    // empty to show that the bold W does not run over its cell.
    rig.feed("\x1b[?25l" "W i\x1b[1mW\x1b[0m");
    const QImage image = rig.shot();
    // Counts the pixels that differ from the black background. The first and last pixel columns
    // are left out, so a soft edge from the neighbouring glyph does not count as ink here.
    const auto inked = [&](int column) {
        const QRect r = rig.view.cellRect(column, 0).toAlignedRect().intersected(image.rect());
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + 1; x < r.right(); ++x)
                count += image.pixelColor(x, y) != QColor(Qt::black);
        return count;
    };
    EXPECT_GT(inked(0), 0);
    EXPECT_EQ(inked(1), 0) << "a space paints nothing";
    EXPECT_GT(inked(2), 0) << "a narrow glyph still starts at its own column";
    EXPECT_GT(inked(3), 0);
    EXPECT_EQ(inked(4), 0);
}

// Marks without a precomposed form are kept on their cell: painted with it, copied and found with
// it, and the cells after them keep their columns.
TEST(TerminalViewTest, MarkedCellsArePaintedCopiedAndFoundWhole)
{
    const std::string acute = "\xCC\x81", circle = "\xE2\x83\x9D";
    Rig rig;
    rig.view.setBackgroundColor(Qt::black);
    rig.view.setForegroundColor(Qt::white);
    // Marks take no column of their own: the accented x is in column 0 and its plain twin in 2,
    // the circled 1 in 4 and the plain one in 6, and the address starts at 12.
    rig.feed("\x1b[?25l" "x" + acute + " x 1" + circle + " 1 see http://h/p");
    rig.view.selectAll();
    EXPECT_EQ(rig.view.selectedText().toStdString(), "x" + acute + " x 1" + circle + " 1 see http://h/p");
    rig.view.selectAbsolute({0, 0}, {0, 1});
    EXPECT_EQ(rig.view.selectedText().toStdString(), "x" + acute) << "one cell, with its mark";
    EXPECT_EQ(rig.row(0), "x" + acute + " x 1" + circle + " 1 see http://h/p");

    // A marked cell shows its character as the same character without the mark does, and more ink
    // over its own cell (a mark the terminal font lacks is struck over the cell).
    rig.view.clearSelection();
    const QImage image = rig.shot();
    struct Ink {
        int plain = 0;      // pixels the character without a mark inks
        int same = 0;       // of them, inked in the marked cell too
        int extra = 0;      // pixels only the marked cell inks
        int extraBelow = 0; // of them, at or below the plain character's top
    };
    // Compares the two cells pixel by pixel at the same offset from their own corners, which works
    // because both have the size of one grid cell.
    const auto compare = [&](int marked, int plain) {
        const QRect a = rig.view.cellRect(marked, 0).toAlignedRect();
        const QRect b = rig.view.cellRect(plain, 0).toAlignedRect();
        const auto inked = [&](const QRect &r, int x, int y) { return image.pixelColor(r.left() + x, r.top() + y) != QColor(Qt::black); };
        Ink ink;
        // Starts at the height, below every row, and sinks to the first row the plain character
        // inks. It must be known before the second pass, which sorts extra ink by it.
        int top = a.height();
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (inked(b, x, y))
                    top = std::min(top, y);
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const bool inA = inked(a, x, y), inB = inked(b, x, y);
                ink.plain += inB;
                ink.same += inA && inB;
                ink.extra += inA && !inB;
                // A pixel of the mark at or below that row would mean that the accent runs into
                // the letter or sits in the wrong place.
                ink.extraBelow += inA && !inB && y >= top;
            }
        }
        return ink;
    };
    const Ink x = compare(0, 2);
    ASSERT_GT(x.plain, 0);
    // At least nine tenths of the plain glyph must reappear, in whole numbers: of 50 pixels, 45 or
    // more. The slack allows for small differences in how the marked character is drawn.
    EXPECT_GE(x.same * 10, x.plain * 9) << "the x under the accent";
    EXPECT_GT(x.extra, 0) << "the accent";
    EXPECT_EQ(x.extraBelow, 0) << "the accent above its x";
    const Ink one = compare(4, 6);
    ASSERT_GT(one.plain, 0);
    EXPECT_GE(one.same * 10, one.plain * 9) << "the 1 in the circle";
    // The terminal font has no enclosing circle: it comes from another font, when one has it.
    const QStringList families = QFontDatabase::families();
    if (std::any_of(families.begin(), families.end(),
                    [](const QString &f) { return QRawFont::fromFont(QFont(f)).supportsCharacter(0x20DDu); })) {
        EXPECT_GT(one.extra, 0) << "the circle over its 1";
    }

    const auto at = [&](int column) { return rig.view.cellRect(column, 0).center().toPoint(); };
    // Column 12 is the first cell of the address and 11 the space before it, so a mark counted as
    // a column would make one of these two checks fail.
    EXPECT_EQ(rig.view.urlAt(at(12)), QStringLiteral("http://h/p")) << "columns after marked cells";
    EXPECT_EQ(rig.view.urlAt(at(11)), QString());
    // The plain 1 further on cannot match, as the searched text includes the mark; the selection
    // has to return it too.
    ASSERT_TRUE(rig.view.findText(QString::fromStdString("1" + circle + " 1"), true));
    EXPECT_EQ(rig.view.selectedText().toStdString(), "1" + circle + " 1");
}

TEST(TerminalViewTest, ScrolledBackViewStaysOnItsLines)
{
    Rig rig;
    std::string burst;
    // Far more lines than the window has rows, so there is enough scrollback to move 40 lines up.
    for (int i = 0; i < 300; ++i)
        burst += "line " + std::to_string(i) + "\r\n";
    rig.feed(burst);
    EXPECT_EQ(rig.view.topRow(), 0) << "output follows the bottom";
    rig.view.scrollBack(40);
    const std::string shown = rig.row(rig.view.topRow());
    // rfind with position 0 tests for a prefix. A blank row here would make the comparison after
    // more output meaningless.
    ASSERT_EQ(shown.rfind("line ", 0), 0u);

    std::string more;
    for (int i = 300; i < 350; ++i)
        more += "line " + std::to_string(i) + "\r\n";
    rig.feed(more);
    // Rows are counted from the screen's top, so the same line gets a lower number with each new
    // one. The text is compared for that reason, not topRow().
    EXPECT_EQ(rig.row(rig.view.topRow()), shown) << "new output does not move a scrolled-back view";

    // A burst that drops more lines than the view is back: it shows the oldest line kept.
    std::string flood;
    // 500 lines more than the scrollback limit, enough to push out the lines on which the view had
    // stopped.
    for (int i = 0; i < TerminalController::kScrollbackLines + 500; ++i)
        flood += "flood " + std::to_string(i) + "\r\n";
    rig.feed(flood);
    // The scroll bar's maximum equals the number of rows above the screen, so its negative is the
    // oldest row there is.
    EXPECT_EQ(rig.view.topRow(), -rig.view.verticalScrollBar()->maximum());
    // stringFrom() takes column first and row second, the reverse of selectAbsolute().
    EXPECT_EQ(rig.row(rig.view.topRow()),
              rig.controller.stringFrom({0, rig.view.topRow()}, {40, rig.view.topRow()}).toStdString());

    rig.key(Qt::Key_A, {}, "a");
    EXPECT_EQ(rig.view.topRow(), 0) << "typing goes back to the bottom";
}

TEST(TerminalViewTest, ControllerReportsChangesOnlyWhenThereAreAny)
{
    Rig rig;
    int changes = 0, failures = 0;
    // The observers are added after the rig has settled, so changes from the initial resize are
    // not counted.
    ZKObservation a = ZKNotificationCenter::defaultCenter().addObserver(TerminalTextDidChangeNotification, &rig.controller,
                                                                         [&](const ZKNotification &) { ++changes; });
    ZKObservation b = ZKNotificationCenter::defaultCenter().addObserver(
        TerminalSessionFailedToConnectNotification, &rig.controller, [&](const ZKNotification &) { ++failures; });
    rig.controller.updateTerminal();
    EXPECT_EQ(changes, 0) << "no output, no change";
    rig.controller.didResizeColumns(rig.controller.columnCount(), rig.controller.rowCount());
    // Resizes are gathered and applied a little later; checking at once would pass even if an
    // unchanged size caused a notification.
    QTest::qWait(60);
    EXPECT_EQ(changes, 0) << "the same size changes nothing";
    rig.feed("x");
    EXPECT_EQ(changes, 1);
    rig.fake->errorMessage = "Connection refused";
    rig.controller.updateTerminal();
    // The message is still set at the second update, so the controller itself must remember having
    // reported it.
    rig.controller.updateTerminal();
    EXPECT_EQ(failures, 1) << "an error is told once";
    EXPECT_EQ(rig.controller.descriptiveTitle(),
              QStringLiteral("Terminal %1: fake (%2x%3)")
                  .arg(rig.controller.terminalIndex())
                  .arg(rig.view.columns())
                  .arg(rig.view.rows()));
}

TEST(TerminalViewTest, ProcessFactsAreRefreshedAtMostFourTimesASecond)
{
    Rig rig;
    QElapsedTimer clock;
    clock.start();
    // Counting starts from here because setting up the rig may already have refreshed the facts.
    const int before = rig.fake->processInfoUpdates;
    while (clock.elapsed() < 600) {
        // Every pass pumps at least once, so without the controller's own pacing the count would
        // rise with each pass.
        rig.feed("output\r\n");
        QCoreApplication::processEvents();
    }
    const int refreshes = rig.fake->processInfoUpdates - before;
    EXPECT_GE(refreshes, 1) << "the title follows the programs while output flows";
    // The extra one allows for a refresh right at the start. With an interval of 250 ms, 600 ms
    // would permit 2 + 1 = 3.
    EXPECT_LE(refreshes, int(clock.elapsed() / TerminalController::kProcessInfoIntervalMs) + 1);
    // An explicit question must not be answered from facts up to one interval old, so it adds
    // exactly one refresh.
    rig.controller.processCount();
    EXPECT_EQ(rig.fake->processInfoUpdates - before, refreshes + 1) << "the close check asks afresh";
}

TEST(TerminalViewTest, FindSelectsMatchesUpAndDownTheScrollback)
{
    Rig rig;
    // The hundred lines between the matches put the first one far up in the scrollback, so finding
    // it has to scroll the view.
    std::string text = "needle one\r\n";
    for (int i = 0; i < 100; ++i)
        text += "hay " + std::to_string(i) + "\r\n";
    // The leading character takes two cells and two UTF-16 units, so a match position that mixed
    // up characters, units and columns would select the wrong text.
    text += "\xf0\x9f\x98\x80 NEEDLE two\r\n";
    rig.feed(text);
    // true searches upwards; with nothing selected the search begins at the bottom. Each later
    // call goes on from the current match, which is why the order of these calls matters.
    ASSERT_TRUE(rig.view.findText(QStringLiteral("needle"), true));
    EXPECT_EQ(rig.view.selectedText().toStdString(), "NEEDLE") << "the match nearest the bottom, case ignored";
    ASSERT_TRUE(rig.view.findText(QStringLiteral("needle"), true));
    EXPECT_EQ(rig.view.selectedText().toStdString(), "needle");
    const int top = rig.view.topRow();
    EXPECT_LT(top, -50) << "the match is scrolled into view";
    EXPECT_TRUE(rig.view.findText(QStringLiteral("needle"), true)) << "wraps around";
    EXPECT_EQ(rig.view.selectedText().toStdString(), "NEEDLE");
    // Searching down from the lowest match runs off the end and wraps to the topmost one.
    EXPECT_TRUE(rig.view.findText(QStringLiteral("needle"), false));
    EXPECT_EQ(rig.view.selectedText().toStdString(), "needle");
    EXPECT_FALSE(rig.view.findText(QStringLiteral("absent"), true));
}

TEST(TerminalViewTest, ControlClickFindsTheAddressUnderThePointer)
{
    Rig rig;
    rig.feed("see https://example.org/a?b=1. or mailto:x@y.z\r\n\xe6\x97\xa5 http://h/p");
    const auto at = [&](int column, int row) { return rig.view.cellRect(column, row).center().toPoint(); };
    // The address has 25 characters and begins in column 4, so 28 is its last cell. The full stop
    // in 29 belongs to the sentence.
    EXPECT_EQ(rig.view.urlAt(at(4, 0)), QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(rig.view.urlAt(at(28, 0)), QStringLiteral("https://example.org/a?b=1"));
    EXPECT_EQ(rig.view.urlAt(at(29, 0)), QString()) << "the full stop after it";
    EXPECT_EQ(rig.view.urlAt(at(35, 0)), QStringLiteral("mailto:x@y.z"));
    EXPECT_EQ(rig.view.urlAt(at(1, 0)), QString());
    // The wide character fills columns 0 and 1 and the space column 2, so the address starts in 3.
    EXPECT_EQ(rig.view.urlAt(at(4, 1)), QStringLiteral("http://h/p")) << "columns after a wide character";
}

TEST(TerminalViewTest, MissingOrProportionalFontsFallBackToAFixedOne)
{
    TerminalMacView view;
    // The first name matches no font, so a substitute is chosen; the others name proportional
    // families. In each case the requested size has to survive the replacement.
    for (const char *family : {"No Such Family Anywhere", "DejaVu Sans", "Sans Serif"}) {
        view.setTerminalFont(QFont(QString::fromLatin1(family), 15));
        EXPECT_TRUE(QFontInfo(view.terminalFont()).fixedPitch()) << family;
        EXPECT_EQ(view.terminalFont().pointSize(), 15) << family;
    }
    // Set by name, as the settings record does.
    view.setProperty("font", QVariant::fromValue(QFont(QStringLiteral("Monospace"), 9)));
    // Setting the property must have the same effect as the setter: the new size replaces 15 and
    // the font is still a fixed one.
    EXPECT_EQ(view.terminalFont().pointSize(), 9);
    EXPECT_TRUE(QFontInfo(view.terminalFont()).fixedPitch());
}
