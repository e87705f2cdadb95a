// The shared file commands over real files: the clipboard in every dialect, paste with its
// checks, the end of a cut, the copy-path forms and the ".hidden" list.

#include "ActionTokenWait.h"
#include "QOTaskWork.h"
#include "StandInSelectionBrowser.h"
#include "TestDir.h"
#include "ZKCommandHandler.h"
#include "ZKDragDropUtils.h"
#include "ZKFileAttributeID.h"
#include "ZKNotificationCenter.h"
#include "ZKOmbrixPasteboardHelper.h"
#include "ZKPathUtilities.h"
#include "ZKSharedActionDelegate.h"
#include "ZKSharedActionHandler.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// A browser as the handler sees it: a folder shown and a selection.
class FakeBrowser : public StandInSelectionBrowser {
public:
    FakeBrowser() : StandInSelectionBrowser(QString()) {}
    int filterCleared = 0;
    ZKFileDescPtr actionTargetInSelectedDirectory_SAD() const override
    {
        return !selection.isEmpty() && selection.first()->isDirectory() ? selection.first() : folder;
    }
    void clearFileFilter_SAD() override { ++filterCleared; }
};

ZKFileDescPtr D(const QString &path) { return ZKFileDesc::descNoResolve(path); }
QByteArray uri(const QString &path) { return ZKPathUtilities::fileURIForPath(QFile::encodeName(path)); }

void putOnClipboard(const QMap<QString, QByteArray> &forms)
{
    auto *data = new QMimeData;
    for (auto it = forms.begin(); it != forms.end(); ++it)
        data->setData(it.key(), it.value());
    QGuiApplication::clipboard()->setMimeData(data);
}

QStringList names(const QString &folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name); }
} // namespace

// Each peer's dialect, written as that peer writes it, reads back as a copy or a move of the same
// files; bad entries are skipped.
TEST(Clipboard, ReadsEveryDialect)
{
    TestDir t;
    const QString a = t.file("a b.txt", "a"), b = t.file("c#d", "b");
    const QByteArray ua = uri(a), ub = uri(b);
    struct Case { const char *peer; QMap<QString, QByteArray> forms; bool cut; int count; };
    const QList<Case> cases = {
        {"Nautilus copy", {{kZKGnomeCopiedFilesMimeType, "copy\n" + ua + "\n" + ub}}, false, 2},
        {"Thunar cut", {{kZKGnomeCopiedFilesMimeType, "cut\n" + ua + "\n" + ub}}, true, 2},
        {"Caja cut", {{kZKMateCopiedFilesMimeType, "cut\n" + ua}}, true, 1},
        {"Dolphin cut", {{kZKUriListMimeType, ua + "\r\n" + ub + "\r\n"}, {kZKKdeCutSelectionMimeType, "1"}}, true, 2},
        {"Dolphin copy", {{kZKUriListMimeType, ua + "\r\n"}, {kZKKdeCutSelectionMimeType, "0"}}, false, 1},
        {"uri list alone", {{kZKUriListMimeType, ua + "\r\n" + ub + "\r\n"}}, false, 2},
        {"old Nautilus text", {{kZKPlainTextMimeType, "x-special/nautilus-clipboard\ncut\n" + ua + "\n"}}, true, 1},
        {"junk skipped", {{kZKGnomeCopiedFilesMimeType, "cut\nhttp://x/y\nrelative/path\nfile://otherhost/etc\n%%%\n" + ua}}, true, 1},
        {"cut with no URIs", {{kZKGnomeCopiedFilesMimeType, "cut"}}, true, 0},
        {"plain text is no file list", {{kZKPlainTextMimeType, a.toUtf8()}}, false, 0},
    };
    for (const Case &c : cases) {
        putOnClipboard(c.forms);
        const ZKOmbrixPasteboardHelper::Contents got = ZKOmbrixPasteboardHelper::clipboardContents();
        EXPECT_EQ(got.paths.size(), c.count) << c.peer;
        if (c.count)
            EXPECT_EQ(got.paths.first(), QFile::encodeName(a)) << c.peer;
        if (c.count)
            EXPECT_EQ(got.cut, c.cut) << c.peer;
    }
    // 50 MB of junk under every type: nothing read, nothing crashes.
    const QByteArray junk(50 * 1024 * 1024, '\x01');
    putOnClipboard({{kZKGnomeCopiedFilesMimeType, junk}, {kZKUriListMimeType, junk}});
    EXPECT_TRUE(ZKOmbrixPasteboardHelper::clipboardContents().paths.isEmpty());
}

// Our bytes for each dialect: CRLF in the URI list, LF and no trailing newline in the GNOME and
// MATE lists, the KDE flag, plain paths; a name that is not UTF-8 travels byte for byte.
TEST(Clipboard, WritesEveryDialect)
{
    TestDir t;
    const QString a = t.file("x y.txt");
    const QByteArray odd = QFile::encodeName(t.path()) + "/bad\xff" "name";
    QFile(QFile::decodeName(odd)).open(QIODevice::WriteOnly);
    for (bool cut : {false, true}) {
        ASSERT_TRUE(ZKOmbrixPasteboardHelper::writePaths({QFile::encodeName(a), odd}, cut, QString()));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        const QByteArray ua = uri(a), uo = ZKPathUtilities::fileURIForPath(odd);
        EXPECT_TRUE(uo.contains("%FF"));
        EXPECT_EQ(data->data(kZKUriListMimeType), ua + "\r\n" + uo + "\r\n");
        const QByteArray gnome = QByteArray(cut ? "cut" : "copy") + "\n" + ua + "\n" + uo;
        EXPECT_EQ(data->data(kZKGnomeCopiedFilesMimeType), gnome);
        EXPECT_EQ(data->data(kZKMateCopiedFilesMimeType), gnome);
        EXPECT_EQ(data->data(kZKKdeCutSelectionMimeType), cut ? "1" : "0");
        EXPECT_EQ(data->data(kZKPlainTextMimeType), QFile::encodeName(a) + "\n" + odd);
        const ZKOmbrixPasteboardHelper::Contents back = ZKOmbrixPasteboardHelper::clipboardContents();
        EXPECT_TRUE(back.ours);
        EXPECT_EQ(back.cut, cut);
        EXPECT_EQ(back.paths, (QList<QByteArray>{QFile::encodeName(a), odd}));

        // Every form is announced, and each reads the same whether asked first or again.
        const QStringList formats = data->formats();
        for (const QString &type : {kZKUriListMimeType, kZKOmbrixFilenamesMimeType, kZKGnomeCopiedFilesMimeType,
                                    kZKMateCopiedFilesMimeType, kZKKdeCutSelectionMimeType, kZKPlainTextMimeType,
                                    kZKOmbrixClipboardIDMimeType}) {
            EXPECT_TRUE(formats.contains(type)) << qPrintable(type);
            EXPECT_TRUE(data->hasFormat(type)) << qPrintable(type);
            EXPECT_EQ(data->data(type), data->data(type)) << qPrintable(type);
        }
        EXPECT_FALSE(data->hasFormat(QStringLiteral("image/png")));
        // What Qt programs read through QMimeData's own conversions.
        EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromEncoded(ua), QUrl::fromEncoded(uo)}));
        EXPECT_TRUE(data->hasText());
        // Our own list decodes as our drags do.
        QList<QByteArray> listed;
        bool listedCut = !cut;
        ASSERT_TRUE(ZKDragDropUtils::decodeFilenames(data->data(kZKOmbrixFilenamesMimeType), &listed, &listedCut));
        EXPECT_EQ(listed, (QList<QByteArray>{QFile::encodeName(a), odd}));
        EXPECT_EQ(listedCut, cut);
        // A clipboard manager's copy (every announced form taken as bytes) reads back the same,
        // through each dialect a peer would take: ours, KDE's, GNOME's and the URI list alone.
        QMap<QString, QByteArray> taken;
        for (const QString &type : formats)
            taken.insert(type, data->data(type));
        const QList<QStringList> dialects = {
            formats,
            {kZKUriListMimeType, kZKKdeCutSelectionMimeType},
            {kZKGnomeCopiedFilesMimeType},
            {kZKMateCopiedFilesMimeType},
            {kZKUriListMimeType},
        };
        for (const QStringList &dialect : dialects) {
            QMap<QString, QByteArray> forms;
            for (const QString &type : dialect)
                forms.insert(type, taken.value(type));
            QMimeData copy;
            for (auto it = forms.begin(); it != forms.end(); ++it)
                copy.setData(it.key(), it.value());
            const ZKOmbrixPasteboardHelper::Contents read = ZKOmbrixPasteboardHelper::readContents(&copy);
            EXPECT_EQ(read.paths, (QList<QByteArray>{QFile::encodeName(a), odd})) << qPrintable(dialect.join(u' '));
            // The URI list alone is always a copy.
            EXPECT_EQ(read.cut, dialect.size() == 1 && dialect.first() == kZKUriListMimeType ? false : cut)
                << qPrintable(dialect.join(u' '));
        }
    }
}

// Copy then paste copies; cut then paste moves and, once moved, empties the clipboard and ends
// the cut (the browser that cut shows its items again); a cut that another program replaces ends too.
TEST(Clipboard, CopyCutAndPasteOnDisk)
{
    TestDir t;
    t.file("src/one.txt", "1");
    t.dir("dst");
    FakeBrowser browser;
    ZKSharedActionHandler handler(&browser);
    browser.folder = D(t.abs("src"));
    browser.selection = {D(t.abs("src/one.txt"))};
    ASSERT_TRUE(handler.doCopy(false));
    browser.folder = D(t.abs("dst"));
    browser.selection = {};
    {
        bool done = false;
        ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenNotificationName, nullptr,
                                                                          [&](const ZKNotification &) { done = true; });
        handler.paste(nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    }
    EXPECT_EQ(t.read("dst/one.txt"), "1");
    EXPECT_TRUE(t.exists("src/one.txt"));

    browser.folder = D(t.abs("src"));
    browser.selection = {D(t.abs("src/one.txt"))};
    ASSERT_TRUE(handler.doCopy(true));
    t.dir("dst2");
    browser.folder = D(t.abs("dst2"));
    browser.selection = {};
    bool done = false;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenNotificationName, nullptr,
                                                                      [&](const ZKNotification &) { done = true; });
    handler.paste(nullptr);
    EXPECT_EQ(handler.destFolderForPaste(false), nullptr);   // the same cut cannot be pasted twice
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_FALSE(t.exists("src/one.txt"));
    EXPECT_EQ(t.read("dst2/one.txt"), "1");
    // The move done, the cut leaves the clipboard and ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ZKOmbrixPasteboardHelper::clipboardHasFiles(); }, 5000));
    EXPECT_EQ(browser.filterCleared, 1);

    // A cut replaced by another program's copy ends as well.
    browser.selection = {D(t.abs("dst2/one.txt"))};
    ASSERT_TRUE(handler.doCopy(true));
    putOnClipboard({{kZKPlainTextMimeType, "hello"}});
    EXPECT_EQ(browser.filterCleared, 2);
}

// Paste refuses a folder into itself or into a folder inside it (whole components of real paths),
// pastes nothing when the items have vanished, and is disabled without a writable destination.
TEST(Clipboard, PasteChecks)
{
    TestDir t;
    t.dir("A/B/C");
    t.dir("AB");
    FakeBrowser browser;
    ZKSharedActionHandler handler(&browser);
    QList<ZKSimpleAlert::Alert> alerts;
    ZKSimpleAlert::setPresenter([&](const ZKSimpleAlert::Alert &a) { alerts << a; });
    ZKOmbrixPasteboardHelper::writePaths({QFile::encodeName(t.abs("A"))}, false, QString());
    for (const char *dest : {"A", "A/B/C"}) {
        browser.folder = D(t.abs(dest));
        handler.doPaste(false);
    }
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts.first().message, QStringLiteral("Operation not permitted"));
    EXPECT_TRUE(alerts.first().subMessage.contains(QStringLiteral("\"A\"")));
    ZKFileDescPtr offending;
    EXPECT_FALSE(ZKSharedActionHandler::isDestinationInPastedItems(D(t.abs("AB")), {D(t.abs("A"))}, &offending));
    EXPECT_EQ(names(t.abs("A/B/C")), QStringList{});

    // Vanished items: nothing happens.
    ZKOmbrixPasteboardHelper::writePaths({QFile::encodeName(t.abs("gone"))}, true, QString());
    browser.folder = D(t.abs("AB"));
    handler.doPaste(false);
    EXPECT_TRUE(ZKOmbrixPasteboardHelper::clipboardHasFiles());   // a cut is only cleared when pasted

    // Enabling follows the destination.
    QAction item;
    bool handled = false;
    EXPECT_TRUE(handler.validateMenuItem(QStringLiteral("paste:"), &item, &handled));
    EXPECT_TRUE(handled);
    browser.folder = nullptr;
    EXPECT_FALSE(handler.validateMenuItem(QStringLiteral("paste:"), &item, &handled));
    ZKSimpleAlert::setPresenter({});
}

// The copy-path forms with spaces, quotes, a newline and a name that is not UTF-8.
TEST(CommandHandler, CopyPathForms)
{
    TestDir t;
    const QByteArray root = QFile::encodeName(t.path());
    const QString spaced = t.file("it's a \"file\".txt");
    const QByteArray newline = root + "/two\nlines";
    const QByteArray odd = root + "/caf\xe9";
    QFile(QFile::decodeName(newline)).open(QIODevice::WriteOnly);
    QFile(QFile::decodeName(odd)).open(QIODevice::WriteOnly);
    const ZKFileDescPtr s = D(spaced), n = ZKFileDesc::descNoResolve(newline), o = ZKFileDesc::descNoResolve(odd);

    EXPECT_EQ(ZKCommandHandler::pathText(s, ZKCommandHandler::Terminal), root + "/it\\'s\\ a\\ \\\"file\\\".txt");
    EXPECT_EQ(ZKCommandHandler::pathText(n, ZKCommandHandler::Terminal), "'" + root + "/two\nlines'");
    EXPECT_EQ(ZKCommandHandler::shellEscapedPath("/a'b\nc"), "'/a'\\''b\nc'");
    EXPECT_EQ(ZKCommandHandler::pathText(o, ZKCommandHandler::Unix), odd);
    EXPECT_EQ(ZKCommandHandler::pathText(o, ZKCommandHandler::Name), "caf\xe9");
    EXPECT_EQ(ZKCommandHandler::pathText(o, ZKCommandHandler::URL), "file://" + root + "/caf%E9");
    EXPECT_EQ(ZKCommandHandler::pathText(s, ZKCommandHandler::URL), uri(spaced));
    EXPECT_TRUE(ZKCommandHandler::pathText(s, ZKCommandHandler::URL).contains("%20"));
    QByteArray windows = QFile::encodeName(spaced);
    windows.replace('/', '\\');
    EXPECT_EQ(ZKCommandHandler::pathText(s, ZKCommandHandler::Windows), windows);
    const QByteArray hfs = ZKCommandHandler::pathText(s, ZKCommandHandler::HFS);
    EXPECT_TRUE(hfs.endsWith(":it's a \"file\".txt")) << hfs.constData();
    EXPECT_FALSE(hfs.contains('/')) << hfs.constData();

    // Several items: one line each, no trailing newline; on the clipboard as text.
    ZKCommandHandler::copyUnixPathAction({s, o});
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), QFile::encodeName(spaced) + "\n" + odd);
    // Nothing to copy leaves the clipboard as it was.
    ZKCommandHandler::copyNameAction({nullptr});
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), QFile::encodeName(spaced) + "\n" + odd);
}

// Invisible is the folder's ".hidden": the exact name line is added or removed, the other lines
// (CRLF endings and junk too) stay; a name holding a newline is refused; locked needs root.
TEST(Attributes, HiddenFileAndLocked)
{
    TestDir t;
    const QString a = t.file("f/a.txt");
    t.file("f/.hidden", "other\r\n#junk \xff\nkeep");
    const auto run = [&](int id, const QVariant &value, const QString &path) {
        return QOTaskWork::attributes({{QStringLiteral("key_fileAttributeID"), id},
                                       {QStringLiteral("key_fileAttributeValue"), value},
                                       {QStringLiteral("key_fileURLs"), QVariantList{QUrl::fromLocalFile(path)}}});
    };
    EXPECT_FALSE(run(kZKFileAttributeHidden, true, a).contains(QStringLiteral("key_error")));
    EXPECT_EQ(t.read("f/.hidden"), "other\r\n#junk \xff\nkeep\na.txt\n");
    EXPECT_TRUE(D(a)->isInvisible());
    run(kZKFileAttributeHidden, false, a);
    EXPECT_EQ(t.read("f/.hidden"), "other\r\n#junk \xff\nkeep\n");
    const QString nl = t.file("f/x\ny");
    EXPECT_TRUE(run(kZKFileAttributeHidden, true, nl).contains(QStringLiteral("key_error")));
    EXPECT_EQ(t.read("f/.hidden"), "other\r\n#junk \xff\nkeep\n");
    const QVariantMap locked = run(kZKFileAttributeLocked, true, a);
    EXPECT_TRUE(locked.value(QStringLiteral("key_authorizationFailed")).toBool());
}

// Compare takes a tool chosen in the preferences at once: stand-in tools on PATH record what they
// were started with.
TEST(CommandHandler, CompareTakesTheChosenToolAtOnce)
{
    TestDir d;
    const QString a = d.file("a.txt", "a"), b = d.file("b.txt", "b");
    const auto standIn = [&](const QString &name) {
        const QString path = d.file(QStringLiteral("bin/") + name,
                                    QStringLiteral("#!/bin/sh\necho \"$@\" > \"%1\"\n").arg(d.abs(name + QStringLiteral(".ran"))).toUtf8());
        d.setMode(QStringLiteral("bin/") + name, 0755);
        return path;
    };
    const QString meld = standIn(QStringLiteral("meld"));
    const QString chosen = standIn(QStringLiteral("chosen-diff"));
    qputenv("PATH", d.abs("bin").toUtf8());
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kZKDiffToolPath);
    EXPECT_EQ(ZKCommandHandler::opendiffToolPath(true), meld);

    // Chosen elsewhere (the preferences): the next compare starts it, nothing reloaded by hand.
    defaults.setObject(kZKDiffToolPath, chosen);
    EXPECT_EQ(ZKCommandHandler::opendiffToolPath(false), chosen);
    ASSERT_TRUE(ZKCommandHandler::compareItem(ZKFileDesc::descNoResolve(a), ZKFileDesc::descNoResolve(b)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.exists(QStringLiteral("chosen-diff.ran")); }, 10000));
    EXPECT_EQ(d.read(QStringLiteral("chosen-diff.ran")).trimmed(), (a + u' ' + b).toUtf8());
    EXPECT_FALSE(d.exists(QStringLiteral("meld.ran")));

    // Taken away: back to the one on PATH at once.
    defaults.removeObjectForKey(kZKDiffToolPath);
    EXPECT_EQ(ZKCommandHandler::opendiffToolPath(false), meld);
}
