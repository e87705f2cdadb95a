// The previewers over real files: which one takes each kind and what it shows, text read in its
// encoding and cut at the limit, special files never opened, pages and pictures, and that only the
// newest selection ever reaches the screen.

#include "PreviewFixture.h"

#include "QOCenteredTextViewController.h"
#include "QOImageViewController.h"
#include "QOPDFViewController.h"
#include "QOQuickLookPreViewController.h"
#include "QOTextPreView.h"
#include "QOTextPreViewController.h"
#include "QORTFReader.h"
#include "QOSyntaxHighlighter.h"
#include "QOWebViewController.h"
#include "ZKPropertyList.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "Unprivileged.h"

#include <sys/xattr.h>

using namespace std::chrono_literals;

namespace {
// A negative outcome is given this long to appear.
constexpr int kGrace = 1500;   // ms
} // namespace

class Previewers : public PreviewFixture {};

TEST_F(Previewers, EachKindGoesToItsPreviewer)
{
    // The items are built by a function given the fixture, because the files live in the test's
    // own directory and are created only when the case's turn comes.
    struct Case {
        const char *name;
        std::function<ZKFileDescList(Previewers &)> items;
        QString page;
        quint64 tag;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Previewers &) { return ZKFileDescList{}; }, QStringLiteral("QOPreviewEmptyView"), QOPreviewSettings::Other},
        {"plain text", [](Previewers &t) { return ZKFileDescList{t.file("notes.txt", "hello")}; }, QStringLiteral("QOTextPreView"),
         QOPreviewSettings::PlainText},
        {"source code", [](Previewers &t) { return ZKFileDescList{t.file("main.cpp", "int main() {}\n")}; },
         QStringLiteral("QOTextPreView"), QOPreviewSettings::PlainText},
        {"PDF", [](Previewers &t) { return ZKFileDescList{t.file("doc.pdf", pdfBytes(2))}; }, QStringLiteral("QOPDFView"),
         QOPreviewSettings::PDF},
        {"HTML", [](Previewers &t) { return ZKFileDescList{t.file("page.html", "<html><body><b>Hi</b></body></html>")}; },
         QStringLiteral("QOWebView"), QOPreviewSettings::HTML},
        {"picture", [](Previewers &t) { return ZKFileDescList{t.file("red.png", pngBytes({20, 10}, Qt::red))}; },
         QStringLiteral("QOImageView"), QOPreviewSettings::Image},
        {"several items", [](Previewers &t) { return ZKFileDescList{t.file("a.txt", "a"), t.file("b.txt", "b")}; },
         QStringLiteral("QOImageView"), QOPreviewSettings::Image},
        {"folder", [](Previewers &t) { return ZKFileDescList{ZKFileDesc::descNoResolve(t.dir.dir("folder"))}; },
         QStringLiteral("QOQuickLookView"), QOPreviewSettings::Other},
        {"film", [](Previewers &t) { return ZKFileDescList{t.file("clip.mp4", QByteArray(64, '\0'))}; },
         QStringLiteral("QOQuickLookView"), QOPreviewSettings::Movie},
        {"FIFO named .txt", [](Previewers &t) { return ZKFileDescList{t.fifo("pipe.txt")}; }, QStringLiteral("QOQuickLookView"),
         QOPreviewSettings::Other},
        {"gone", [](Previewers &) { return ZKFileDescList{ZKFileDesc::descNoResolve(QStringLiteral("/nonexistent/x.txt"))}; },
         QStringLiteral("QOPreviewEmptyView"), QOPreviewSettings::Other},
    };
    show();
    // Page and tag are checked separately because they do not map one to one: a film, a folder and
    // a pipe share a page but not all share a tag, and several text files together go to the image
    // page.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // From a known other page each time, so that the wanted page must be brought forward.
        select({file("start.dat", QByteArray(1, '\x01'))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOQuickLookView"); }));
        select(c.items(*this));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownPage() == c.page; })) << shownPage().toStdString();
        EXPECT_EQ(tag(), c.tag);
    }
}

TEST_F(Previewers, WhatEachPreviewerShows)
{
    show();
    select({file("notes.txt", "first line\nsecond line\n")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOTextPreView"); }));
    // This pointer is kept across the later selections: the outer text view stays, while the
    // editor inside it comes and goes.
    QOTextPreView *text = pane->textViewController()->textPreView();
    ASSERT_TRUE(text->textView());
    EXPECT_EQ(text->textView()->toPlainText(), QStringLiteral("first line\nsecond line\n"));
    EXPECT_TRUE(text->textView()->isReadOnly());
    EXPECT_EQ(text->textView()->font(), pane->settings()->textFont());

    select({file("doc.pdf", pdfBytes(11))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOPDFView"); }));
    EXPECT_EQ(pane->pdfViewController()->pageCount(), 11);
    // The page count is that of the whole document, while the pages laid out stop at the limit.
    // Eleven pages are needed for the two numbers to differ.
    EXPECT_EQ(pane->pdfViewController()->shownPages(), QOPDFViewController::kPageLimit);
    // The text previewer left behind gave up its view.
    EXPECT_EQ(text->textView(), nullptr);

    select({file("broken.pdf", "%PDF-1.4\nthis is not a document")});
    // The PDF page is already in front from the document before, so the wait is on the message;
    // waiting for the page would end before the load had failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->pdfViewController()->message().isEmpty(); }));
    EXPECT_EQ(shownPage(), QStringLiteral("QOPDFView"));
    EXPECT_EQ(pane->pdfViewController()->shownPages(), 0);

    select({file("big.png", pngBytes({1600, 800}, Qt::blue))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOImageView"); }));
    // Decoded no larger than the pane.
    const QImage shown = pane->imageViewController()->shownImage();
    EXPECT_LE(shown.width(), 400);
    // The picture is twice as wide as high, and scaling has to keep that exactly: at a width of
    // 400 the height is 200.
    EXPECT_EQ(shown.width(), shown.height() * 2);
    // The centre pixel is read, well away from edges that scaling could blend.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::blue));

    select({file("song.mp3", QByteArray(64, '\0'))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOQuickLookView"); }));
    // The file holds 64 zero bytes, so the audio tag here comes from the name and not from the
    // content.
    EXPECT_EQ(pane->settings()->previewTag(), QOPreviewSettings::Audio);
    EXPECT_EQ(pane->quickLookViewController()->facts().value(0), QStringLiteral("song.mp3"));
}

TEST_F(Previewers, HtmlMovesToTheTextPreviewerWhenAskedToShowItAsText)
{
    show();
    select({file("page.html", "<p>para</p>")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOWebView"); }));
    // No new selection is made: the change of the setting alone has to send the same file to the
    // other previewer.
    pane->settings()->setShowsHtmlAsText(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOTextPreView"); }));
    EXPECT_EQ(pane->textViewController()->textPreView()->textView()->toPlainText(), QStringLiteral("<p>para</p>"));
    // The tag stays HTML although the text previewer is showing it. The settings pane picks its
    // groups by tag, so the option that switches back remains on offer.
    EXPECT_EQ(tag(), QOPreviewSettings::HTML);
}

TEST_F(Previewers, OnlyTheNewestSelectionReachesTheScreen)
{
    show();
    // A load still running when the selection empties does not land over the empty tab.
    select({file("doc.pdf", pdfBytes(8))});
    // No wait separates the two selections, so the PDF load may still be running when the
    // selection empties.
    select({});
    // qWaitFor returns true as soon as its condition holds, so expecting false means the condition
    // stayed false for the whole grace time. The empty page must already be in front when the wait
    // begins, and nothing may replace it for 1500 ms.
    EXPECT_FALSE(QTest::qWaitFor([&] { return shownPage() != QStringLiteral("QOPreviewEmptyView"); }, kGrace));
    EXPECT_EQ(tag(), QOPreviewSettings::Other);

    // Nor over a later item of another previewer.
    select({file("slow.pdf", pdfBytes(8))});
    // Again without a wait. The PDF result and the text result belong to different previewers, so
    // the check has to hold across them and not just within one.
    select({file("last.txt", "the last one")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOTextPreView"); }));
    EXPECT_FALSE(QTest::qWaitFor([&] { return shownPage() != QStringLiteral("QOTextPreView"); }, kGrace));
    EXPECT_EQ(pane->textViewController()->textPreView()->textView()->toPlainText(), QStringLiteral("the last one"));

    // Stepping through many files: the last is what shows.
    ZKFileDescList last;
    // The files hold "0" to "39", each selected without waiting for the one before, so many loads
    // can be superseded before they finish.
    for (int i = 0; i < 40; ++i) {
        last = {file(QStringLiteral("step%1.txt").arg(i), QByteArray::number(i))};
        select(last);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The editor may be absent while a load is under way, so it is checked before it is read.
        QPlainTextEdit *e = pane->textViewController()->textPreView()->textView();
        return e && e->toPlainText() == QStringLiteral("39");
    }));
    // Reaching "39" is not enough, as an older load could still finish afterwards. The text is
    // watched for a further 500 ms.
    EXPECT_FALSE(QTest::qWaitFor([&] { return pane->textViewController()->textPreView()->textView()->toPlainText() != QStringLiteral("39"); },
                                 kGrace / 3));
}

TEST_F(Previewers, HidingThePaneDropsTheLoadInFlight)
{
    show();
    select({file("doc.pdf", pdfBytes(8))});
    // Hidden and shown again with no wait in between. The document still has to appear, so the
    // update on showing must not be lost along with the load that hiding dropped.
    pane->hide();
    pane->show();   // shows again: updates once for the same selection
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOPDFView"); }));
    // Set on the host directly instead of through select(). The selection is now empty while the
    // pane is about to be hidden, and the PDF page must stay in front all the same.
    host.selection = {};
    pane->hide();
    // While hidden nothing changes, and no earlier load comes to the front.
    EXPECT_FALSE(QTest::qWaitFor([&] { return shownPage() != QStringLiteral("QOPDFView"); }, kGrace / 3));
}

TEST(TextReading, EncodingsTruncationAndSpecialFiles)
{
    TestDir dir;
    const QString sample = QStringLiteral("Grüße, 日本語のテキスト\n");
    // An asked encoding of 0 means detection. The UTF-16 case copies the string's units in host
    // order behind an FF FE mark, so it holds on a little-endian machine; the mark itself must not
    // come back in the text. The Shift-JIS case also shows that CR LF line ends pass through
    // unchanged. An empty file is no error and counts as UTF-8.
    struct Case {
        const char *name;
        QByteArray bytes;
        QOStringEncoding asked;
        QOStringEncoding expected;
        QString text;
    } const cases[] = {
        {"UTF-8, detected", sample.toUtf8(), 0, QOUTF8StringEncoding, sample},
        {"Shift-JIS, detected", QByteArray("\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x82\xc5\x82\xb7\x81\x42\r\n").repeated(20), 0,
         QOShiftJISStringEncoding, QStringLiteral("日本語のテキストです。\r\n").repeated(20)},
        {"UTF-16 with its mark, detected", QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char *>(sample.utf16()), sample.size() * 2), 0,
         QOUnicodeStringEncoding, sample},
        {"Latin-1, as the record asks", QByteArray("caf\xe9\n"), QOISOLatin1StringEncoding, QOISOLatin1StringEncoding,
         QStringLiteral("café\n")},
        {"empty", QByteArray(), 0, QOUTF8StringEncoding, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("t.txt"), c.bytes);
        // Called without any pane or event loop: the reader takes a native path and returns text,
        // encoding, error and the truncated flag together.
        const auto t = QOTextPreViewController::readText(QFile::encodeName(path), c.asked);
        EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        EXPECT_EQ(t.encoding, c.expected);
        EXPECT_EQ(t.text, c.text);
        EXPECT_FALSE(t.truncated);
    }
    // Cut at the limit, on a character boundary.
    const QString longer = dir.file(QStringLiteral("long.txt"), QStringLiteral("ééééé").toUtf8());
    // Each é takes two bytes in UTF-8, so the file has 10. A limit of 5 covers two whole letters
    // and half of the third; the half is dropped rather than decoded as a replacement character,
    // which leaves 4 bytes of text.
    const auto cut = QOTextPreViewController::readText(QFile::encodeName(longer), 0, 5);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.text, QStringLiteral("éé"));
    // A pipe is never opened (opening it to read would wait for a writer).
    const QString pipe = dir.abs(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const auto refused = QOTextPreViewController::readText(QFile::encodeName(pipe), 0);
    // The refusal comes back as an error with no text, which keeps it apart from the empty file
    // above, where the error is empty too.
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(refused.text.isEmpty());
}

TEST_F(Previewers, TheTextPaneSaysWhenTheFileWasCut)
{
    show();
    // Each line is 80 bytes with its newline. Dividing the limit by 80 and adding 10 lines passes
    // the limit by more than 720 bytes, whatever remainder the division drops.
    QByteArray lines = QByteArray(79, 'x') + '\n';
    lines = lines.repeated(QOTextPreViewController::kTextLimit / lines.size() + 10);
    select({file("huge.log", lines)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOTextPreView"); }, 20000));
    QOTextPreView *view = pane->textViewController()->textPreView();
    EXPECT_FALSE(view->truncationNotice().isEmpty());
    // Cut at the limit, back to the end of a line.
    const qsizetype shown = view->textView()->toPlainText().size();
    EXPECT_LE(shown, QOTextPreViewController::kTextLimit);
    // Going back to the end of a line gives up at most 79 of the 80 bytes. The text is ASCII, so
    // characters can be compared with a limit in bytes.
    EXPECT_GT(shown, QOTextPreViewController::kTextLimit - 80);
    select({file("small.txt", "x")});
    // The editor is checked for null first because it may be gone between the two files.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->textView() && view->textView()->toPlainText() == QStringLiteral("x"); }));
    EXPECT_TRUE(view->truncationNotice().isEmpty());
}

TEST_F(Previewers, PagesNeverReachTheNetwork)
{
    // A real listener on a free local port, so that an attempt to fetch anything shows up as a
    // connection.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort());
    dir.file(QStringLiteral("local.png"), pngBytes({4, 4}, Qt::green));
    // Each kind of reference that could cause a fetch carries its own name under the listener's
    // address: a script's redirect, a stylesheet, a picture and a link. The one relative picture
    // lies beside the page on disk.
    const QByteArray html = QStringLiteral("<html><head><script>location='%1x'</script><link rel=stylesheet href='%1s.css'></head>"
                                           "<body><img src='%1a.png'><img src='local.png'><a href='%1'>link</a></body></html>")
                                .arg(remote)
                                .toUtf8();
    show();
    select({file("page.html", html)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOWebView"); }));
    QOWebPreView *web = pane->webViewController()->webView();
    ASSERT_TRUE(web);
    // Asking for the size makes the document lay itself out, and the repaint then draws it, so
    // pictures are requested before the checks. Without these steps the list of refusals might be
    // empty merely because nothing had been asked for yet.
    web->document()->documentLayout()->documentSize();
    web->repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(web->refusedResources().contains(QUrl(remote + QStringLiteral("a.png"))));
    // Waits up to 200 ms for a connection and expects none.
    EXPECT_FALSE(listener.waitForNewConnection(200));
    // The local picture is there.
    EXPECT_TRUE(web->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("local.png"))).isValid());
}

namespace {
// Null whenever the text previewer has no editor, so the waits below test the pointer before
// reading from it.
QPlainTextEdit *textView(QOPreviewMainViewController *pane)
{
    return pane->textViewController()->textPreView()->textView();
}
} // namespace

TEST_F(Previewers, EditsAreSavedInTheEncodingTheFileWasReadWith)
{
    // The byte E9 followed by a newline is not valid UTF-8, so this file depends on the encoding
    // set in the record below.
    const ZKFileDescPtr latin = file("latin.txt", "caf\xe9\n");
    const QByteArray path = latin->nativePath();
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    // Some file systems refuse user attributes. The result is remembered so that the later check
    // runs only where the attribute could be set.
    const bool xattrs = ::setxattr(path.constData(), "user.xdg.comment", "kept", 4, 0) == 0;
    pane->settings()->setTextEncoding(QOISOLatin1StringEncoding);
    show();
    select({latin});
    ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && textView(pane)->toPlainText() == QStringLiteral("café\n"); }));
    QOTextPreView *view = pane->textViewController()->textPreView();
    EXPECT_TRUE(textView(pane)->isReadOnly());
    // With edit mode off the editor is read-only and there is nothing to save; the button comes
    // alive once the text has been changed in edit mode.
    EXPECT_FALSE(view->saveButton()->isEnabled());
    view->editButton()->click();
    ASSERT_FALSE(textView(pane)->isReadOnly());
    textView(pane)->selectAll();
    textView(pane)->insertPlainText(QStringLiteral("crème brûlée\n"));
    ASSERT_TRUE(view->saveButton()->isEnabled());
    view->saveButton()->click();
    // One byte per accented letter: E8, FB and E9. The literal is split after E9 because a hex
    // escape takes in all hex digits that follow, and the next letter, e, is one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir.read(QStringLiteral("latin.txt")) == QByteArray("cr\xe8me br\xfbl\xe9" "e\n"); }));
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    // A save that replaced the file with a newly created one would lose the mode unless it was
    // carried over, and likewise the attribute checked next.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (xattrs) {
        char value[8] = {};
        // getxattr returns the length of the value, which is 4 for "kept".
        EXPECT_EQ(::getxattr(path.constData(), "user.xdg.comment", value, sizeof value), 4);
    }
    // The new bytes can be on disk before the pane has finished with the save. The disabled button
    // marks its end, and the second edit must not begin earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->saveButton()->isEnabled(); }));

    // Text Latin-1 cannot hold: asked first, then saved as UTF-8 and read back as such.
    Answerer answer([](QMessageBox *) { return QStringLiteral("Save as UTF-8"); });
    // Edit mode outlasts the save, so the edit button is not clicked again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && !textView(pane)->isReadOnly(); }));
    textView(pane)->selectAll();
    textView(pane)->insertPlainText(QStringLiteral("日本語\n"));
    view->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dir.read(QStringLiteral("latin.txt")) == QStringLiteral("日本語\n").toUtf8(); }));
    // One question for the one save that needed it; the first save, which Latin-1 could hold, was
    // made before the answerer existed.
    EXPECT_EQ(answer.seen().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && textView(pane)->toPlainText() == QStringLiteral("日本語\n"); }));
}

TEST_F(Previewers, EditsNotSavedAreSavedOrDiscardedBeforeAnotherItemShows)
{
    // The same steps run once per answer, and the file must end up matching it: "one\n" when the
    // edits are dropped, "edited\n" when they are kept.
    struct Case {
        const char *answer;
        QByteArray fileAfter;
    } const cases[] = {{"Discard", "one\n"}, {"Save", "edited\n"}};
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Written anew in each round. The second round also starts from two.txt on screen, so the
        // wait for "one\n" cannot be met by old text.
        const ZKFileDescPtr edited = file("one.txt", "one\n");
        select({edited});
        ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && textView(pane)->toPlainText() == QStringLiteral("one\n"); }));
        pane->textViewController()->textPreView()->editButton()->click();
        textView(pane)->selectAll();
        textView(pane)->insertPlainText(QStringLiteral("edited\n"));
        // The same item again keeps the edits, without a question.
        Answerer answer([&](QMessageBox *) { return QString::fromLatin1(c.answer); });
        select({edited});
        // Read straight after the selection, with no wait: selecting the item already shown must
        // not replace the edited text even for a moment.
        EXPECT_EQ(textView(pane)->toPlainText(), QStringLiteral("edited\n"));
        EXPECT_TRUE(answer.seen().isEmpty());
        select({file("two.txt", "two\n")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && textView(pane)->toPlainText() == QStringLiteral("two\n"); }));
        EXPECT_EQ(answer.seen().size(), 1);
        // By the time the second file shows, the first must already be settled on disk, so there
        // is no wait here. Showing the next item before the save was done would fail this check.
        EXPECT_EQ(dir.read(QStringLiteral("one.txt")), c.fileAfter);
    }
}

TEST_F(Previewers, OnlyTextReadWholeAndCleanCanBeEdited)
{
    // Editing is refused where saving would damage the file: bytes that did not decode would be
    // written back as something else, and a file cut at the limit would lose its tail.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool editable;
    } const cases[] = {
        {"plain", "fine\n", true},
        {"plain again", "good\n", true},
        {"undecodable bytes", "ok \xff\xfe\xfd bad\n", false},
        {"longer than shown", QByteArray(79, 'x').append('\n').repeated(QOTextPreViewController::kTextLimit / 80 + 10), false},
    };
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last two cases ask for UTF-8 outright, so detection cannot choose an encoding in
        // which the bytes FF FE FD are valid.
        pane->settings()->setTextEncoding(c.editable ? 0 : QOUTF8StringEncoding);
        // The reference points into the array, so the subtraction gives the case's index and the
        // files are named e0.txt to e3.txt.
        select({file(QStringLiteral("e%1.txt").arg(int(&c - cases)), c.bytes)});
        // The first two characters differ from case to case ("fi", "go", "ok", "xx"), so the wait
        // cannot be satisfied by the text of the case before.
        const QString start = QString::fromUtf8(c.bytes.left(2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && textView(pane)->toPlainText().startsWith(start); }, 20000));
        EXPECT_EQ(pane->textViewController()->isEditable(), c.editable);
        EXPECT_EQ(pane->textViewController()->textPreView()->editButton()->isEnabled(), c.editable);
        // Tried through the controller as well as the button: a request for edit mode on such a
        // file must leave it off.
        pane->textViewController()->setEditMode(true);
        EXPECT_EQ(pane->textViewController()->editMode(), c.editable);
        // Turned off again so that the next case starts outside edit mode.
        pane->textViewController()->setEditMode(false);
    }
}

TEST_F(Previewers, ASaveTheFolderRefusesSaysSoAndLeavesTheFile)
{
    const QString folder = dir.dir(QStringLiteral("locked"));
    const ZKFileDescPtr item = ZKFileDesc::descNoResolve(dir.file(QStringLiteral("locked/kept.txt"), "kept\n"));
    // The file itself is open to everyone, while its folder can be written by its owner alone. The
    // save fails all the same, so it needs to write in the folder and does not fall back on
    // overwriting the file in place.
    ASSERT_EQ(::chmod(item->nativePath().constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // Root is not held back by permission bits, so the refusal can be seen only without its
    // privileges. An ASSERT that fails in here leaves the lambda, not the test.
    runAsUnprivileged([&] {
        item->refresh();
        show();
        select({item});
        ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && textView(pane)->toPlainText() == QStringLiteral("kept\n"); }));
        pane->textViewController()->setEditMode(true);
        ASSERT_TRUE(pane->textViewController()->editMode());
        textView(pane)->selectAll();
        textView(pane)->insertPlainText(QStringLiteral("lost?\n"));
        Answerer answer([](QMessageBox *) { return QStringLiteral("OK"); });
        // Starts as true, so ending as false proves that the callback ran and reported failure.
        // The callback writes to this local and is checked without a wait, so it has to run before
        // save() returns.
        bool saved = true;
        pane->textViewController()->save([&](bool ok) { saved = ok; }, true);
        EXPECT_FALSE(saved);
        // value(0) gives an empty string when no box appeared, so that case fails the comparison
        // instead of reading past the end of the list.
        EXPECT_EQ(answer.seen().value(0), QStringLiteral("The document could not be saved."));
        EXPECT_EQ(dir.read(QStringLiteral("locked/kept.txt")), QByteArray("kept\n"));
        // The edits stay in the pane.
        EXPECT_EQ(textView(pane)->toPlainText(), QStringLiteral("lost?\n"));
        // The pane must still count the text as unsaved, or moving to another item would drop it
        // without a question.
        EXPECT_TRUE(pane->textViewController()->hasUnsavedEdits());
    });
}

namespace {
// The coloured ranges of the text view, as (text, format) pairs in order.
QList<std::pair<QString, QTextCharFormat>> colouredPieces(QPlainTextEdit *edit)
{
    // The colours are read from each block's layout, since they are laid over the text there and
    // not stored in the document's own character formats. Starts are relative to the block, so
    // each piece is cut from that block's text.
    QList<std::pair<QString, QTextCharFormat>> out;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange &r : b.layout()->formats())
            out << std::pair{b.text().mid(r.start, r.length), r.format};
    return out;
}
} // namespace

TEST_F(Previewers, SourceTextIsColouredAndNoRangeIsLostBetweenBatches)
{
    // With no language definition for C++ there would be no colours to check, so the test is
    // skipped rather than failed.
    if (QOSyntaxHighlighter::languageForFileName(QStringLiteral("x.cpp")).isEmpty())
        GTEST_SKIP() << "source-highlight's language files are not installed";
    QByteArray source;
    const int lines = 407;   // more ranges than one batch holds, and a part of one left at the end
    for (int i = 0; i < lines; ++i)
        source += "int value" + QByteArray::number(i) + " = " + QByteArray::number(i) + "; // née\n";
    show();
    select({file("many.cpp", source)});
    QOTextPreViewController *text = pane->textViewController();
    // Some ranges arrive before others, so a count above zero is not enough: the counts below are
    // meaningful only once colouring has stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && !textView(pane)->toPlainText().isEmpty() && text->colouredRanges() > 0 && !text->isColouring(); }, 20000));
    const auto pieces = colouredPieces(textView(pane));
    // Each line has exactly one "int", so the total must be 407. A range dropped between batches
    // would make it smaller, and one delivered twice would make it larger.
    int types = 0;
    for (const auto &[piece, format] : pieces)
        if (piece == QStringLiteral("int"))
            ++types;
    EXPECT_EQ(types, lines);
    // Each line's comment is coloured to its end, after a character beyond ASCII: measured in
    // characters, not bytes.
    int comments = 0;
    for (QTextBlock b = textView(pane)->document()->begin(); b.isValid(); b = b.next()) {
        // In the first line, "int value0 = 0; // née", the comment starts at character 16. It is 6
        // characters but 7 bytes long, so offsets counted in bytes would slip by one more
        // character with each line.
        const int at = int(b.text().indexOf(QStringLiteral("//")));
        // The source ends in a newline, so the document has a last, empty block with no comment in
        // it.
        if (at < 0)
            continue;
        // The comment may be made up of several ranges, so they are joined before comparing. A
        // gap, an overlap or a range out of order spoils the result.
        QString coloured;
        for (const QTextLayout::FormatRange &r : b.layout()->formats())
            if (r.start >= at)
                coloured += b.text().mid(r.start, r.length);
        // The comparison adds 1 when it holds and 0 otherwise.
        comments += coloured == QStringLiteral("// née");
    }
    EXPECT_EQ(comments, lines);
    // Confirms that the source really needed more than one batch, without which the counts above
    // would say nothing about the joins.
    EXPECT_GT(pieces.size(), QOSyntaxHighlighter::kBatchSize);

    // Colouring off: the same file plain.
    pane->settings()->setColorizesSyntax(false);
    // The text has to be there as well, because an empty editor has no coloured pieces either and
    // would end the wait too soon.
    ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && !textView(pane)->toPlainText().isEmpty() && colouredPieces(textView(pane)).isEmpty(); }));
    EXPECT_EQ(text->colouredRanges(), 0);
}

TEST(SyntaxHighlighter, ThemesAndLanguages)
{
    const QStringList themes = QOSyntaxHighlighter::availableStyles();
    ASSERT_FALSE(themes.isEmpty());
    EXPECT_EQ(themes.first(), QString());
    const QFont font(QStringLiteral("Monospace"), 10);
    // Ours is light with black text; an unknown name falls back to it.
    const auto ours = QOSyntaxHighlighter::theme(QString(), font);
    EXPECT_EQ(ours.background, QColor(Qt::white));
    EXPECT_EQ(ours.foreground, QColor(Qt::black));
    EXPECT_TRUE(ours.elements.contains(QStringLiteral("keyword")));
    // The element maps are compared as a whole, so the fallback has to match in each entry and not
    // just in its colours.
    EXPECT_EQ(QOSyntaxHighlighter::theme(QStringLiteral("no such theme"), font).elements, ours.elements);
    // Starts after the first entry, which was checked above on its own. Every installed theme must
    // load with some formats and a usable background.
    for (const QString &name : themes.mid(1)) {
        SCOPED_TRACE(name.toStdString());
        const auto t = QOSyntaxHighlighter::theme(name, font);
        EXPECT_FALSE(t.formats.isEmpty());
        EXPECT_TRUE(t.background.isValid());
    }
    // Only these lookups need the installed language files, so the rest of the test still runs
    // without them.
    if (!QOSyntaxHighlighter::languageForFileName(QStringLiteral("x.cpp")).isEmpty()) {
        // Makefile has no extension, so the whole name has to be recognised. An extension nobody
        // knows gives an empty name rather than a guess.
        EXPECT_EQ(QOSyntaxHighlighter::languageForFileName(QStringLiteral("Makefile")), QStringLiteral("makefile.lang"));
        EXPECT_EQ(QOSyntaxHighlighter::languageForFileName(QStringLiteral("notes.unknownext")), QString());
    }
    // A stop asked for ends the work at once.
    int batches = 0;
    // The stop callback says yes from the first time it is asked. Being stopped is not a failure,
    // so the call still returns true, but it must not deliver even one batch of these 2000 lines.
    EXPECT_TRUE(QOSyntaxHighlighter::highlight(QStringLiteral("cpp.lang"), QStringLiteral("int x;\n").repeated(2000), ours,
                                               [&](QList<QOSyntaxHighlighter::Range> &&) { ++batches; }, [] { return true; }));
    EXPECT_EQ(batches, 0);
}

TEST(RTFReader, TextStylesEscapesAndWhatIsNotShown)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red255\\green0\\blue0;}"
                           "{\\*\\generator Hidden 1.0;}{\\info{\\title Not shown}}"
                           "Plain {\\b bold} {\\i\\cf1 red italic}\\par "
                           "caf\\'e9 \\u8364? \\{braces\\} back\\\\slash\\tab end\\par}";
    const QList<QORTFReader::Run> runs = QORTFReader::read(rtf, QFont());
    EXPECT_EQ(QORTFReader::plainText(runs), QStringLiteral("Plain bold red italic\ncafé € {braces} back\\slash\tend\n"));
    // Both start as false, so a missing run, or one split differently, fails the test just as a
    // wrong style does.
    bool sawBold = false, sawRed = false;
    for (const QORTFReader::Run &r : runs) {
        if (r.text == QStringLiteral("bold"))
            sawBold = r.format.font().bold();
        // The colour table opens with an empty entry, which takes index 0, so \cf1 is the red that
        // follows it.
        if (r.text == QStringLiteral("red italic"))
            sawRed = r.format.font().italic() && r.format.foreground().color() == QColor(Qt::red);
        // The bold belongs to its group and must not reach the text outside it.
        if (r.text.startsWith(QStringLiteral("Plain")))
            EXPECT_FALSE(r.format.font().bold());
    }
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawRed);
    // Not RTF: nothing.
    EXPECT_TRUE(QORTFReader::read("plain text", QFont()).isEmpty());
    // Groups nested 10,000 deep, and cut off: read without recursion, the text kept.
    const QByteArray deep = "{\\rtf1 " + QByteArray(10000, '{') + "deep" + QByteArray(10000, '}') + " after}";
    // The text after the 10,000 closing braces is expected too, so each level must be left again
    // properly and not merely entered.
    EXPECT_EQ(QORTFReader::plainText(QORTFReader::read(deep, QFont())), QStringLiteral("deep after"));
    // The input ends in the middle of a hex escape that needs two digits. The unfinished escape
    // yields nothing, and the text before it, with its trailing space, is kept.
    EXPECT_EQ(QORTFReader::plainText(QORTFReader::read("{\\rtf1 cut \\'e", QFont())), QStringLiteral("cut "));
}

TEST_F(Previewers, RTFShowsStyledAndNotEditable)
{
    show();
    select({file("letter.rtf", "{\\rtf1\\ansi Dear {\\b reader}\\par}")});
    // The bold word arrives as plain characters in the editor; its styling is carried by the
    // format, so the markup does not appear in the text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return textView(pane) && textView(pane)->toPlainText() == QStringLiteral("Dear reader\n"); }));
    EXPECT_EQ(tag(), QOPreviewSettings::RTF);
    EXPECT_FALSE(pane->textViewController()->isEditable());
    // Named .rtf but not RTF: another previewer's.
    select({file("fake.rtf", "just words")});
    // The content decides here, not the extension: without the RTF opening the file is not given
    // to the text previewer at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOQuickLookView"); }));
}

TEST_F(Previewers, AWebArchiveShowsWithItsOwnPicturesAndNothingFetched)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort());
    const QByteArray html = QStringLiteral("<html><body><p>archived</p><img src='pic.png'><img src='%1gone.png'></body></html>")
                                .arg(remote)
                                .toUtf8();
    // The archive is a property list with the page and its pictures, each under the full address
    // it came from. The page asks for "pic.png" relative to its own address, which resolves to the
    // very address the stored picture carries; that match is how it is found.
    const QVariantMap archive{
        {QStringLiteral("WebMainResource"),
         QVariantMap{{QStringLiteral("WebResourceData"), html},
                     {QStringLiteral("WebResourceURL"), remote + QStringLiteral("page.html")},
                     {QStringLiteral("WebResourceTextEncodingName"), QStringLiteral("UTF-8")}}},
        {QStringLiteral("WebSubresources"),
         QVariantList{QVariantMap{{QStringLiteral("WebResourceURL"), remote + QStringLiteral("pic.png")},
                                  {QStringLiteral("WebResourceData"), pngBytes({3, 3}, Qt::red)}}}},
    };
    show();
    select({file("saved.webarchive", ZKPropertyList::toData(archive))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOWebView") && pane->webViewController()->webView(); }));
    EXPECT_EQ(tag(), QOPreviewSettings::WebArchive);
    QOWebPreView *web = pane->webViewController()->webView();
    EXPECT_TRUE(web->toPlainText().contains(QStringLiteral("archived")));
    // As with a page on disk, layout and painting are forced so that both pictures have been asked
    // for before the refusals are examined.
    web->document()->documentLayout()->documentSize();
    web->repaint();
    QCoreApplication::processEvents();
    // The archive's own picture is served from it; what it does not hold is refused.
    EXPECT_FALSE(web->refusedResources().contains(QUrl(remote + QStringLiteral("pic.png"))));
    EXPECT_TRUE(web->refusedResources().contains(QUrl(remote + QStringLiteral("gone.png"))));
    EXPECT_FALSE(listener.waitForNewConnection(200));

    // A damaged archive says so.
    select({file("broken.webarchive", "bplist00 not really")});
    // The web page is already in front from the archive before, so the message is what tells that
    // the damaged one has been dealt with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->webViewController()->message().isEmpty(); }));
    EXPECT_EQ(shownPage(), QStringLiteral("QOWebView"));
}

TEST_F(Previewers, PDFPagesFollowTheDisplayModeAndScaling)
{
    show();
    select({file("doc.pdf", pdfBytes(4))});
    QOPDFViewController *pdf = pane->pdfViewController();
    // Waits for the four pages as well as the view, since the view can be in front before its
    // pages are laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPage() == QStringLiteral("QOPDFView") && pdf->shownPages() == 4; }));
    EXPECT_EQ(pdf->pagesAcross(), 1);
    // Two pages across, laid out again at once.
    pane->settings()->setPdfDisplayMode(3);
    // The page count is part of the condition, so a layout that has changed its width but not yet
    // placed all four pages does not pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdf->pagesAcross() == 2 && pdf->shownPages() == 4; }));
    pane->settings()->setPdfDisplayMode(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdf->pagesAcross() == 1; }));
    // Not scaled to fit: A6 at its own size (105 mm: about 298 points).
    pane->settings()->setAutoresizesPDF(false);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Labels without a picture are skipped and the first one with a picture decides. Its size
        // is taken in device-independent units, so a high-density screen does not double it, and 2
        // points either way absorb rounding from 297.6.
        for (QLabel *l : pdf->view()->findChildren<QLabel *>())
            if (!l->pixmap().isNull())
                return std::abs(l->pixmap().deviceIndependentSize().width() - 298) <= 2;
        // No page picture exists yet, so the wait goes on.
        return false;
    }));
}
