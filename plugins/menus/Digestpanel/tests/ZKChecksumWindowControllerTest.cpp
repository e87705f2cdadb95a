// The checksum sheet and the plug-in's menu.

#include "DigestTestSupport.h"
#include "TestDir.h"
#include "ZKChecksumWindowController.h"
#include "ZKCocoaPluginHost.h"
#include "ZKDigestpanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Drives the checksum sheet through its own widgets, looked up by object name, and checks the
// plug-in's menu. A test opens a sheet with showChecksumType or a menu action, lets the model
// deliver, then acts on the table, buttons, comparison field or drop events and reads back the
// text, colours and clipboard. Expected MD5 digests are computed here with QCryptographicHash,
// apart from the model. Sheets are held in QPointer because closing one deletes it later: a test
// that needs it gone sends the DeferredDelete events itself.
QString md5(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

// Copy puts the selected digests on the clipboard, one a line, no line feed after the last,
// leaves out a row without a digest, and is disabled with nothing selected.
// A row of an item that could not be read has no digest: with only such rows selected, Copy shows
// disabled.
TEST(ZKChecksumWindowController, CopyIsDisabledWithOnlyRowsWithoutADigestSelected)
{
    TestDir t;
    const QString a = t.file(QStringLiteral("a"), "a");
    // Only a path is made, no file, so this item cannot be read and its row, the second, carries
    // no digest.
    const QString gone = t.abs(QStringLiteral("gone"));
    QPointer<ZKChecksumWindowController> sheet = ZKChecksumWindowController::showChecksumType(
        ZKDigester::MD5, 0, {ZKFileDesc::descNoResolve(a), ZKFileDesc::descNoResolve(gone)}, nullptr);
    // The rows arrive asynchronously; the table must not be indexed before they are delivered.
    waitForRows(sheet->model());
    auto *table = sheet->findChild<QTreeWidget *>(QStringLiteral("checksums"));
    auto *copy = sheet->findChild<QPushButton *>(QStringLiteral("copy"));
    ASSERT_TRUE(table && copy);
    ASSERT_EQ(table->topLevelItemCount(), 2);
    table->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(copy->isEnabled());
    // This adds to the selection, so both rows are now selected. One digest is enough to enable
    // Copy, and the text is that digest alone, with no blank line for the other row.
    table->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(sheet->copyText(), md5("a"));
    sheet->closeSheet();
}

TEST(ZKChecksumWindowController, CopiesTheSelectedDigests)
{
    TestDir t;
    const QString a = t.file(QStringLiteral("a"), "a");
    const QString b = t.file(QStringLiteral("b"), "b");
    const QString c = t.file(QStringLiteral("c"), "c");
    QPointer<ZKChecksumWindowController> sheet = ZKChecksumWindowController::showChecksumType(
        ZKDigester::MD5, 0, {ZKFileDesc::descNoResolve(a), ZKFileDesc::descNoResolve(b), ZKFileDesc::descNoResolve(c)}, nullptr);
    waitForRows(sheet->model());
    auto *table = sheet->findChild<QTreeWidget *>(QStringLiteral("checksums"));
    auto *copy = sheet->findChild<QPushButton *>(QStringLiteral("copy"));
    ASSERT_TRUE(table && copy);
    ASSERT_EQ(table->topLevelItemCount(), 3);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(sheet->findChild<QProgressBar *>(QStringLiteral("busy"))->isVisible());

    // A known text goes in first, so that a copy with nothing selected that cleared or replaced
    // the clipboard would show. copy() is called directly because a disabled button ignores
    // clicks.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    sheet->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // Rows 0 and 2 leave a gap: the text must be the digests of a and c joined by one line feed,
    // without b's.
    table->topLevelItem(0)->setSelected(true);
    table->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(copy->isEnabled());
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), md5("a") + QLatin1Char('\n') + md5("c"));
    // Plain text is the sole format offered, so a paste gives the same result in rich text
    // targets.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});

    // A recolouring keeps the selection.
    sheet->findChild<QLineEdit *>(QStringLiteral("comparisonChecksum"))->setText(md5("c").toUpper());
    // Restarting the timer at 0 ms runs the comparison on the next pass of the event loop instead
    // of after the typing delay.
    sheet->model()->comparisonTimer()->start(0);
    // The spy is made after the start, yet misses nothing: the timer can fire only once wait()
    // runs the event loop.
    QSignalSpy(sheet->model(), &ZKChecksumModel::checksumDictionariesChanged).wait(10000);
    EXPECT_EQ(sheet->copyText(), md5("a") + QLatin1Char('\n') + md5("c"));
    // The digest was typed in upper case and the model's is lower case, so the green also shows
    // that case is ignored. Column 1 is the one recoloured.
    EXPECT_EQ(table->topLevelItem(2)->foreground(1).color(), QColor::fromRgbF(0.3f, 0.8f, 0.3f, 1.0f));

    const QImage shot = sheet->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    shot.save(t.abs(QStringLiteral("sheet.png")));
    sheet->closeSheet();
    // Processing ordinary events would not deliver a deleteLater made at this loop level; asking
    // for DeferredDelete by type does, and the QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

// A sheet over a browser window is window-modal on it; with no window it is a free window (it
// would otherwise run unseen); closing it abandons the items being read.
TEST(ZKChecksumWindowController, SheetOnAWindowOrFreeAndClosingStopsIt)
{
    TestDir t;
    const QString big = t.file(QStringLiteral("big"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // 1 << 30 is 1073741824 bytes, all a hole: it costs almost no disk space but takes long
        // enough to digest that the sheet is still busy when checked below. The block closes the
        // file before the sheet opens it.
        ASSERT_TRUE(f.resize(qint64(1) << 30));
    }
    QMainWindow browser;
    browser.show();
    QPointer<ZKChecksumWindowController> onWindow = ZKChecksumWindowController::showChecksumType(ZKDigester::SHA1, 0, {ZKFileDesc::descNoResolve(big)}, &browser);
    EXPECT_EQ(onWindow->parentWidget(), &browser);
    EXPECT_EQ(onWindow->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(onWindow->isVisible());
    ZKChecksumModel *model = onWindow->model();
    EXPECT_TRUE(model->processing());
    EXPECT_TRUE(onWindow->findChild<QProgressBar *>(QStringLiteral("busy"))->isVisible());
    onWindow->findChild<QPushButton *>(QStringLiteral("close"))->click();
    // The sheet is hidden as soon as Close is clicked, but the object lives until the deferred
    // deletes are sent.
    EXPECT_FALSE(onWindow->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(onWindow.isNull());

    QPointer<ZKChecksumWindowController> free = ZKChecksumWindowController::showChecksumType(ZKDigester::MD5, 0, {ZKFileDesc::descNoResolve(big)}, nullptr);
    EXPECT_TRUE(free->isWindow());
    EXPECT_TRUE(free->isVisible());
    EXPECT_EQ(free->windowModality(), Qt::NonModal);
    // Closed through QWidget::close() this time, the way a window manager closes a window, rather
    // than by the button.
    free->close();
}

// The plug-in's item: "Calculate Checksum" (itself MD5) with one item per digest, disabled
// without a selection; an item opens a sheet of its digest over the host's selection.
TEST(ZKDigestpanel, MenuOpensASheetPerDigest)
{
    TestDir t;
    const QString a = t.file(QStringLiteral("a"), "a");
    ZKCocoaPluginHost host(ZKFileDescList{ZKFileDesc::descNoResolve(a), ZKFileDesc::descNoResolve(t.file(QStringLiteral("b"), "b")),
                                          ZKFileDesc::descNoResolve(t.file(QStringLiteral("c"), "c"))});
    ZKDigestpanel plugin(&host);
    // The caller owns the returned action, hence the unique_ptr.
    std::unique_ptr<QAction> item(plugin.menuItem());
    EXPECT_EQ(item->text(), QStringLiteral("Calculate Checksum"));
    ASSERT_TRUE(item->menu());
    QStringList titles;
    for (QAction *a : item->menu()->actions())
        titles << a->text();
    // The order matters beyond the menu's looks: the cases below pick actions by index, 5 for
    // SHA-256 and 8 for BLAKE2b-512.
    EXPECT_EQ(titles, (QStringList{"MD2...", "MD4...", "MD5...", "SHA-1...", "SHA-224...", "SHA-256...", "SHA-384...",
                                   "SHA-512...", "BLAKE2b-512...", "CRC32..."}));
    std::unique_ptr<QAction> contextual(plugin.contextualMenuItem());
    EXPECT_EQ(contextual->menu()->actions().size(), 10);
    // The menu is never shown here, so the signal that comes before showing is emitted by hand;
    // the enabled states are read after it.
    Q_EMIT item->menu()->aboutToShow();
    EXPECT_TRUE(item->menu()->actions()[5]->isEnabled());

    struct Case {
        QAction *action;
        const char *name;
    } cases[] = {{item->menu()->actions()[5], "SHA2 (256)"}, {item.get(), "MD5"}, {item->menu()->actions()[8], "BLAKE2b (512)"}};
    for (const Case &c : cases) {
        c.action->trigger();
        // Triggering returns no sheet, so it is sought among the top-level widgets; the visibility
        // test passes over one that is closed but not yet deleted.
        const auto sheets = QApplication::topLevelWidgets();
        ZKChecksumWindowController *sheet = nullptr;
        for (QWidget *w : sheets)
            if (auto *s = qobject_cast<ZKChecksumWindowController *>(w); s && s->isVisible())
                sheet = s;
        ASSERT_TRUE(sheet) << c.name;
        EXPECT_EQ(sheet->model()->checksumName(), QString::fromLatin1(c.name));
        waitForRows(sheet->model());
        EXPECT_EQ(sheet->model()->checksumDictionaries().size(), 3);
        sheet->closeSheet();
        // The sheet is deleted before the next case, so the next search can find only the sheet
        // that case opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ZKCocoaPluginHost none(ZKFileDescList{});
    ZKDigestpanel empty(&none);
    std::unique_ptr<QAction> disabled(empty.menuItem());
    Q_EMIT disabled->menu()->aboutToShow();
    for (QAction *a : disabled->menu()->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

// A checksum file dropped on the sheet is compared as Compare with File… does; the sheet says
// how many items it lists, or why it was refused.
TEST(ZKChecksumWindowController, ADroppedChecksumFileIsCompared)
{
    TestDir t;
    const QString a = t.file(QStringLiteral("a"), "a");
    QPointer<ZKChecksumWindowController> sheet =
        ZKChecksumWindowController::showChecksumType(ZKDigester::MD5, 0, {ZKFileDesc::descNoResolve(a)}, nullptr);
    waitForRows(sheet->model());
    auto *message = sheet->findChild<QLabel *>(QStringLiteral("message"));
    // Both cases use the same sheet, so their order counts: the refused file comes second and must
    // also clear the "matches" left by the first. Its content is given with a length of 3 because
    // its leading NUL would otherwise end it at 0 bytes.
    struct Case {
        QString file;
        QString says;
        QString status;
    } cases[] = {
        {t.file(QStringLiteral("MD5SUMS"), md5("a").toLatin1() + "  a\n"), QStringLiteral("1"), QStringLiteral("matches")},
        {t.file(QStringLiteral("binary"), QByteArray("\0\1\2", 3)), QStringLiteral("not a checksum file"), QString()},
    };
    for (const Case &c : cases) {
        // The drag events keep only a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.file)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sheet, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Connected before the drop is sent, so a file read at once is not missed. The signal is
        // expected for the refused file too.
        QSignalSpy read(sheet->model(), &ZKChecksumModel::checksumFileRead);
        QCoreApplication::sendEvent(sheet, &drop);
        ASSERT_TRUE(read.wait(10000));
        EXPECT_TRUE(message->text().contains(c.says)) << message->text().toStdString();
        EXPECT_EQ(column(sheet->model()->checksumDictionaries(), "ZKStatus"), QStringList{c.status});
    }
    sheet->closeSheet();
}
