// The editor's documents over real files: reading, saving in place and as a new file, the
// encodings kept or changed, files that must not be written, and the close question.

#include "ZKDisplayInTextEditorNotificationHandler.h"
#include "ZKDocumentController.h"
#include "ZKEncodingAccessory.h"
#include "ZKNotificationCenter.h"
#include "ZKSimpleAlert.h"
#include "ZKTextCodec.h"
#include "ZKTextDocument.h"
#include "ZKTextDocumentWindow.h"

#include "TestDir.h"
#include "Unprivileged.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// A ceiling, not a delay: qWaitFor runs the event loop and returns as soon as its condition holds,
// so the full 30 seconds pass only when the awaited thing never happens.
constexpr int kWaitMsec = 30000;

// Reads a file into a document and waits for the end of the read.
bool readInto(ZKTextDocument &doc, const QString &path, QOStringEncoding encoding = 0)
{
    // Two flags, because a read that fails has still ended: waiting on ok alone would turn a
    // failed read into a 30-second timeout.
    bool finished = false, ok = false;
    // Connected before the read starts, so the signal cannot be missed. The lambda writes to this
    // function's locals, and the single-shot connection drops it after the first signal, so a
    // later read of the same document does not call into a stack frame that is gone.
    QObject::connect(&doc, &ZKTextDocument::readFinished, &doc, [&](bool success, const QString &) {
        finished = true;
        ok = success;
    }, Qt::SingleShotConnection);
    doc.readFromFile(path, encoding);
    // The order of the operands matters: ok gets its value while qWaitFor runs the loop, so it
    // must be looked at after the wait.
    return QTest::qWaitFor([&] { return finished; }, kWaitMsec) && ok;
}

// With ended false, ok is false too, so a save that never reports looks like a refused one. Tests
// that expect a refusal can check ended to tell the two apart.
struct SaveOutcome {
    bool ended = false;
    bool ok = false;
    QString error;
};

// Works whether the callback runs inside saveToFile or later from the event loop, since qWaitFor
// tests its condition before it starts waiting. An encoding of 0 names none, which leaves the
// choice to the document.
SaveOutcome saveAndWait(ZKTextDocument &doc, const QString &path, QOStringEncoding encoding = 0)
{
    SaveOutcome out;
    doc.saveToFile(path, encoding, [&](bool ok, const QString &error) {
        out.ended = true;
        out.ok = ok;
        out.error = error;
    });
    QTest::qWaitFor([&] { return out.ended; }, kWaitMsec);
    return out;
}

// A new cursor stands at position 0. The insertion goes through the QTextDocument, so it sets the
// modified state and the undo stack as typing would, but it does not pass through the view and so
// is not stopped by a read-only one.
void typeAtStart(ZKTextDocument &doc, const QString &text)
{
    QTextCursor cursor(doc.textDocument());
    cursor.insertText(text);
}

// Records the alerts instead of showing them.
struct AlertRecorder {
    // Kept after the presenter returns, so that a test can look at an alert and answer it later
    // through its finish callback.
    QList<ZKSimpleAlert::Alert> alerts;
    // The presenter is shared by the whole process and holds a pointer to this object, so the
    // destructor has to take it away again. Two recorders must not overlap: the first to die would
    // also remove the other's presenter.
    AlertRecorder() { ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; }); }
    ~AlertRecorder() { ZKSimpleAlert::setPresenter({}); }
};

// Follows links. The structure starts zeroed, so if the call fails the mode reads as 0 and a
// comparison with a real mode fails instead of reading garbage. The word struct is needed because
// the function stat hides the type of the same name.
struct stat statOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Hidden and System are asked for so that dot files and odd entries count as well; a temporary
// file with a leading dot would otherwise slip past the checks for leftovers.
QStringList namesIn(const QString &folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden); }
} // namespace

TEST(TextDocument, AnEditedFileIsSavedInItsOwnEncodingWithItsModeAndOwner)
{
    TestDir d;
    // The Latin-1 row has to name its encoding, as its bytes carry no mark to go by. The rows mix
    // Windows, Unix and old Mac line breaks, because a save has to bring back the breaks as well
    // as the encoding.
    const struct {
        const char *name;
        QString text;
        QOStringEncoding encoding;   // what the file is written in
        bool mark;
        QOStringEncoding told;       // what the open panel says (0: found by itself)
    } cases[] = {
        {"Shift_JIS from Windows", QStringLiteral("日本語の文書です。\r\n二行目。\r\n"), QOShiftJISStringEncoding, false, 0},
        {"UTF-16 with a mark", QStringLiteral("Grüße, 世界\n"), QOUTF16LittleEndianStringEncoding, true, 0},
        {"Latin-1", QStringLiteral("Café au lait, façade\n"), QOISOLatin1StringEncoding, false, QOISOLatin1StringEncoding},
        {"old Mac line breaks", QStringLiteral("one\rtwo\rthree"), QOUTF8StringEncoding, false, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = d.file(QStringLiteral("doc%1.txt").arg(++n), *ZKTextCodec::encode(c.text, c.encoding, c.mark));
        // 0640 is neither the 0644 a new file gets under the common umask nor the 0600 of a
        // private temporary file, so a save that forgot to carry the mode over would show.
        d.setMode(QFileInfo(path).fileName(), 0640);
        // Giving a file to another user takes root, so the owner is checked only then. The id
        // differs from root's own 0, which is what a file newly made by this process would have.
        const bool root = ::geteuid() == 0;
        if (root)
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        ZKTextDocument doc;
        ASSERT_TRUE(readInto(doc, path, c.told));
        // Shown as lines, whatever breaks the file uses.
        EXPECT_EQ(doc.string(), QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        EXPECT_EQ(doc.encoding(), c.encoding);
        EXPECT_FALSE(doc.isDocumentEdited());
        // Plain ASCII, which all four encodings can hold, so the edit gives the save no reason to
        // change the encoding.
        typeAtStart(doc, QStringLiteral("ok: "));
        EXPECT_TRUE(doc.isDocumentEdited());

        const SaveOutcome saved = saveAndWait(doc, path);
        ASSERT_TRUE(saved.ok) << saved.error.toStdString();
        EXPECT_FALSE(doc.isDocumentEdited());
        // The expected text is built from c.text with its original breaks, while the document
        // holds plain newlines, so equality proves they were converted back. For the old Mac row
        // that is 4 + 13 = 17 bytes, with two carriage returns. A byte order mark has to stay in
        // front of the inserted text.
        EXPECT_EQ(QFileInfo(path).size(), ZKTextCodec::encode(QStringLiteral("ok: ") + c.text, c.encoding, c.mark)->size());
        EXPECT_EQ(ZKTextCodec::decode(d.read(QFileInfo(path).fileName()), c.encoding).text, QStringLiteral("ok: ") + c.text);
        EXPECT_EQ(*ZKTextCodec::encode(QStringLiteral("ok: ") + c.text, c.encoding, c.mark), d.read(QFileInfo(path).fileName()));
        const struct stat st = statOf(path);
        // The mask drops the file-type bits that st_mode also carries and keeps the permissions
        // with the setuid, setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
    }
    // Nothing but the documents is left in the folder (no temporary files).
    EXPECT_EQ(namesIn(d.path()).size(), 4);
}

TEST(TextDocument, TextTheEncodingCannotHoldIsSavedAsUTF8AndNewDocumentsToo)
{
    TestDir d;
    // A lone E9 byte before a newline is not valid UTF-8, so the read below names Latin-1.
    const QString latin = d.file(QStringLiteral("latin.txt"), QByteArray("caf\xE9\n"));
    ZKTextDocument doc;
    ASSERT_TRUE(readInto(doc, latin, QOISOLatin1StringEncoding));
    typeAtStart(doc, QStringLiteral("日本 "));
    ASSERT_TRUE(saveAndWait(doc, latin).ok);
    // The document takes on the encoding it was really written in; if it still said Latin-1, it
    // would no longer describe the file on disk.
    EXPECT_EQ(doc.encoding(), QOUTF8StringEncoding);
    EXPECT_EQ(d.read(QStringLiteral("latin.txt")), QByteArray("\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9\n"));

    // A new document whose text Latin-1 could hold is still written as UTF-8.
    ZKTextDocument fresh;
    fresh.setString(QStringLiteral("naïve\n"));
    const QString path = d.abs(QStringLiteral("new.txt"));
    ASSERT_TRUE(saveAndWait(fresh, path).ok);
    EXPECT_EQ(d.read(QStringLiteral("new.txt")), QByteArray("na\xC3\xAFve\n"));
    EXPECT_EQ(fresh.filePath(), path);
}

TEST(TextDocument, AFileTheUserMayNotWriteIsRefusedAndKeptWhole)
{
    TestDir d;
    // The folder lets anyone in and write, the file only its owner: replacing it by a rename
    // would go through, but the file is not the user's to change.
    d.dir(QStringLiteral("shared"));
    const QString path = d.file(QStringLiteral("shared/notes.txt"), "original\n");
    d.setMode(QStringLiteral("shared/notes.txt"), 0644);
    // This comes to 0777, without the sticky bit. With that bit the kernel itself would refuse a
    // rename over another user's file, and the test would no longer show that the save checks the
    // file's own permissions.
    d.setMode(QStringLiteral("shared"), 01777 & ~01000);
    runAsUnprivileged([&] {
        ZKTextDocument doc;
        ASSERT_TRUE(readInto(doc, path));
        typeAtStart(doc, QStringLiteral("changed "));
        const SaveOutcome saved = saveAndWait(doc, path);
        // Makes sure the failure was reported, not merely that the wait ran out.
        EXPECT_TRUE(saved.ended);
        EXPECT_FALSE(saved.ok);
        EXPECT_FALSE(saved.error.isEmpty());
        EXPECT_TRUE(doc.isDocumentEdited());
    });
    EXPECT_EQ(d.read(QStringLiteral("shared/notes.txt")), QByteArray("original\n"));
    EXPECT_EQ(namesIn(d.abs(QStringLiteral("shared"))), QStringList{QStringLiteral("notes.txt")});
    // A file swapped in by the unprivileged process would belong to that user even if its contents
    // were the same, so the owner is checked besides the bytes.
    EXPECT_EQ(statOf(path).st_uid, ::geteuid());
}

TEST(TextDocument, AFailedSaveInTheWindowSaysWhyAndLeavesTheDocumentEdited)
{
    TestDir d;
    d.dir(QStringLiteral("locked"));
    const QString path = d.file(QStringLiteral("locked/a.txt"), "one\n");
    // Both ways to save are shut: 0444 stops writing into the file, and 0555 on the folder stops
    // making a new file beside it and renaming it.
    d.setMode(QStringLiteral("locked/a.txt"), 0444);
    d.setMode(QStringLiteral("locked"), 0555);
    runAsUnprivileged([&] {
        AlertRecorder recorder;
        ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().openDocument(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->document()->isReading(); }, kWaitMsec));
        typeAtStart(*window->document(), QStringLiteral("two "));
        // saved starts as true so that the check below passes only if the callback really
        // delivered false.
        bool ended = false, saved = true;
        window->saveDocument([&](bool ok) {
            ended = true;
            saved = ok;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMsec));
        EXPECT_FALSE(saved);
        ASSERT_EQ(recorder.alerts.size(), 1);
        EXPECT_EQ(recorder.alerts[0].message, QStringLiteral("The document “a.txt” could not be saved."));
        EXPECT_FALSE(recorder.alerts[0].subMessage.isEmpty());
        EXPECT_TRUE(window->document()->isDocumentEdited());
        EXPECT_TRUE(window->isWindowModified());
        window->closeDiscarding();
    });
    EXPECT_EQ(d.read(QStringLiteral("locked/a.txt")), QByteArray("one\n"));
}

TEST(TextDocument, NothingIsSavedWhileTheFileIsStillBeingRead)
{
    TestDir d;
    // One line of 4,194,304 ASCII characters: each is one byte in the file and one unit in the
    // string, so the same number serves for both size checks at the end.
    const QString path = d.file(QStringLiteral("big.txt"), QByteArray(4 << 20, 'x'));
    ZKTextDocument doc;
    doc.readFromFile(path);
    // The read has not ended: the document shows nothing yet, and Save must not write that.
    ASSERT_TRUE(doc.isReading());
    // The wait inside can run the event loop and let the read go on, but the save was asked for
    // while reading, and it has to fail for that reason rather than be held back and carried out
    // later.
    const SaveOutcome saved = saveAndWait(doc, path);
    EXPECT_FALSE(saved.ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.isReading(); }, kWaitMsec));
    EXPECT_EQ(QFileInfo(path).size(), 4 << 20);
    EXPECT_EQ(doc.string().size(), 4 << 20);
}

TEST(TextDocument, OnlyRegularFilesAreRead)
{
    // All three paths end in .txt, so a refusal has to come from what is at the path and not from
    // its name.
    TestDir d;
    const QString fifo = d.abs(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = d.dir(QStringLiteral("folder.txt"));
    for (const QString &path : {fifo, folder, d.abs(QStringLiteral("missing.txt"))}) {
        SCOPED_TRACE(path.toStdString());
        // Never opened for reading: a FIFO without a writer would hold the read for ever.
        const ZKTextDocument::ReadResult r = ZKTextDocument::readFile(path, 0);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(ZKDocumentController::canOpen(path));
    }
}

TEST(TextDocument, ATextWithReplacedBytesIsNeverSavedOverItsFile)
{
    TestDir d;
    // C3 A9 is a valid é, while FF, FE and FD can never occur in UTF-8. Once they are replacement
    // characters the original bytes cannot be rebuilt from the text, so writing it back would
    // destroy them.
    const QByteArray original("valid \xC3\xA9 then \xFF\xFE\xFD broken\n");
    const QString path = d.file(QStringLiteral("broken.txt"), original);
    AlertRecorder recorder;
    ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().openDocument(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->document()->isReading(); }, kWaitMsec));
    EXPECT_TRUE(window->document()->saveToNewFile());
    typeAtStart(*window->document(), QStringLiteral("x"));
    window->saveDocument();
    // Save asks for a new file instead of writing.
    QFileDialog *panel = window->findChild<QFileDialog *>(QStringLiteral("ZKTextDocumentSavePanel"));
    // Looked up with no event loop run since saveDocument, so the panel has to exist by the time
    // that call returns.
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(d.read(QStringLiteral("broken.txt")), original);
    panel->reject();
    window->closeDiscarding();
}

TEST(TextDocument, SavingThroughALinkWritesTheFileItNames)
{
    TestDir d;
    d.file(QStringLiteral("real.txt"), "old\n");
    const QString link = d.link(QStringLiteral("link.txt"), QStringLiteral("real.txt"));
    ZKTextDocument doc;
    ASSERT_TRUE(readInto(doc, link));
    doc.setString(QStringLiteral("new\n"));
    typeAtStart(doc, QString());
    ASSERT_TRUE(saveAndWait(doc, link).ok);
    // A rename onto the link's own path would put a regular file in its place and leave real.txt
    // with the old text. Both this check and the next would catch that.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(d.read(QStringLiteral("real.txt")), QByteArray("new\n"));
}

TEST(TextDocument, ClosingAnEditedWindowAsksFirst)
{
    const struct {
        const char *name;
        int button;          // 0 Save, 1 Cancel, 2 Don't Save
        bool closes;
    } cases[] = {{"Cancel", 1, false}, {"Don't Save", 2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AlertRecorder recorder;
        // A QPointer turns null when its window is destroyed, which tells a closed and deleted
        // window from one that is merely hidden.
        QPointer<ZKTextDocumentWindow> window = ZKDocumentController::sharedDocumentController().newDocument();
        typeAtStart(*window->document(), QStringLiteral("unsaved"));
        EXPECT_TRUE(ZKDocumentController::sharedDocumentController().hasEditedDocuments());
        // The recorder answers nothing, so close() comes back with the question still open and the
        // window must still be there. The finish call below plays the button press.
        window->close();
        ASSERT_EQ(recorder.alerts.size(), 1);
        EXPECT_TRUE(recorder.alerts[0].message.startsWith(QStringLiteral("Do you want to save the changes")));
        EXPECT_TRUE(window->isVisible());
        recorder.alerts[0].finish(c.button, false);
        // A deferred deletion normally waits for control to return to the event loop, which does
        // not happen here; sending those events by hand destroys the window before the pointer is
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.isNull(), c.closes);
        // After Cancel the window is still open with its edit. It has to go before the next row,
        // because hasEditedDocuments asks about the shared controller's documents as a whole.
        if (window)
            window->closeDiscarding();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(ZKDocumentController::sharedDocumentController().hasEditedDocuments());
    }
    // A clean window closes without a word.
    AlertRecorder recorder;
    QPointer<ZKTextDocumentWindow> clean = ZKDocumentController::sharedDocumentController().documentWithString(QStringLiteral("report"));
    clean->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clean.isNull());
    EXPECT_TRUE(recorder.alerts.isEmpty());
}

TEST(TextDocument, ASaveThatDiesOrRunsOutOfRoomLeavesTheOriginalWhole)
{
    TestDir d;
    const QString path = d.file(QStringLiteral("keep.txt"), "original\n");
    // 1,048,576 ASCII bytes against a limit of 65,536, so the write is cut off after a sixteenth
    // of the text at most.
    const QString text(1 << 20, QLatin1Char('n'));
    // A file-size limit below the new text stops the write in the middle: by default the
    // signal kills the writer there (as kill -9 would); ignored, the write fails as on a full disk.
    const struct {
        const char *name;
        bool killed;
    } cases[] = {{"killed midway", true}, {"no room left", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The limit and the signal setting belong to a process and would spoil the later saves
        // here, so they are set in a child. Its exit code carries the result back: 0 for a save
        // that went through, 2 for a failure without a message, 3 for a failure with one.
        const int status = statusOfChildProcess([&] {
            const rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, c.killed ? SIG_DFL : SIG_IGN);
            const ZKTextDocument::WriteResult r = ZKTextDocument::writeFile(path, text, QOUTF8StringEncoding, false);
            return r.ok ? 0 : r.error.isEmpty() ? 2 : 3;
        });
        if (c.killed) {
            // The writer died with no chance to clean up, so the original is intact only if the
            // new text never went into the file itself.
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 3);   // failed, saying why
        }
        EXPECT_EQ(d.read(QStringLiteral("keep.txt")), QByteArray("original\n"));
    }
    // The next save goes through and takes away what the dead one left.
    ASSERT_TRUE(ZKTextDocument::writeFile(path, text, QOUTF8StringEncoding, false).ok);
    EXPECT_EQ(QFileInfo(path).size(), 1 << 20);
    EXPECT_EQ(namesIn(d.path()), QStringList{QStringLiteral("keep.txt")});
}

TEST(TextDocument, TheDisplayNoticeShowsItsTextInANewCleanDocument)
{
    ZKDocumentController &controller = ZKDocumentController::sharedDocumentController();
    ZKDisplayInTextEditorNotificationHandler::install();
    // A posted notice hands back no window, so the windows are found by the text they show. This
    // is why the two reports differ.
    const auto windowsShowing = [&](const QString &text) {
        QList<ZKTextDocumentWindow *> out;
        for (ZKTextDocumentWindow *w : controller.documentWindows())
            if (w->document()->string() == text)
                out << w;
        return out;
    };
    // The controller is shared, so the final count is taken relative to the windows already there.
    const int before = controller.documentWindows().size();
    // Posted on the main thread, and from a worker.
    ZKNotificationCenter::defaultCenter().post(kZKDisplayInTextEditorNotification, nullptr, {{QStringLiteral("text"), QStringLiteral("report one\n")}});
    std::thread([] {
        ZKNotificationCenter::defaultCenter().post(kZKDisplayInTextEditorNotification, nullptr, {{QStringLiteral("text"), QStringLiteral("report two\n")}});
    }).join();
    // join() only proves that the notice was posted. Widgets belong to the main thread, so the
    // worker's window can appear only once this wait runs the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowsShowing(QStringLiteral("report two\n")).size() == 1; }, kWaitMsec));
    ASSERT_EQ(windowsShowing(QStringLiteral("report one\n")).size(), 1);
    for (const QString &text : {QStringLiteral("report one\n"), QStringLiteral("report two\n")}) {
        ZKTextDocumentWindow *w = windowsShowing(text).first();
        EXPECT_FALSE(w->document()->isDocumentEdited());
        EXPECT_TRUE(w->document()->filePath().isEmpty());
        EXPECT_EQ(w->textView()->font().pointSizeF(), ZKDisplayInTextEditorNotificationHandler::kFontSize);
    }
    // Without a string under "text" nothing opens.
    ZKNotificationCenter::defaultCenter().post(kZKDisplayInTextEditorNotification, nullptr, {{QStringLiteral("text"), 42}});
    ZKNotificationCenter::defaultCenter().post(kZKDisplayInTextEditorNotification, nullptr, {});
    // Gives queued work its chance to run before the windows are counted; otherwise a window
    // opened late by a bad notice would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.documentWindows().size(), before + 2);
    ZKDisplayInTextEditorNotificationHandler::uninstall();
    controller.closeAllDiscarding();
}

TEST(TextDocument, ShowInFolderRevealsTheDocumentsFile)
{
    TestDir d;
    const QString path = d.file(QStringLiteral("shown.txt"), "x\n");
    ZKDocumentController &controller = ZKDocumentController::sharedDocumentController();
    QStringList revealed;
    // Captures the local list by reference, so the revealer has to be removed before the test
    // returns.
    controller.setRevealer([&](const QString &p) { revealed << p; });
    ZKTextDocumentWindow *untitled = controller.newDocument();
    ZKTextDocumentWindow *window = controller.openDocument(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->document()->isReading(); }, kWaitMsec));
    // Menu items are brought up to date when their menu is about to show. The test never opens the
    // menu, so it sends that signal itself; without it isEnabled() could be out of date.
    const auto item = [](ZKTextDocumentWindow *w) {
        QAction *a = w->findChild<QAction *>(QStringLiteral("showInFolder:"));
        Q_EMIT qobject_cast<QMenu *>(a->parent())->aboutToShow();
        return a;
    };
    EXPECT_FALSE(item(untitled)->isEnabled());
    ASSERT_TRUE(item(window)->isEnabled());
    item(window)->trigger();
    EXPECT_EQ(revealed, QStringList{path});
    controller.setRevealer({});
    // With a file but no revealer there is nothing to carry out the command, so the item goes off
    // as it does for an untitled document.
    EXPECT_FALSE(item(window)->isEnabled());
    controller.closeAllDiscarding();
}

TEST(TextDocument, FindGoesRoundTheTextAndItsStringIsSharedByTheWindows)
{
    ZKDocumentController &controller = ZKDocumentController::sharedDocumentController();
    ZKTextDocumentWindow *first = controller.documentWithString(QStringLiteral("alpha beta Alpha gamma alpha"));
    ZKTextDocumentWindow *second = controller.documentWithString(QStringLiteral("no match here, then alpha"));
    QTextCursor cursor(first->document()->textDocument());
    // The anchor stays at 0 while the position moves to 5, which selects characters 0 to 4.
    cursor.setPosition(5, QTextCursor::KeepAnchor);   // "alpha"
    first->textView()->setTextCursor(cursor);
    first->useSelectionForFind();
    EXPECT_EQ(controller.findString(), QStringLiteral("alpha"));
    // Forward from the selection (any case), round the end, and back.
    const auto selectionStart = [](ZKTextDocumentWindow *w) { return w->textView()->textCursor().selectionStart(); };
    // The word starts at 0, 11 and 23. From the selection at 0, two steps forward reach 11 and 23
    // and the third wraps to 0; going back from there wraps to 23 and then reaches 11. Each step
    // starts from the match before it, so the rows depend on their order.
    const struct {
        bool backwards;
        int start;
    } steps[] = {{false, 11}, {false, 23}, {false, 0}, {true, 23}, {true, 11}};
    for (const auto &step : steps) {
        ASSERT_TRUE(first->findNext(step.backwards));
        EXPECT_EQ(selectionStart(first), step.start);
        EXPECT_EQ(first->textView()->textCursor().selectedText().toLower(), QStringLiteral("alpha"));
    }
    // The other window finds what was chosen in the first.
    ASSERT_TRUE(second->findNext());
    EXPECT_EQ(selectionStart(second), 20);
    // Nothing to find: the selection stays.
    controller.setFindString(QStringLiteral("omega"));
    EXPECT_FALSE(second->findNext());
    EXPECT_EQ(selectionStart(second), 20);
    // With no find string, Find Next shows the find bar.
    controller.setFindString(QString());
    EXPECT_FALSE(first->findNext());
    EXPECT_TRUE(first->findBar()->isVisible());
    controller.closeAllDiscarding();
}

TEST(TextDocument, FormatPreventsEditingAndShowsInvisibleCharacters)
{
    ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().documentWithString(QStringLiteral("a\tb c\n"));
    QAction *readOnly = window->findChild<QAction *>(QStringLiteral("toggleReadOnly:"));
    QAction *invisibles = window->findChild<QAction *>(QStringLiteral("toggleShowInvisibleCharacters:"));
    auto *format = qobject_cast<QMenu *>(readOnly->parent());
    // The title and the check mark are refreshed as the menu opens, so the signal is sent before
    // they are read, here and after each change.
    Q_EMIT format->aboutToShow();
    EXPECT_EQ(readOnly->text(), QStringLiteral("&Prevent Editing"));
    EXPECT_FALSE(window->textView()->isReadOnly());
    readOnly->trigger();
    Q_EMIT format->aboutToShow();
    EXPECT_TRUE(window->textView()->isReadOnly());
    EXPECT_EQ(readOnly->text(), QStringLiteral("&Allow Editing"));
    readOnly->trigger();
    EXPECT_FALSE(window->textView()->isReadOnly());

    EXPECT_FALSE(invisibles->isChecked());
    // The pictures are compared pixel by pixel, so the window gets one size before the first is
    // taken and keeps it.
    window->resize(400, 200);
    const QImage plain = window->textView()->viewport()->grab().toImage();
    invisibles->trigger();
    EXPECT_TRUE(window->showsInvisibleCharacters());
    // The editor's own marks, in the view wrapped to the window too; Qt's own stay off.
    EXPECT_FALSE(window->document()->textDocument()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
    EXPECT_NE(window->textView()->viewport()->grab().toImage(), plain);
    invisibles->trigger();
    EXPECT_EQ(window->textView()->viewport()->grab().toImage(), plain);
    Q_EMIT format->aboutToShow();
    EXPECT_FALSE(window->showsInvisibleCharacters());
    EXPECT_FALSE(invisibles->isChecked());
    window->closeDiscarding();
}

TEST(TextDocument, ABigFileShowsItsFirstLinesWhileTheRestGoesInAndComesBackWhole)
{
    TestDir d;
    // Windows lines with characters of two UTF-16 units, over many parts of the load.
    QByteArray bytes;
    for (int i = 0; i < 60000; ++i)
        bytes += QByteArray("line ") + QByteArray::number(i) + " \xF0\x9F\x98\x80 caf\xC3\xA9\r\n";
    const QString path = d.file(QStringLiteral("big.txt"), bytes);
    ZKTextDocument doc;
    bool sawPartial = false, finished = false;
    // finished takes the value of ok, so a failed read never ends the wait with success; the
    // assertion below then fails on the timeout.
    QObject::connect(&doc, &ZKTextDocument::readFinished, &doc, [&](bool ok, const QString &) { finished = ok; });
    doc.readFromFile(path);
    // The condition is tested again and again between rounds of events, which lets it catch the
    // document partly filled. A load done in one go would never leave sawPartial true.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Some lines show before the read has ended; the document stays read-only meanwhile.
        if (doc.isReading() && doc.textDocument()->blockCount() > 1 && doc.textDocument()->blockCount() < 60000)
            sawPartial = true;
        return finished;
    }, kWaitMsec));
    EXPECT_TRUE(sawPartial);
    // 60,000 line ends make 60,000 blocks plus the empty one after the last break.
    EXPECT_EQ(doc.textDocument()->blockCount(), 60001);
    EXPECT_FALSE(doc.isDocumentEdited());
    // If the load could be undone, Undo right after opening would take the file's text away piece
    // by piece.
    EXPECT_FALSE(doc.textDocument()->isUndoAvailable());
    typeAtStart(doc, QStringLiteral("x"));
    EXPECT_TRUE(doc.textDocument()->isUndoAvailable());
    ASSERT_TRUE(saveAndWait(doc, path).ok);
    // Byte for byte, so a pair of UTF-16 units split between two parts of the load, or a lost
    // carriage return, would show.
    EXPECT_EQ(d.read(QStringLiteral("big.txt")), "x" + bytes);
}

TEST(TextDocument, SaveAsWritesTheEncodingChosenInThePanelAndRevertReadsTheFileAgain)
{
    TestDir d;
    ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().newDocument();
    typeAtStart(*window->document(), QStringLiteral("Grüße\n"));
    bool ended = false, saved = false;
    window->saveDocument([&](bool ok) {
        ended = true;
        saved = ok;
    });
    // An untitled document saves through the panel, its encoding pop-up offering UTF-8 first.
    auto *panel = window->findChild<QFileDialog *>(QStringLiteral("ZKTextDocumentSavePanel"));
    ASSERT_NE(panel, nullptr);
    auto *accessory = panel->findChild<ZKEncodingAccessory *>();
    ASSERT_NE(accessory, nullptr);
    EXPECT_EQ(accessory->encoding(), QOUTF8StringEncoding);
    // Chosen by the encoding stored with the entry, not by its label or place, so the test does
    // not depend on the order or wording of the list.
    accessory->popUp()->setCurrentIndex(accessory->popUp()->findData(QOISOLatin1StringEncoding));
    const QString path = d.abs(QStringLiteral("latin.txt"));
    panel->selectFile(path);
    // accept is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMsec));
    ASSERT_TRUE(saved);
    // The literal is split after DF because a hex escape takes all the hex digits that follow, and
    // the e would be read as one.
    EXPECT_EQ(d.read(QStringLiteral("latin.txt")), QByteArray("Gr\xFC\xDF" "e\n"));
    EXPECT_EQ(window->document()->filePath(), path);
    EXPECT_EQ(window->document()->encoding(), QOISOLatin1StringEncoding);
    EXPECT_FALSE(window->isWindowModified());

    // Revert drops the edits and shows the file again, in its encoding.
    typeAtStart(*window->document(), QStringLiteral("lost "));
    window->document()->revertToSaved();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->document()->isReading(); }, kWaitMsec));
    // The file holds FC and DF as single bytes, which are not valid UTF-8, so the umlaut and the ß
    // come back only if the revert reads with the encoding of the last save.
    EXPECT_EQ(window->document()->string(), QStringLiteral("Grüße\n"));
    EXPECT_FALSE(window->document()->isDocumentEdited());
    window->closeDiscarding();
}

TEST(TextDocument, TheEncodingChosenInTheOpenPanelWinsOverTheDetector)
{
    TestDir d;
    // Valid UTF-8, which the detector takes for UTF-8; the person knows it is Latin-1.
    const QString path = d.file(QStringLiteral("mixed.txt"), QByteArray("\xC3\xA9t\xC3\xA9\n"));
    ZKDocumentController &controller = ZKDocumentController::sharedDocumentController();
    // The panel is made as a child of this widget, which lets findChild reach it.
    QWidget parent;
    controller.runOpenPanel(&parent);
    auto *panel = parent.findChild<QFileDialog *>(QStringLiteral("ZKTextDocumentOpenPanel"));
    ASSERT_NE(panel, nullptr);
    auto *accessory = panel->findChild<ZKEncodingAccessory *>();
    ASSERT_NE(accessory, nullptr);
    EXPECT_EQ(accessory->encoding(), 0u);   // "Automatic" first
    accessory->popUp()->setCurrentIndex(accessory->popUp()->findData(QOISOLatin1StringEncoding));
    panel->selectFile(path);
    QMetaObject::invokeMethod(panel, "accept");
    ZKTextDocumentWindow *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Accepting the panel returns no window, so it is looked for by its path, and only once
        // its read has ended, so that the text and encoding can be checked.
        for (ZKTextDocumentWindow *w : controller.documentWindows())
            if (w->document()->filePath() == path && !w->document()->isReading())
                window = w;
        return window != nullptr;
    }, kWaitMsec));
    // In Latin-1 each byte is one character: C3 is Ã and A9 is ©, so the two-byte é of UTF-8 shows
    // as two characters.
    EXPECT_EQ(window->document()->string(), QStringLiteral("Ã©tÃ©\n"));
    EXPECT_EQ(window->document()->encoding(), QOISOLatin1StringEncoding);
    window->closeDiscarding();
}
