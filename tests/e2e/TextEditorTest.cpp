// The built-in text editor in the real program: a file opened from its context menu, edited and
// saved in its own encoding; a new text file typed and saved through the Save panel.

#include "SandboxSession.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace e2e;

class TextEditor : public SandboxSession {
protected:
    // The first shown window of the class whose title contains `title`; {} when there is none.
    QJsonObject window(const QString &cls, const QString &title = {})
    {
        for (const QJsonValue v : state().value(QStringLiteral("windows")).toArray()) {
            const QJsonObject w = v.toObject();
            if (w.value(QStringLiteral("class")).toString() == cls && w.value(QStringLiteral("title")).toString().contains(title))
                return w;
        }
        return {};
    }

    // Waits for the window, then gives it the keyboard.
    ::testing::AssertionResult focusWindow(const QString &cls, const QString &title = {})
    {
        QJsonObject w;
        if (!waitFor([&] { return !(w = window(cls, title)).isEmpty(); }))
            return ::testing::AssertionFailure() << "no " << cls.toStdString() << " window " << title.toStdString() << "; " << s.report();
        const qulonglong id = w.value(QStringLiteral("id")).toString().toULongLong();
        if (!waitFor([&] {
                s.activate(id);
                return window(cls, title).value(QStringLiteral("active")).toBool();
            }))
            return ::testing::AssertionFailure() << "the window never became active; " << s.report();
        return ::testing::AssertionSuccess();
    }

    // Right-clicks the item in the front window and chooses Open with Text Editor; waits for its
    // editor window and gives it the keyboard.
    ::testing::AssertionResult openWithTextEditor(const QString &path)
    {
        const QPoint row = s.itemPoint(path);
        if (row.isNull())
            return ::testing::AssertionFailure() << "no row for " << path.toStdString() << "; " << s.report();
        if (!s.click(row, 3) || !waitFor([&] { return !state().value(QStringLiteral("menus")).toArray().isEmpty(); }))
            return ::testing::AssertionFailure() << "no context menu; " << s.report();
        if (!perform(QStringLiteral("openInTextEditAction:")))
            return ::testing::AssertionFailure() << "Open with Text Editor refused; " << s.report();
        return focusWindow(QStringLiteral("ZKTextDocumentWindow"), QFileInfo(path).fileName());
    }

    bool perform(const QString &action)
    {
        const QDBusMessage reply = s.call(kAppPath, kTestInterface, QStringLiteral("Perform"), {action, 0});
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }
};

TEST_F(TextEditor, AFileOpenedFromItsContextMenuIsSavedInItsOwnEncoding)
{
    // "日本語のメモ" in Shift_JIS, with the line break of Windows where such files come from.
    const QByteArray memo("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x81\x83\x82\r\n");
    const QString path = s.file(QStringLiteral("sandbox/memo.txt"), memo);
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(openWithTextEditor(path));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+Home")));
    ASSERT_TRUE(s.type(QStringLiteral("ok ")));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(waitFor([&] { return s.read(QStringLiteral("sandbox/memo.txt")) == "ok " + memo; }))
        << s.read(QStringLiteral("sandbox/memo.txt")).toHex().constData() << "; " << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(TextEditor, ANewTextFileIsTypedAndSavedThroughTheSavePanel)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(perform(QStringLiteral("newTextFileAction:"))) << s.report();
    ASSERT_TRUE(focusWindow(QStringLiteral("ZKTextDocumentWindow"), QStringLiteral("Untitled")));
    // Plain ASCII: typing other characters remaps a key of the X server while it types, and keys
    // pressed during the remapping can be lost. How new documents are encoded is tested offscreen.
    ASSERT_TRUE(s.type(QStringLiteral("Greetings from the editor")));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(waitFor([&] { return !window(QStringLiteral("QFileDialog")).isEmpty(); })) << "no Save panel; " << s.report();
    const QString target = s.path(QStringLiteral("sandbox/greeting.txt"));
    ASSERT_TRUE(waitFor([&] { return state().value(QStringLiteral("focus")).toObject().value(QStringLiteral("widget")).toString() == QLatin1String("QLineEdit"); }))
        << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(s.type(target));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return s.read(QStringLiteral("sandbox/greeting.txt")) == "Greetings from the editor"; }))
        << s.read(QStringLiteral("sandbox/greeting.txt")).constData() << "; " << s.report();
    EXPECT_TRUE(waitFor([&] { return !window(QStringLiteral("ZKTextDocumentWindow"), QStringLiteral("greeting.txt")).isEmpty(); })) << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(TextEditor, FindSelectsTheWordThatTypingThenReplaces)
{
    const QString path = s.file(QStringLiteral("sandbox/list.txt"), "alpha\nbeta\ngamma\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(openWithTextEditor(path));
    // Edit > Find > Find… opens the bar; Return finds, Escape goes back to the text.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+f")));
    ASSERT_TRUE(waitFor([&] { return state().value(QStringLiteral("focus")).toObject().value(QStringLiteral("widget")).toString() == QLatin1String("QLineEdit"); }))
        << "no find field; " << s.report();
    ASSERT_TRUE(s.type(QStringLiteral("beta")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(s.key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return state().value(QStringLiteral("focus")).toObject().value(QStringLiteral("widget")).toString() != QLatin1String("QLineEdit"); }))
        << s.report();
    ASSERT_TRUE(s.type(QStringLiteral("BETA")));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(waitFor([&] { return s.read(QStringLiteral("sandbox/list.txt")) == "alpha\nBETA\ngamma\n"; }))
        << s.read(QStringLiteral("sandbox/list.txt")).constData() << "; " << s.report();
}

TEST_F(TextEditor, QuittingWithUnsavedChangesAsksAndCanBeCancelled)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(perform(QStringLiteral("newTextFileAction:"))) << s.report();
    ASSERT_TRUE(focusWindow(QStringLiteral("ZKTextDocumentWindow"), QStringLiteral("Untitled")));
    ASSERT_TRUE(s.type(QStringLiteral("draft")));
    // Each alert is a window of its own; the next one is told apart from the last by its id.
    QString lastAlert;
    const auto nextAlert = [&] {
        QString id;
        const bool shown = waitFor([&] {
            const QJsonObject alert = window(QStringLiteral("QMessageBox"));
            id = alert.value(QStringLiteral("id")).toString();
            return !alert.isEmpty() && id != lastAlert && alert.value(QStringLiteral("active")).toBool();
        });
        lastAlert = id;
        return shown;
    };
    // File > Quit asks whether to quit, then about the unsaved document: Cancel keeps both.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(nextAlert()) << "no quit question; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(nextAlert()) << "no question about the unsaved document; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return window(QStringLiteral("QMessageBox")).isEmpty(); })) << s.report();
    EXPECT_TRUE(s.alive());
    EXPECT_FALSE(window(QStringLiteral("ZKTextDocumentWindow"), QStringLiteral("Untitled")).isEmpty());

    // Review Changes (the default) has the window ask about its document; Cancel there keeps it.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(nextAlert()) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(nextAlert()) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(nextAlert()) << "the window did not ask about its document; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return window(QStringLiteral("QMessageBox")).isEmpty(); })) << s.report();
    EXPECT_TRUE(s.alive());
    EXPECT_FALSE(window(QStringLiteral("ZKTextDocumentWindow"), QStringLiteral("Untitled")).isEmpty());
}

TEST_F(TextEditor, PreventEditingKeepsTheTextAndShowInFolderSelectsTheFile)
{
    const QString path = s.file(QStringLiteral("sandbox/fixed.txt"), "as it was\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(openWithTextEditor(path));
    // Format > Prevent Editing: typing changes nothing.
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+o p")));
    ASSERT_TRUE(s.type(QStringLiteral("typed")));
    // The save that follows rewrites the file (its time tells when): with the text as it was.
    const QDateTime past = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(past, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(path).lastModified() > past.addSecs(60); })) << "no save; " << s.report();
    EXPECT_EQ(s.read(QStringLiteral("sandbox/fixed.txt")), QByteArray("as it was\n"));
    // File > Show in Folder selects the file in the browser.
    ASSERT_TRUE(s.setSelection({text}));
    ASSERT_TRUE(waitFor([&] { return s.selection() == QStringList{text}; })) << s.report();
    ASSERT_TRUE(focusWindow(QStringLiteral("ZKTextDocumentWindow"), QStringLiteral("fixed.txt")));
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+f h")));
    EXPECT_TRUE(waitFor([&] { return s.selection() == QStringList{path}; })) << s.selection().join(QLatin1Char(',')).toStdString() << "; " << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(TextEditor, WrapToPageShowsPagesThatGoToAPageAndZoom)
{
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "\tline " + QByteArray::number(i) + " with  two spaces\n";
    const QString path = s.file(QStringLiteral("sandbox/long.txt"), text);
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(openWithTextEditor(path));
    const auto editor = [&] {
        for (const QJsonValue v : state().value(QStringLiteral("textEditors")).toArray())
            if (v.toObject().value(QStringLiteral("title")).toString().contains(QStringLiteral("long.txt")))
                return v.toObject();
        return QJsonObject();
    };
    // Format > Wrap to Page: the pages, with "Page n of m" under them.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+Home")));
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+o w")));
    int pages = 0;
    ASSERT_TRUE(waitFor([&] {
        const QJsonObject e = editor();
        pages = e.value(QStringLiteral("pages")).toInt();
        return e.value(QStringLiteral("paged")).toBool() && pages > 1 &&
               e.value(QStringLiteral("pageNumberText")).toString() == QStringLiteral("Page 1 of %1").arg(pages);
    })) << QJsonDocument(editor()).toJson().constData() << s.report();
    // View > Go to Page…: page 3.
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+v g")));
    ASSERT_TRUE(waitFor([&] { return !window(QStringLiteral("QInputDialog")).isEmpty(); })) << "no Go to Page panel; " << s.report();
    ASSERT_TRUE(waitFor([&] { return state().value(QStringLiteral("focus")).toObject().value(QStringLiteral("widget")).toString() == QLatin1String("QLineEdit"); }))
        << s.report();
    ASSERT_TRUE(s.type(QStringLiteral("3")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject e = editor();
        return e.value(QStringLiteral("currentPage")).toInt() == 2 && e.value(QStringLiteral("pageNumberText")).toString() == QStringLiteral("Page 3 of %1").arg(pages);
    })) << QJsonDocument(editor()).toJson().constData() << s.report();
    // The toolbar's go-to field: page 2, and the field is empty again.
    QJsonArray fieldRect;
    for (const QJsonValue v : editor().value(QStringLiteral("toolbar")).toArray())
        if (v.toObject().value(QStringLiteral("identifier")).toString() == QLatin1String("Go to Page"))
            fieldRect = v.toObject().value(QStringLiteral("rect")).toArray();
    ASSERT_EQ(fieldRect.size(), 4) << QJsonDocument(editor()).toJson().constData() << s.report();
    ASSERT_TRUE(s.click(QPoint(fieldRect.at(0).toInt() + fieldRect.at(2).toInt() / 2, fieldRect.at(1).toInt() + fieldRect.at(3).toInt() / 2)));
    ASSERT_TRUE(s.type(QStringLiteral("2")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return editor().value(QStringLiteral("currentPage")).toInt() == 1; }))
        << QJsonDocument(editor()).toJson().constData() << s.report();
    // View > Zoom In scales the pages (a quarter wider), and they stay as many.
    ASSERT_TRUE(focusWindow(QStringLiteral("ZKTextDocumentWindow"), QStringLiteral("long.txt")));
    const int width = editor().value(QStringLiteral("pagesRect")).toArray().at(2).toInt();
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+v i")));
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject e = editor();
        return e.value(QStringLiteral("scale")).toInt() == 125 && e.value(QStringLiteral("pagesRect")).toArray().at(2).toInt() == qRound(width * 1.25) &&
               e.value(QStringLiteral("pages")).toInt() == pages;
    })) << QJsonDocument(editor()).toJson().constData() << s.report();
    // Format > Show Invisible Characters marks the tabs, spaces and line ends on the pages.
    ASSERT_TRUE(s.menuKeys(QStringLiteral("alt+o i")));
    EXPECT_TRUE(waitFor([&] { return editor().value(QStringLiteral("invisibles")).toBool(); })) << s.report();
    s.screenshot(QStringLiteral("paged-with-marks"));
    EXPECT_TRUE(s.alive());
}
