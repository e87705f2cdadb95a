/*
 * Tests the token that carries an action's undo name, sound and results, and the notifier that
 * turns the ends of its runs into one notification. A factory fills in the token, runs append
 * result dictionaries, and completedSuccessfully() judges them together. The notifier keeps
 * registered runs by the token's group ID; when the last run of a group ends it posts success or
 * failure, with a sound only on success. Results therefore have to be appended before that last
 * end. Notifier, notification center and sound player are shared by the process, so the tests
 * finish the runs they register.
 */
#include "ActionTokenWait.h"
#include "QOFileOperationRuns.h"
#include "ZKActionGroupNotifier.h"
#include "ZKActionToken.h"
#include "ZKNotificationCenter.h"

#include <gtest/gtest.h>

// One type can come with different names and sounds: paste(true) and paste(false) are both type 3
// but have sounds 2 and 1. A new folder with a selection of 0 items has no undo name, 1 gives "1
// Item" and 3 gives "3 Items".
TEST(ZKActionToken, FactoriesGiveTypeUndoNameAndSound)
{
    struct Case { ZKActionTokenPtr token; qint32 type; const char *undo; qint32 sound; };
    const Case cases[] = {
        {ZKActionToken::moveToTrash(), 0, "Move to Trash", 3}, {ZKActionToken::emptyTrash(), 1, "", 4},
        {ZKActionToken::duplicate(), 2, "Duplicate", 1}, {ZKActionToken::paste(true), 3, "Paste", 2},
        {ZKActionToken::paste(false), 3, "Paste", 1}, {ZKActionToken::kopy(), 4, "Copy", 1},
        {ZKActionToken::move(), 5, "Move", 2}, {ZKActionToken::delete_(), 6, "", 5},
        {ZKActionToken::createNewFile(), 7, "New File", 0}, {ZKActionToken::createNewFolder(), 8, "New Folder", 0},
        {ZKActionToken::createNewFolderWithSelection(0), 9, "", 0},
        {ZKActionToken::createNewFolderWithSelection(1), 9, "New Folder with Selection (1 Item)", 2},
        {ZKActionToken::createNewFolderWithSelection(3), 9, "New Folder with Selection (3 Items)", 2},
        {ZKActionToken::rename(), 10, "Rename", 0}, {ZKActionToken::changeExtension(), 10, "Change Extension", 0},
        {ZKActionToken::makeAlias(), 11, "Make Alias", 0}, {ZKActionToken::makeSymbolicLink(), 12, "Make Symbolic Link", 0},
        {ZKActionToken::closeTab(), 13, "Close Tab", 0}, {ZKActionToken::compress(), 14, "Compress", 1},
        {ZKActionToken::compressAndEmail(), 14, "", 0}, {ZKActionToken::expand(), 15, "Expand", 1},
    };
    // A set drops duplicates, so its size equals the number of cases only when no two tokens share
    // a group ID.
    QSet<quint64> groups;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.undo);
        EXPECT_EQ(c.token->type(), c.type);
        EXPECT_EQ(c.token->undoName(), QString::fromLatin1(c.undo));
        // An action without undo must have a null name, not merely an empty one; the plain
        // comparison above cannot tell the two apart.
        EXPECT_EQ(c.token->undoName().isNull(), *c.undo == 0);
        EXPECT_EQ(c.token->sound(), c.sound);
        // Before the first append there is no list at all, which is different from an empty list.
        EXPECT_FALSE(c.token->resultDictionaries().has_value());
        groups.insert(c.token->groupID());
    }
    EXPECT_EQ(groups.size(), qsizetype(std::size(cases)));   // every token its own group
}

// Appending nullopt adds no result but turns the missing list into an empty one. After
// relaunchingAsRoot() the next dictionary is dropped and the one after it counts again, hence a
// size of 1 at the end.
TEST(ZKActionToken, AppendingResults)
{
    auto t = ZKActionToken::kopy();
    t->appendResultDictionary(std::nullopt);
    ASSERT_TRUE(t->resultDictionaries().has_value());
    EXPECT_TRUE(t->resultDictionaries()->isEmpty());
    t->relaunchingAsRoot();
    t->appendResultDictionary(QVariantMap{{QStringLiteral("key_relaunchSUID"), true}});
    EXPECT_TRUE(t->resultDictionaries()->isEmpty());   // the run that asked for root does not count
    t->appendResultDictionary(QVariantMap{{QStringLiteral("a"), 1}});
    EXPECT_EQ(t->resultDictionaries()->size(), 1);
    EXPECT_TRUE(t->description().contains(QStringLiteral("\"Copy\"")));
}

// Success takes at least one result that is plain or has done work. An idle run does not spoil a
// later one that worked, but a stop or an error after a good result fails the whole token.
TEST(ZKActionToken, Verdict)
{
    const QVariantMap plain{{QStringLiteral("key_resultURLs"), QVariantList{}}};
    const QVariantMap worked{{QStringLiteral("key_performedWork"), true}, {QStringLiteral("key_stoppedByUser"), false}};
    const QVariantMap idle{{QStringLiteral("key_performedWork"), false}, {QStringLiteral("key_stoppedByUser"), false}};
    const QVariantMap stopped{{QStringLiteral("key_performedWork"), true}, {QStringLiteral("key_stoppedByUser"), true}};
    const QVariantMap error{{QStringLiteral("key_error"), QStringLiteral("no")}};
    const QVariantMap refused{{QStringLiteral("key_authorizationFailed"), true}};
    // The one entry of the error array is an empty map: that there is an entry is enough for a
    // failure, whatever it holds.
    const QVariantMap partly{{QStringLiteral("key_errorArray"), QVariantList{QVariantMap{}}}};
    struct Case { const char *what; QList<QVariantMap> results; bool appended; bool ok; };
    const Case cases[] = {
        {"nothing appended", {}, false, false}, {"an empty list", {}, true, false},
        {"a plain result", {plain}, true, true}, {"work done", {worked}, true, true},
        {"nothing changed", {idle}, true, false}, {"idle then worked", {idle, worked}, true, true},
        {"stopped by the user", {worked, stopped}, true, false}, {"an error", {plain, error}, true, false},
        {"authorisation refused", {refused}, true, false}, {"some items failed", {partly}, true, false},
    };
    for (const Case &c : cases) {
        auto t = ZKActionToken::kopy();
        // Separates "an empty list" from "nothing appended": the first has a list without results,
        // the second has no list.
        if (c.appended)
            t->appendResultDictionary(std::nullopt);
        for (const QVariantMap &d : c.results)
            t->appendResultDictionary(d);
        EXPECT_EQ(t->completedSuccessfully(), c.ok) << c.what;
    }
}

// The process's notifier, the one the file-operation managers register their runs with.
TEST(ZKActionGroupNotifier, PostsWhenTheLastRunOfTheGroupEnds)
{
    ZKActionGroupNotifier &n = ZKActionGroupNotifier::sharedNotifier();
    QList<std::pair<QString, ZKActionTokenPtr>> posted;
    QList<ZKSystemSound::Sound> sounds;
    // Records the sounds in a list, so that they can be compared.
    ZKSystemSound::sharedInstance().setPlayer([&](ZKSystemSound::Sound s) { sounds << s; });
    // One recorder serves both names, so posted keeps successes and failures in the order they
    // came, each with the token found in its user info.
    auto record = [&](const ZKNotification &note) {
        EXPECT_EQ(note.object, nullptr);
        posted.append({note.name, ZKActionTokenFromUserInfo(note.userInfo)});
    };
    ZKObservation ok = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenNotificationName, nullptr, record);
    ZKObservation failed = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenFailedNotificationName, nullptr, record);

    auto trash = ZKActionToken::moveToTrash();
    auto joined = ZKActionToken::kopy();
    joined->setGroupID(trash->groupID());   // a second token in the first one's group
    n.addPlugin(1, trash);
    n.addPlugin(2, joined);
    n.addPlugin(3, nullptr);                 // no token: no notification
    // Only the first token gets a result, and it gets it before any run ends. The joined token
    // stays without one, yet the group succeeds and the notification carries the first token.
    trash->appendResultDictionary(QVariantMap{{QStringLiteral("key_performedWork"), true},
                                              {QStringLiteral("key_stoppedByUser"), false}});
    n.pluginFinished(1);
    n.pluginFinished(99);                    // not registered: nothing
    n.pluginFinished(3);
    // Runs 1 and 3 have ended and 99 was never known, but run 2 of the same group is still open,
    // so nothing may be posted.
    EXPECT_TRUE(posted.isEmpty());
    n.pluginFinished(2);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].first, kActionTokenNotificationName);
    EXPECT_EQ(posted[0].second, trash);
    EXPECT_EQ(sounds, QList<ZKSystemSound::Sound>{ZKSystemSound::MoveToTrash});
    EXPECT_TRUE(n.actionGroups().isEmpty());
    n.pluginFinished(2);                     // the group is forgotten: never posted twice
    EXPECT_EQ(posted.size(), 1);

    auto bad = ZKActionToken::duplicate();
    n.addPlugin(4, bad);
    bad->appendResultDictionary(QVariantMap{{QStringLiteral("key_error"), QStringLiteral("disk full")}});
    n.pluginFinished(4);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].first, kActionTokenFailedNotificationName);
    EXPECT_EQ(sounds.size(), 1);             // no sound after a failure
    // The player refers to the local list, which is gone after the test, so it is taken out here.
    ZKSystemSound::sharedInstance().setPlayer({});
}

// Refuses two runs of one token. Neither ends inside the call, so both are registered when the
// group is counted, and the single failure comes only once wait() lets the event loop run.
TEST(ZKActionGroupNotifier, TheManagersRunsOfOneTokenArePostedOnceAfterTheLast)
{
    auto token = ZKActionToken::kopy();
    TokenWaiter wait(token);
    // Notes the number of results at the moment of posting. Read after the wait, it could not tell
    // whether the second result came in time.
    QList<qsizetype> resultsWhenPosted;
    ZKObservation failed = ZKNotificationCenter::defaultCenter().addObserver(
        kActionTokenFailedNotificationName, nullptr,
        [&](const ZKNotification &) { resultsWhenPosted << token->resultDictionaries().value_or(QList<QVariantMap>{}).size(); });
    const quint64 a = QOFileOperationRuns::refuse(token, {{QStringLiteral("key_error"), QStringLiteral("first")}});
    const quint64 b = QOFileOperationRuns::refuse(token, {{QStringLiteral("key_error"), QStringLiteral("second")}});
    EXPECT_NE(a, b);
    EXPECT_EQ(ZKActionGroupNotifier::sharedNotifier().actionGroups().value(token->groupID())->count(), 2);
    EXPECT_EQ(wait.wait(), kActionTokenFailedNotificationName);
    EXPECT_EQ(resultsWhenPosted, QList<qsizetype>{2});
    EXPECT_TRUE(ZKActionGroupNotifier::sharedNotifier().actionGroups().isEmpty());
}
