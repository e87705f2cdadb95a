// The host of menu plug-ins over real files and a recording revealer: a fixed selection, reveals
// of items that are gone, a /bin/sh run, a rename to a taken name and an attribute change the user
// may not make with their sheets, the questions a plug-in asks, and the reports of many items.

#include "LogCapture.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKCocoaPluginHost.h"
#include "ZKFileAttributeID.h"
#include "ZKPluginHost.h"
#include "ZKPluginLoader.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds the descriptor from the path alone, so the tests can also name items that were never on
// disk, such as never.txt.
ZKFileDescPtr D(const QString &path)
{
    return ZKFileDesc::descNoResolve(path);
}

// Notes what it is asked to reveal.
class RevealRecorder : public ZKRevealer {
public:
    // The arguments of one reveal, kept so that a test can check them after the host's call has
    // returned. The window is only compared by address.
    struct Reveal {
        QString path;
        QVariantMap other;
        QWidget *window;
        ZKRevealBehavior behavior;
    };
    QList<Reveal> revealed;

protected:
    // Reports success but records nothing, so a host that opened an item instead of revealing it
    // would leave the revealed list short and fail the size check.
    bool doOpenItems(const ZKFileDescList &, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior) override { return true; }
    // The item is dereferenced without a check, so the host has to stop a null item before it gets
    // here. Missing parameters are recorded as an empty map, which lets a test ask for browserID
    // either way.
    void doRevealItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window, ZKRevealBehavior behavior) override
    {
        revealed.append({item->path(), params ? params->other : QVariantMap(), window, behavior});
    }
    void doRevealParentAndSelectItems(const ZKFileDescList &, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior) override {}
    void doShowParentAndSelectItem(const ZKFileDescPtr &, quint16, QWidget *, bool) override {}
};

// The target of questions and tool runs. The question's context carries it as a plain QObject
// pointer, so its methods are found through the meta-object: their names and parameter types must
// stay as they are, and the moc include at the end of the file is needed.
class Answers : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void askUser_response(bool cancelled, const QVariantMap &context)
    {
        // The flag prints as 0 or 1, followed by the context's n, so one string shows both the
        // answer and that the caller's context came back. A refusal with n = 1 reads "1 1"; a
        // context without n gives 0.
        responses << QStringLiteral("%1 %2").arg(cancelled).arg(context.value(QStringLiteral("n")).toInt());
    }
    Q_INVOKABLE void runTool_result(const QVariantMap &result) { results << result; }
    QStringList responses;
    QList<QVariantMap> results;
};

class MenuHost : public ::testing::Test {
protected:
    // Alerts are collected instead of shown. A question therefore stays open until the test calls
    // finish on the stored copy, and the test decides which button was pressed.
    void SetUp() override { ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; }); }
    void TearDown() override
    {
        // These hooks are static and outlive the test, while the presenter captures this fixture
        // and an opener may capture a test's locals. Clearing them here also covers a test that an
        // ASSERT ended early.
        ZKSimpleAlert::setPresenter({});
        ZKCocoaPluginHost::setTextDocumentOpener({});
        ZKCocoaPluginHost::setReportMaker({});
        ZKRevealer::setSharedInstance(nullptr);
    }
    TestDir dir;
    QList<ZKSimpleAlert::Alert> alerts;
};

} // namespace

TEST_F(MenuHost, AFixedSelectionIsAnsweredWhateverBrowserIsAsked)
{
    const QString a = dir.file(QStringLiteral("a.txt"), "a");
    const QString b = dir.dir(QStringLiteral("b"));
    QWidget window;
    // Built with a list and parameters, the host answers from these. The loops below try six pairs
    // of window and browser, a null window included, and expect the same two items in the same
    // order.
    ZKCocoaPluginHost fixed(ZKFileDesc::pathsToDescs({a, b}), {{QStringLiteral("mode"), 3}});
    for (QWidget *w : {static_cast<QWidget *>(nullptr), &window})
        for (quint16 browser : {0, 1, 2}) {
            const ZKFileDescList items = fixed.selection(w, browser);
            ASSERT_EQ(items.size(), 2);
            EXPECT_EQ(items[0]->path(), a);
            EXPECT_EQ(items[1]->path(), b);
        }
    EXPECT_EQ(fixed.pluginParameters().value(QStringLiteral("mode")).toInt(), 3);
    // An empty fixed list is still fixed; a host without one follows the browsers (none here).
    EXPECT_TRUE(ZKCocoaPluginHost(ZKFileDescList()).selection(nullptr, 0).isEmpty());
    EXPECT_TRUE(ZKCocoaPluginHost::menuHost()->selection(nullptr, 0).isEmpty());
    EXPECT_TRUE(ZKCocoaPluginHost::menuHost()->pluginParameters().isEmpty());

    // Both hosts are held at once, so their addresses can't coincide by reuse. Each has its own
    // notification name, which keeps an observer of one host from hearing the other's attribute
    // changes.
    auto one = ZKCocoaPluginHost::menuHost();
    auto two = ZKCocoaPluginHost::menuHost();
    EXPECT_NE(one.get(), two.get());
    EXPECT_NE(one->modifyAttributeNotificationName(), two->modifyAttributeNotificationName());
}

TEST_F(MenuHost, ItemsAreRevealedInTheNamedBrowserOrAsTheUserChoseAndNeverWhenGone)
{
    auto recorder = std::make_shared<RevealRecorder>();
    ZKRevealer::setSharedInstance(recorder);
    const QString a = dir.file(QStringLiteral("a.txt"), "a");
    const QString gone = dir.file(QStringLiteral("gone.txt"), "g");
    // The descriptor is made while the file exists and refreshed after the removal, so it stands
    // for an item that was there and has gone. The next call but one covers a path that never
    // existed.
    const ZKFileDescPtr goneItem = D(gone);
    QFile::remove(gone);
    goneItem->refresh();
    QWidget window;
    ZKCocoaPluginHost host;
    host.revealItem(goneItem, &window, 2);
    host.revealItem(D(dir.abs(QStringLiteral("never.txt"))), nullptr, 0);
    host.revealItem(nullptr, &window, 1);
    EXPECT_TRUE(recorder->revealed.isEmpty());
    host.revealItem(D(a), &window, 2);
    // Browser 0 names no browser: the parameters must then lack browserID altogether, rather than
    // carry a 0, and the behavior comes from the user's defaults.
    host.revealItem(D(a), nullptr, 0);
    ASSERT_EQ(recorder->revealed.size(), 2);
    EXPECT_EQ(recorder->revealed[0].path, a);
    EXPECT_EQ(recorder->revealed[0].other.value(QStringLiteral("browserID")).toUInt(), 2u);
    EXPECT_EQ(recorder->revealed[0].window, &window);
    EXPECT_FALSE(recorder->revealed[1].other.contains(QStringLiteral("browserID")));
    // Compared with the value read from the defaults rather than a fixed constant, so the check
    // holds whatever preference is set where the test runs.
    EXPECT_EQ(recorder->revealed[1].behavior, ZKRevealer::behaviorFromUserDefaults());
}

TEST_F(MenuHost, AShellRunHandsItsOutputToTheTarget)
{
    ZKPluginHost &plugins = ZKPluginHost::sharedInstance();
    // The run goes through the shared plug-in host, so the stub's path and the task bundles have
    // to be set before runTool is called.
    plugins.setToolPath(QStringLiteral(OMBRIX_LAUNCHSTUB));
    plugins.setPlugins(ZKPluginLoader::loadPluginsFromPath(QStringLiteral(OMBRIX_TASK_BUNDLES_DIR), true));
    ZKCocoaPluginHost host;
    Answers target;
    // pwd ends its line and printf does not, so the expected output is the folder, a line break
    // and "done". Only "bad" goes to standard error, which shows that the two streams are kept
    // apart.
    const QStringList arguments = {QStringLiteral("-c"), QStringLiteral("pwd; printf done; printf bad >&2")};
    const qint64 run = host.runTool(QStringLiteral("/bin/sh"), dir.path(), arguments, &target, false);
    ASSERT_GT(run, 0);
    // The result arrives through the event loop, which this wait keeps turning; a plain sleep
    // would never see it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !target.results.isEmpty(); }, 30000));
    const QVariantMap &result = target.results.first();
    EXPECT_EQ(result.value(QStringLiteral("identifier")).toLongLong(), run);
    EXPECT_EQ(result.value(QStringLiteral("result")).toString(), dir.path() + QStringLiteral("\ndone"));
    EXPECT_EQ(result.value(QStringLiteral("error")).toString(), QStringLiteral("bad"));
    EXPECT_EQ(result.value(QStringLiteral("arguments")).toStringList(), arguments);
}

TEST_F(MenuHost, ARenameToATakenNameShowsItsSheet)
{
    const QString a = dir.file(QStringLiteral("a.txt"), "a");
    dir.file(QStringLiteral("b.txt"), "b");
    ZKCocoaPluginHost host;
    host.rename(D(a), QString());
    host.rename(D(dir.abs(QStringLiteral("gone.txt"))), QStringLiteral("x.txt"));
    // The token exists only while a rename is under way, so null here means that neither call
    // above started one.
    EXPECT_EQ(host.renameActionToken(), nullptr);
    host.rename(D(a), QStringLiteral("b.txt"));
    // The rename ends later, in the event loop, so its token can still be seen right after the
    // call.
    ASSERT_NE(host.renameActionToken(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
    ASSERT_EQ(alerts.size(), 1);
    // The message splits the wanted name at its extension: "b.txt" appears as "b" and "txt".
    EXPECT_EQ(alerts.first().message, QStringLiteral("The name of item cannot be changed to name \"b\" with extension \"txt\"."));
    EXPECT_FALSE(alerts.first().subMessage.isEmpty());
    // There is no further wait here: the token must already be let go when the sheet is presented.
    EXPECT_EQ(host.renameActionToken(), nullptr);
    EXPECT_EQ(dir.read(QStringLiteral("b.txt")), QByteArray("b"));

    alerts.clear();
    host.rename(D(a), QStringLiteral("c.txt"));
    // A rename that succeeds shows nothing, so the cleared token is the only sign of its end to
    // wait for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.renameActionToken() == nullptr; }, 20000));
    EXPECT_TRUE(dir.exists(QStringLiteral("c.txt")));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(MenuHost, AnAttributeChangeTheUserMayNotMakeShowsItsSheet)
{
    const QString locked = dir.file(QStringLiteral("locked.txt"), "x");
    dir.setMode(QStringLiteral("locked.txt"), 0644);
    // The file is created and given its mode before the switch of user, so it belongs to someone
    // else inside the block. Mode 0644 lets that user read it, but only the owner or a privileged
    // user may change the mode.
    runAsUnprivileged([&] {
        ZKCocoaPluginHost host;
        host.set(qint64(0600), kZKFileAttributePermissions, {});   // no items: nothing
        host.set(qint64(0600), kZKFileAttributePermissions, {D(locked)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
        EXPECT_EQ(alerts.size(), 1);
        EXPECT_TRUE(alerts.first().message.contains(QStringLiteral("\"locked.txt\""))) << alerts.first().message.toStdString();
    });
    // The refused 0600 would have taken away the read bit for others, so finding that bit still
    // set proves that 0644 stayed.
    EXPECT_TRUE(QFileInfo(locked).permissions() & QFileDevice::ReadOther) << "the mode is as it was";
}

// The question shows the caller's buttons; any but the first is a refusal. A context without a
// target that answers is logged, and nothing is called.
TEST_F(MenuHost, AskingTheUserShowsTheCallersButtonsAndTellsTheTarget)
{
    ZKCocoaPluginHost host;
    Answers target;
    QWidget window;
    host.askUser(QStringLiteral("Burn?"), QStringLiteral("Two items"), QStringLiteral("Burn"), QStringLiteral("Keep"), &window,
                 {{QStringLiteral("target"), QVariant::fromValue<QObject *>(&target)}, {QStringLiteral("n"), 1}});
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, QStringLiteral("Burn?"));
    EXPECT_EQ(alerts[0].subMessage, QStringLiteral("Two items"));
    EXPECT_EQ(alerts[0].buttons, (QStringList{"Burn", "Keep"}));
    EXPECT_EQ(alerts[0].window, &window);
    struct Case {
        int button;
        QString response;
    };
    for (const Case &c : {Case{0, QStringLiteral("0 1")}, Case{1, QStringLiteral("1 1")}}) {
        target.responses.clear();
        // The stored alert is finished twice, once for each button, and the response must be there
        // as soon as finish returns. Button 0 gives "0 1", accepted; button 1 gives "1 1",
        // cancelled.
        alerts[0].finish(c.button, false);
        EXPECT_EQ(target.responses, QStringList{c.response});
    }
    // No button titles: the standard ones.
    host.askUser(QStringLiteral("Q"), QString(), QString(), QString(), nullptr, {{QStringLiteral("target"), QVariant::fromValue<QObject *>(&target)}});
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[1].buttons.size(), 2);

    LogCapture log;
    target.responses.clear();
    QObject mute;
    // Three ways to have no usable target: no entry, an entry that is text, and an object without
    // the response method. Each must add one line to the log.
    for (const QVariantMap &context : {QVariantMap{}, QVariantMap{{QStringLiteral("target"), QStringLiteral("text")}},
                                       QVariantMap{{QStringLiteral("target"), QVariant::fromValue<QObject *>(&mute)}}}) {
        host.askUser(QStringLiteral("Q"), QString(), QStringLiteral("OK"), QStringLiteral("No"), nullptr, context);
        alerts.last().finish(0, false);
    }
    EXPECT_EQ(log.lines().filter(QStringLiteral("askUser target is invalid")).size(), 3);
    EXPECT_TRUE(target.responses.isEmpty());
}

// One document per item that still exists; above the threshold the person is asked first.
TEST_F(MenuHost, ReportsOpenOneDocumentPerItemAndAskFirstForMany)
{
    QStringList opened;
    ZKCocoaPluginHost host;
    LogCapture log;
    host.reportForItems({D(dir.file(QStringLiteral("x"), "x"))});   // nothing installed: logged once
    // The file x exists by now, so this is a second valid request; the two calls together may log
    // only one line.
    host.reportForItems({D(dir.abs(QStringLiteral("x")))});
    EXPECT_EQ(log.lines().filter(QStringLiteral("reportForItems:")).size(), 1);
    ZKCocoaPluginHost::setReportMaker([](const ZKFileDescPtr &item) { return QStringLiteral("report of ") + item->name(); });
    ZKCocoaPluginHost::setTextDocumentOpener([&](const QString &text, bool wrap) {
        EXPECT_FALSE(wrap);
        opened << text;
    });

    const ZKFileDescList three = ZKFileDesc::pathsToDescs(
        {dir.file(QStringLiteral("1"), "1"), dir.file(QStringLiteral("2"), "2"), dir.file(QStringLiteral("3"), "3")});
    // The file goes after its descriptor was made, and the test does not refresh it, so the host
    // itself has to notice. The remaining reports keep the order of the list.
    QFile::remove(dir.abs(QStringLiteral("2")));
    host.reportForItems(three);
    EXPECT_EQ(opened, (QStringList{"report of 1", "report of 3"}));
    EXPECT_TRUE(alerts.isEmpty());

    struct Case {
        int count;
        int button;       // -1: no question
        int documents;
    };
    // Exactly the threshold opens everything without asking; one more asks, and button 1 then
    // opens nothing. With 40 items the question is accepted and all 40 open.
    for (const Case &c : {Case{ZKCocoaPluginHost::kManyReportsThreshold, -1, ZKCocoaPluginHost::kManyReportsThreshold},
                          Case{ZKCocoaPluginHost::kManyReportsThreshold + 1, 1, 0}, Case{40, 0, 40}}) {
        SCOPED_TRACE(c.count);
        opened.clear();
        alerts.clear();
        QStringList paths;
        for (int i = 0; i < c.count; ++i)
            paths << dir.file(QStringLiteral("many/%1").arg(i), "m");
        host.reportForItems(ZKFileDesc::pathsToDescs(paths));
        if (c.button >= 0) {
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_TRUE(opened.isEmpty()) << "nothing opens before the answer";
            alerts.first().finish(c.button, false);
        } else {
            EXPECT_TRUE(alerts.isEmpty());
        }
        EXPECT_EQ(opened.size(), c.documents);
    }
}

TEST_F(MenuHost, TypeCodesAndVersionsReadAsTheyShould)
{
    struct Case {
        const char *code;
        const char *mime;
    };
    // All four characters count, trailing spaces included: "PDF " is known, while "fol " is not
    // "fold" and falls back to the general type.
    for (const Case &c : {Case{"fold", "inode/directory"}, Case{"APPL", "application/x-executable"}, Case{"TEXT", "text/plain"},
                          Case{"PDF ", "application/pdf"}, Case{"JPEG", "image/jpeg"}, Case{"????", "application/octet-stream"},
                          Case{"fol ", "application/octet-stream"}}) {
        // The first character goes into the highest byte, so "fold" becomes 0x666F6C64. The cast
        // to quint8 comes first because char may be signed, and a negative value would spill into
        // the higher bytes.
        const quint32 type = quint32(quint8(c.code[0])) << 24 | quint32(quint8(c.code[1])) << 16 | quint32(quint8(c.code[2])) << 8
                             | quint32(quint8(c.code[3]));
        EXPECT_EQ(ZKCocoaPluginHost::mimeTypeForType(type), QString::fromLatin1(c.mime)) << c.code;
    }
    EXPECT_EQ(ZKFourCharCode("fold"), 0x666F6C64u);
    EXPECT_FALSE(ZKCocoaPluginHost().iconForType(ZKFourCharCode("fold"), 32).isNull());
    EXPECT_FALSE(ZKCocoaPluginHost().iconForType(0, 32).isNull()) << "an unknown type draws a plain document";
    // Each part gets two decimal digits: 1 * 10000 + 2 * 100 + 3 = 10203. A missing part counts as
    // 0, so "2.0" gives 20000, and text without a number gives 0.
    EXPECT_EQ(ZKCocoaPluginHost::versionNumber(QStringLiteral("1.2.3")), 10203u);
    EXPECT_EQ(ZKCocoaPluginHost::versionNumber(QStringLiteral("2.0")), 20000u);
    EXPECT_EQ(ZKCocoaPluginHost::versionNumber(QStringLiteral("junk")), 0u);
    // A name that climbs out of its folder must yield a null image.
    EXPECT_TRUE(ZKCocoaPluginHost().imageWithName(QStringLiteral("../etc/passwd")).isNull());
}

#include "ZKCocoaPluginHostTest.moc"
