// Undo of file actions on disk: each kind registers and its reverse runs; a delete clears every
// window's list; moving back never replaces a file that took the old name.

#include "ActionTokenWait.h"
#include "QOCopyManager.h"
#include "QODeleteManager.h"
#include "QOTrashManager.h"
#include "TestDir.h"
#include "ZKBrowserUndoManager.h"
#include "ZKFileActions.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
QUrl U(const QString &p) { return QUrl::fromLocalFile(p); }
ZKFileDescPtr D(const QString &p) { return ZKFileDesc::descNoResolve(p); }

// Runs the last registered undo step and waits until `done` holds.
bool undoAndWait(const std::function<bool()> &done)
{
    ZKSharedUndoHandler::sharedInstance().undoManager()->undo();
    return QTest::qWaitFor(done, 30000);
}
} // namespace

TEST(Undo, EveryKindRegistersAndReverses)
{
    TestDir t;
    ZKSharedUndoHandler &shared = ZKSharedUndoHandler::sharedInstance();
    ZKBrowserUndoManager window;   // a window's manager mirrors the list
    t.file("src/a.txt", "a");
    t.dir("dst");

    // Copy: the copy goes to the trash, the source stays.
    ZKActionTokenPtr copy = ZKActionToken::kopy();
    QOCopyManager::sharedManager().kopyWithActionToken(copy, true, {U(t.abs("src/a.txt"))}, U(t.abs("dst")), false);
    ASSERT_EQ(waitForActionToken(copy), kActionTokenNotificationName);
    ASSERT_EQ(shared.actionTokens().last(), copy);
    EXPECT_EQ(window.actionTokens().last(), copy);
    EXPECT_EQ(shared.undoManager()->undoActionName(), copy->undoName());
    ASSERT_TRUE(undoAndWait([&] { return !t.exists("dst/a.txt"); }));
    EXPECT_TRUE(t.exists("src/a.txt"));
    EXPECT_FALSE(shared.actionTokens().contains(copy));

    // Move (a pasted cut): back under the old name.
    ZKActionTokenPtr paste = ZKActionToken::paste(true);
    QOCopyManager::sharedManager().kopyWithActionToken(paste, false, {U(t.abs("src/a.txt"))}, U(t.abs("dst")), false);
    ASSERT_EQ(waitForActionToken(paste), kActionTokenNotificationName);
    ASSERT_TRUE(t.exists("dst/a.txt"));
    ASSERT_TRUE(undoAndWait([&] { return t.exists("src/a.txt"); }));
    EXPECT_FALSE(t.exists("dst/a.txt"));

    // Move to trash: back where it was.
    ZKActionTokenPtr trash = ZKActionToken::moveToTrash();
    QOTrashManager::sharedManager().trashURLs({U(t.abs("src/a.txt"))}, trash);
    ASSERT_EQ(waitForActionToken(trash), kActionTokenNotificationName);
    ASSERT_FALSE(t.exists("src/a.txt"));
    ASSERT_TRUE(undoAndWait([&] { return t.exists("src/a.txt"); }));
    EXPECT_EQ(t.read("src/a.txt"), "a");

    // Rename: the old name comes back.
    ZKActionTokenPtr rename = ZKActionToken::rename();
    ZKFileActions::rename(D(t.abs("src/a.txt")), QStringLiteral("b.txt"), rename);
    ASSERT_EQ(waitForActionToken(rename), kActionTokenNotificationName);
    ASSERT_TRUE(t.exists("src/b.txt"));
    ASSERT_TRUE(undoAndWait([&] { return t.exists("src/a.txt"); }));

    // A rename whose old name was taken since: nothing is replaced, the token stays listed.
    ZKActionTokenPtr rename2 = ZKActionToken::rename();
    ZKFileActions::rename(D(t.abs("src/a.txt")), QStringLiteral("c.txt"), rename2);
    ASSERT_EQ(waitForActionToken(rename2), kActionTokenNotificationName);
    t.file("src/a.txt", "newcomer");
    shared.undoManager()->undo();
    QTest::qWait(500);
    EXPECT_EQ(t.read("src/a.txt"), "newcomer");
    EXPECT_TRUE(t.exists("src/c.txt"));

    // New folder: to the trash.
    ZKActionTokenPtr folder = ZKActionToken::createNewFolder();
    ZKFileActions::newFolder(D(t.abs("src")), folder);
    ASSERT_EQ(waitForActionToken(folder), kActionTokenNotificationName);
    const QString made = folder->resultDictionaries()->first().value(QStringLiteral("key_fileURL")).toUrl().toLocalFile();
    ASSERT_TRUE(QFileInfo(made).isDir());
    ASSERT_TRUE(undoAndWait([&] { return !QFileInfo::exists(made); }));

    // A delete clears the whole list, in every window too.
    ZKActionTokenPtr again = ZKActionToken::kopy();
    QOCopyManager::sharedManager().kopyWithActionToken(again, true, {U(t.abs("src/c.txt"))}, U(t.abs("dst")), false);
    ASSERT_EQ(waitForActionToken(again), kActionTokenNotificationName);
    ASSERT_FALSE(shared.actionTokens().isEmpty());
    ZKActionTokenPtr del = ZKActionToken::delete_();
    QODeleteManager::sharedManager().deleteWithActionToken(del, {D(t.abs("dst/c.txt"))}, 0, false);
    ASSERT_EQ(waitForActionToken(del), kActionTokenNotificationName);
    EXPECT_TRUE(shared.actionTokens().isEmpty());
    EXPECT_TRUE(window.actionTokens().isEmpty());
    EXPECT_FALSE(shared.undoManager()->canUndo());
    EXPECT_FALSE(shared.undoManager()->canRedo());
}

// The token that creates the folder of New Folder with Selection is left alone; only the move
// back that undo started trashes the emptied folder.
TEST(Undo, NewFolderWithSelectionTakesTwoSteps)
{
    TestDir t;
    ZKSharedUndoHandler &shared = ZKSharedUndoHandler::sharedInstance();
    t.file("w/a", "a");
    t.file("w/b", "b");
    ZKActionTokenPtr create = ZKActionToken::createNewFolderWithSelection(0);
    ZKFileActions::newFolder(D(t.abs("w")), create);
    ASSERT_EQ(waitForActionToken(create), kActionTokenNotificationName);
    const QString box = create->resultDictionaries()->first().value(QStringLiteral("key_fileURL")).toUrl().toLocalFile();
    QTest::qWait(200);
    ASSERT_TRUE(QFileInfo(box).isDir());   // never undone by its own completion
    ZKActionTokenPtr move = ZKActionToken::createNewFolderWithSelection(2);
    QOCopyManager::sharedManager().kopyWithActionToken(move, false, {U(t.abs("w/a")), U(t.abs("w/b"))}, U(box), false);
    ASSERT_EQ(waitForActionToken(move), kActionTokenNotificationName);
    ASSERT_EQ(shared.actionTokens().last(), move);
    ASSERT_TRUE(undoAndWait([&] { return t.exists("w/a") && t.exists("w/b") && !QFileInfo::exists(box); }));
}
