// Drag data (file lists as "text/uri-list" and our own list, names that are not UTF-8), the
// operation a drag asks for by its source and the modifier keys, and the drag description cache.

#include "TestDir.h"
#include "ZKDragDropUtils.h"
#include "ZKDragInfo.h"
#include "ZKPropertyList.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {
QList<QByteArray> nativePaths(const ZKFileDescList &descs)
{
    QList<QByteArray> out;
    for (const ZKFileDescPtr &d : descs)
        out << d->nativePath();
    return out;
}
}  // namespace

TEST(ZKDragDropUtils, FileListsKeepEveryByteOfEveryName)
{
    TestDir t;
    const QByteArray root = QFile::encodeName(t.path());
    // Not UTF-8, URL syntax characters, a percent sign, a space, a newline: each must come back as it was.
    const QList<QByteArray> paths{root + "/caf\xe9\xff.txt", root + "/a#b?c.txt", root + "/100% done", root + "/two\nlines",
                                  root + "/\xc3\xa9t\xc3\xa9"};
    QMimeData data;
    ASSERT_TRUE(ZKDragDropUtils::writeDescs(ZKFileDesc::nativePathsToDescs(paths), &data));

    bool cut = true;
    EXPECT_EQ(nativePaths(ZKDragDropUtils::readDescs(&data, &cut)), paths);
    EXPECT_FALSE(cut);

    // Another program sees only the URI list; it must carry the same bytes, escaped.
    const QByteArray uriList = data.data(kZKUriListMimeType);
    EXPECT_TRUE(uriList.contains("caf%E9%FF.txt\r\n"));
    EXPECT_TRUE(uriList.contains("a%23b%3Fc.txt"));
    EXPECT_TRUE(uriList.contains("100%25%20done"));
    EXPECT_TRUE(uriList.contains("two%0Alines"));
    QMimeData foreign;
    foreign.setData(kZKUriListMimeType, uriList);
    EXPECT_EQ(nativePaths(ZKDragDropUtils::readDescs(&foreign)), paths);
    // Qt's own reading of the list finds the same items.
    EXPECT_EQ(nativePaths(ZKFileDesc::urlsToDescs(foreign.urls())), paths);
}

TEST(ZKDragDropUtils, OurOwnListCarriesTheCutFlagAndIsCheckedWhenRead)
{
    QMimeData data;
    ASSERT_TRUE(ZKDragDropUtils::writeDescs(ZKFileDesc::nativePathsToDescs({"/x/a", "/x/b"}), &data, true));
    bool cut = false;
    EXPECT_EQ(nativePaths(ZKDragDropUtils::readDescs(&data, &cut)), (QList<QByteArray>{"/x/a", "/x/b"}));
    EXPECT_TRUE(cut);
    EXPECT_EQ(data.text(), QStringLiteral("/x/a\n/x/b"));

    // Data under our type that is not a list of ours: ignored, the URI list is read instead.
    struct Case { const char *name; QByteArray encoded; };
    const Case bad[] = {
        {"garbage", QByteArray("not a property list")},
        {"paths not a list", ZKPropertyList::toData(QVariantMap{{"paths", QStringLiteral("/etc")}, {"cut", true}})},
        {"cut not a boolean", ZKPropertyList::toData(QVariantMap{{"paths", QVariantList{QByteArray("/etc")}}, {"cut", 1}})},
        {"a number among the paths", ZKPropertyList::toData(QVariantMap{{"paths", QVariantList{QByteArray("/a"), 7}}})},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        QMimeData d;
        d.setData(kZKOmbrixFilenamesMimeType, c.encoded);
        d.setData(kZKUriListMimeType, "file:///from/uri-list\r\n");
        bool isCut = true;
        EXPECT_EQ(nativePaths(ZKDragDropUtils::readDescs(&d, &isCut)), QList<QByteArray>{"/from/uri-list"});
        EXPECT_FALSE(isCut);
    }

    // Relative paths and paths with NUL never become items (they would name something else).
    QList<QByteArray> read;
    bool isCut = false;
    ASSERT_TRUE(ZKDragDropUtils::decodeFilenames(
        ZKPropertyList::toData(QVariantMap{{"paths", QVariantList{QByteArray("rel/x"), QByteArray("/a\0b", 4),
                                                                  QStringLiteral("/text/path")}}}),
        &read, &isCut));
    EXPECT_EQ(read, QList<QByteArray>{"/text/path"});
}

TEST(ZKDragDropUtils, ReadsOnlyLocalFileURLs)
{
    const QByteArray host = "file://" + QSysInfo::machineHostName().toUtf8() + "/on/this/host";
    struct Case { QByteArray url; QByteArray path; };
    const Case cases[] = {
        {"file:///a%20b", "/a b"},
        {"file://localhost/x/y", "/x/y"},
        {host, "/on/this/host"},
        {"file:/home/kde/style", "/home/kde/style"},
        {"file:///with?query#fragment", "/with"},
        {"file://elsewhere.example/x", ""},
        {"http://example.org/x", ""},
        {"smb://server/share", ""},
        {"file:///a%00b", ""},
        {"file://localhost", ""},
        {"file:relative", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZKDragDropUtils::nativePathFromFileURL(c.url), c.path) << c.url.constData();

    EXPECT_EQ(ZKDragDropUtils::nativePathsFromUriList("# a comment\r\n\r\nfile:///one\nhttp://x/y\r\nfile:///two\r\n"),
              (QList<QByteArray>{"/one", "/two"}));
}

TEST(ZKDragDropUtils, TheModifierKeysChooseTheOperation)
{
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const Qt::KeyboardModifiers none;
    struct Case { Qt::DropActions allowed; Qt::KeyboardModifiers keys; ZKDragOperation op; };
    const Case cases[] = {
        {all, none, ZKDragOperationGeneric},
        {all, Qt::ControlModifier, ZKDragOperationCopy},
        {all, Qt::ShiftModifier, ZKDragOperationMove},
        {all, Qt::ControlModifier | Qt::ShiftModifier, ZKDragOperationLink},
        {all, Qt::AltModifier, ZKDragOperationGeneric},
        {Qt::CopyAction, none, ZKDragOperationCopy},
        {Qt::CopyAction, Qt::ShiftModifier, ZKDragOperationNone},
        {Qt::MoveAction, none, ZKDragOperationGeneric},
        {Qt::MoveAction, Qt::ControlModifier, ZKDragOperationNone},
        {Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier | Qt::ShiftModifier, ZKDragOperationNone},
        {Qt::LinkAction, none, ZKDragOperationLink},
        {Qt::IgnoreAction, none, ZKDragOperationNone},
    };
    for (const Case &c : cases) {
        const ZKDragOperationMask mask = ZKDragDropUtils::sourceOperationMask(c.allowed, c.keys);
        EXPECT_EQ(ZKDragDropUtils::decodeDragFlags(mask), c.op) << int(c.allowed) << " " << int(c.keys);
    }
    // A plain drag from a source that allows everything is "every operation" (all bits), which
    // the browsers use to tell it from a drag narrowed by keys.
    EXPECT_EQ(ZKDragDropUtils::sourceOperationMask(all, none), ZKDragOperationEvery);
    EXPECT_NE(ZKDragDropUtils::sourceOperationMask(all, Qt::ShiftModifier), ZKDragOperationEvery);
}

TEST(ZKDragDropUtils, TheSourceLearnsWhatTheDropReallyDid)
{
    EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(ZKDragOperationNone), Qt::IgnoreAction);
    EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(ZKDragOperationCopy), Qt::CopyAction);
    EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(ZKDragOperationLink), Qt::LinkAction);
    // We carried the move out: the source must not delete its originals as well.
    EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(ZKDragOperationMove), Qt::TargetMoveAction);
    EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(ZKDragOperationDelete), Qt::TargetMoveAction);
    EXPECT_EQ(ZKDragDropUtils::operationForDropAction(Qt::TargetMoveAction), ZKDragOperationMove);

    // On the drop event itself: a refused drop is ignored even though the source proposed a move.
    // These drops come from another program (no source in this process): one on a trash is
    // answered as a copy, so that the source keeps its files until we have trashed them; a
    // source that offers no copy is told what was done.
    QMimeData data;
    struct Case { ZKDragOperation done; bool accepted; Qt::DropAction action; Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; };
    for (const Case &c : {Case{ZKDragOperationNone, false, Qt::IgnoreAction}, Case{ZKDragOperationMove, true, Qt::TargetMoveAction},
                          Case{ZKDragOperationCopy, true, Qt::CopyAction}, Case{ZKDragOperationDelete, true, Qt::CopyAction},
                          Case{ZKDragOperationDelete, true, Qt::TargetMoveAction, Qt::MoveAction}}) {
        QDropEvent drop(QPointF(5, 5), c.offered, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        drop.accept();
        ZKDragDropUtils::concludeDrop(&drop, c.done);
        EXPECT_EQ(drop.isAccepted(), c.accepted) << int(c.done);
        EXPECT_EQ(drop.dropAction(), c.action) << int(c.done);
    }
    EXPECT_EQ(ZKDragDropUtils::operationForDropAction(Qt::IgnoreAction), ZKDragOperationNone);
}

TEST(ZKDragDropUtils, ADragStartsBeyondTheSlop)
{
    EXPECT_FALSE(ZKDragDropUtils::isDragDistance({10, 10}, {15, 15}));
    EXPECT_FALSE(ZKDragDropUtils::isDragDistance({10, 10}, {5, 10}));
    EXPECT_TRUE(ZKDragDropUtils::isDragDistance({10, 10}, {15.5, 10}));
    EXPECT_TRUE(ZKDragDropUtils::isDragDistance({10, 10}, {10, 4}));
}

TEST(ZKDragInfoCache, ReadsTheItemsOncePerDragAndFollowsTheKeys)
{
    QMimeData data;
    ZKDragDropUtils::writeDescs(ZKFileDesc::nativePathsToDescs({"/d/a", "/d/b"}), &data);
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    ZKDragInfoCache cache;

    QDragEnterEvent enter(QPoint(1, 1), all, &data, Qt::LeftButton, Qt::NoModifier);
    const ZKDragInfoPtr first = cache.update(&enter);
    ASSERT_TRUE(first && first->hasFileData());
    EXPECT_EQ(first->descs().size(), 2);
    EXPECT_EQ(first->draggingSourceOperationMask(), ZKDragOperationEvery);

    QDragMoveEvent move(QPoint(2, 2), all, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(cache.update(&move), first);   // same drag, same keys: the same description

    QDragMoveEvent withCtrl(QPoint(3, 3), all, &data, Qt::LeftButton, Qt::ControlModifier);
    const ZKDragInfoPtr copying = cache.update(&withCtrl);
    EXPECT_EQ(ZKDragDropUtils::decodeDragFlags(copying->draggingSourceOperationMask()), ZKDragOperationCopy);
    EXPECT_EQ(copying->sequenceNumber(), first->sequenceNumber());
    EXPECT_EQ(copying->descs(), first->descs());   // not read again

    QDragEnterEvent again(QPoint(1, 1), all, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_NE(cache.update(&again)->sequenceNumber(), first->sequenceNumber());

    QMimeData text;
    text.setText(QStringLiteral("just words"));
    QDragEnterEvent words(QPoint(1, 1), all, &text, Qt::LeftButton, Qt::NoModifier);
    const ZKDragInfoPtr info = cache.update(&words);
    EXPECT_FALSE(info->hasFileData());
    EXPECT_TRUE(info->hasTextData());
}
