// Switching colour labels on and off in the label picker of the contextual menu, over real files:
// the tags of one item, or the tags common to several items, change; every other tag stays.

#include "QOTagColorViewController.h"
#include "StandInSelectionBrowser.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKFileMetadata.h"
#include "ZKNotificationCenter.h"
#include "ZKSharedActionDelegate.h"
#include "ZKSharedActionHandler.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Its attribute changes are posted under "TagsFromLabelPickerTest".
class PickerBrowser : public StandInSelectionBrowser {
public:
    // The base class hands this name out through modifyAttributeNotificationName_SAD and keeps it
    // in the public field that sendAndWait observes, so the handler and the waiting test work from
    // one string.
    PickerBrowser() : StandInSelectionBrowser(QStringLiteral("TagsFromLabelPickerTest")) {}
};

// The metadata and tag functions are given paths as bytes in the file system's encoding, while
// TestDir's paths are kept here as QString.
QByteArray N(const QString &path) { return QFile::encodeName(path); }

// Takes its list by value, so the caller's copy keeps its order. Comparing two sorted lists
// ignores order but still counts duplicates: a label written twice makes the comparison fail.
QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// The picker as the contextual menu leaves it after a click: the labels switched on and off.
void pick(QOTagColorViewController &picker, const QList<int> &on, const QList<int> &off)
{
    // Both entries hold a QList<int> of label numbers wrapped in a QVariant; "new" carries those
    // switched on and "old" those switched off.
    picker.setRepresentedObject(QVariantMap{{QStringLiteral("new"), QVariant::fromValue(on)},
                                            {QStringLiteral("old"), QVariant::fromValue(off)}});
}

// Sends the command and answers the end of the write it hands on (an empty map when none came).
QVariantMap sendAndWait(ZKSharedActionHandler &handler, PickerBrowser &browser, QObject *sender, int waitMs = 30000)
{
    QVariantMap got;
    bool done = false;
    // The observer must be in place before the command is sent, or a notification posted during
    // performAction would be missed. The callback writes to the locals above by reference, so the
    // observation belongs to this call only.
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(browser.notification, nullptr,
                                                                         [&](const ZKNotification &note) {
                                                                             got = note.userInfo;
                                                                             done = true;
                                                                         });
    // The command counts as performed even where the tests expect no write to follow, as with a
    // foreign sender.
    EXPECT_TRUE(handler.performAction(QStringLiteral("tagsViewAction:"), sender));
    // Waiting this way keeps the event loop running, so queued work can arrive. The result is not
    // checked: after a timeout the map is simply still empty, which is what the tests for ignored
    // input look for.
    QTest::qWaitFor([&] { return done; }, waitMs);
    return got;
}

const QString Red = QStringLiteral("Red"), Green = QStringLiteral("Green"), Purple = QStringLiteral("Purple");
const QString RedSecond = QStringLiteral("Red\n6");   // the second form of label 6

} // namespace

TEST(TagsFromLabelPicker, OneItemGainsAndLosesLabelsAndKeepsItsOtherTags)
{
    struct Case {
        const char *what;
        QStringList plain;    // the shared tag list before
        QList<int> labels;    // our label attribute before
        QList<int> on, off;
        QStringList expected;
    };
    // The cases show the numbering: 6 is Red, 2 is Green and 3 is Purple. In the fourth, Red and
    // "keep" with 6 off and 2 and 3 on become "keep", Green and Purple. In the last, switching 6
    // on over an existing Red must leave a single Red.
    const QList<Case> cases = {
        {"on, beside a plain tag", {QStringLiteral("keep")}, {}, {6}, {}, {QStringLiteral("keep"), Red}},
        {"off", {Red, QStringLiteral("keep")}, {6}, {}, {6}, {QStringLiteral("keep")}},
        {"off in its second form too", {RedSecond, Red, QStringLiteral("keep")}, {6}, {}, {6}, {QStringLiteral("keep")}},
        {"one on and one off at once", {Red, QStringLiteral("keep")}, {6}, {2, 3}, {6}, {QStringLiteral("keep"), Green, Purple}},
        {"on when already on", {Red}, {6}, {6}, {}, {Red}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so no tags carry over from the one before.
        TestDir t;
        const QString a = t.file("a.txt", "a");
        // The tag list and the label attribute are written separately, which lets a case lay down
        // an exact starting state, such as Red present in both of its forms.
        ASSERT_TRUE(ZKFileMetadata::setPlainTags(N(a), c.plain));
        ASSERT_TRUE(ZKFileMetadata::setLabels(N(a), c.labels));
        PickerBrowser browser;
        browser.folder = ZKFileDesc::descNoResolve(t.path());
        browser.selection = {ZKFileDesc::descNoResolve(a)};
        ZKSharedActionHandler handler(&browser);
        QOTagColorViewController picker(QOTagColorViewController::kMenuMode);
        pick(picker, c.on, c.off);
        const QVariantMap r = sendAndWait(handler, browser, &picker);
        EXPECT_FALSE(r.contains(QStringLiteral("key_error")));
        EXPECT_EQ(sorted(QOTags::tags(N(a))), sorted(c.expected));
        // The label attribute follows the tags.
        EXPECT_EQ(sorted(QOTags::tags(N(a))).size(), sorted(c.expected).size());
        QList<int> labels = ZKFileMetadata::labels(N(a));
        std::sort(labels.begin(), labels.end());
        // The expected numbers are derived from the expected tags, so "keep" adds none, and Green
        // with Purple gives 2 and 3. Both lists are sorted because the attribute's order does not
        // matter here.
        QList<int> expectedLabels = QOTags::labelsInTags(c.expected);
        std::sort(expectedLabels.begin(), expectedLabels.end());
        EXPECT_EQ(labels, expectedLabels);
    }
}

TEST(TagsFromLabelPicker, SeveralItemsChangeTheirCommonTagsOnly)
{
    struct Case {
        const char *what;
        QList<QStringList> before;
        QList<int> on, off;
        QList<QStringList> expected;
    };
    const QStringList x{QStringLiteral("x")}, y{QStringLiteral("y")};
    // Entry i of before and of expected belongs to the same item. In the first case 6 off takes
    // Red from both items and 3 on gives both Purple, while "x" and "y" stay with their own items.
    // In the second, the item already holding Green must not get it twice.
    const QList<Case> cases = {
        {"a common label off, another on",
         {{Red, QStringLiteral("shared"), QStringLiteral("x")}, {QStringLiteral("y"), Red, QStringLiteral("shared")}},
         {3}, {6},
         {{QStringLiteral("shared"), QStringLiteral("x"), Purple}, {QStringLiteral("y"), QStringLiteral("shared"), Purple}}},
        {"a label one item has is switched on for all, once each",
         {{Green, QStringLiteral("x")}, {QStringLiteral("y")}}, {2}, {},
         {{Green, QStringLiteral("x")}, {QStringLiteral("y"), Green}}},
        {"off removes the second form an item carries as well",
         {{Red, RedSecond, QStringLiteral("x")}, {Red, QStringLiteral("y")}}, {}, {6},
         {{QStringLiteral("x")}, {QStringLiteral("y")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir t;
        PickerBrowser browser;
        browser.folder = ZKFileDesc::descNoResolve(t.path());
        QStringList paths;
        // Paths and selection are filled in the same order, so index i still finds the right
        // expected tags after the command.
        for (qsizetype i = 0; i < c.before.size(); ++i) {
            const QString p = t.file(QStringLiteral("f%1").arg(i), "f");
            ASSERT_TRUE(QOTags::setTags(N(p), c.before[i]));
            paths << p;
            browser.selection << ZKFileDesc::descNoResolve(p);
        }
        ZKSharedActionHandler handler(&browser);
        QOTagColorViewController picker(QOTagColorViewController::kMenuMode);
        pick(picker, c.on, c.off);
        const QVariantMap r = sendAndWait(handler, browser, &picker);
        EXPECT_FALSE(r.contains(QStringLiteral("key_error")));
        for (qsizetype i = 0; i < paths.size(); ++i)
            EXPECT_EQ(sorted(QOTags::tags(N(paths[i]))), sorted(c.expected[i])) << i;
    }
}

TEST(TagsFromLabelPicker, OnlyThePickerWithRealLabelsChangesAnything)
{
    TestDir t;
    const QString a = t.file("a.txt", "a");
    ASSERT_TRUE(QOTags::setTags(N(a), {Red, QStringLiteral("keep")}));
    PickerBrowser browser;
    browser.folder = ZKFileDesc::descNoResolve(t.path());
    browser.selection = {ZKFileDesc::descNoResolve(a)};
    ZKSharedActionHandler handler(&browser);

    // Another sender carrying the same record is not the picker.
    QAction action;
    // Were this record accepted, Green would replace Red, so the tag check further down would
    // notice it.
    action.setData(QVariantMap{{QStringLiteral("new"), QVariant::fromValue(QList<int>{2})},
                               {QStringLiteral("old"), QVariant::fromValue(QList<int>{6})}});
    EXPECT_TRUE(sendAndWait(handler, browser, &action, 500).isEmpty());
    // Numbers that name no label.
    QOTagColorViewController picker(QOTagColorViewController::kMenuMode);
    pick(picker, {0, 8, -1}, {9, 100});
    // Nothing is expected to arrive, so this waits out its whole time; hence 500 ms instead of the
    // default 30 seconds.
    EXPECT_TRUE(sendAndWait(handler, browser, &picker, 500).isEmpty());
    // One check covers both attempts above, since neither may have touched the file.
    EXPECT_EQ(sorted(QOTags::tags(N(a))), sorted({Red, QStringLiteral("keep")}));

    // Enabled over a selection that can be changed, disabled without one.
    QAction item;
    // Starts as false so that the check below proves the handler recognised the command and set
    // it.
    bool handled = false;
    EXPECT_TRUE(handler.validateMenuItem(QStringLiteral("tagsViewAction:"), &item, &handled));
    EXPECT_TRUE(handled);
    // The handler was given a pointer to this browser, so the same handler sees the emptied
    // selection at the next validation.
    browser.selection.clear();
    EXPECT_FALSE(handler.validateMenuItem(QStringLiteral("tagsViewAction:"), &item, &handled));
}

TEST(TagsFromLabelPicker, AnItemThatCannotBeWrittenReportsTheFailureAndKeepsItsTags)
{
    TestDir t;
    const QString a = t.file("a.txt", "a");
    // The tags are set before privileges are dropped, while the file can still be written.
    ASSERT_TRUE(QOTags::setTags(N(a), {Red, QStringLiteral("keep")}));
    t.setMode(QStringLiteral("a.txt"), 0644);   // readable by everyone, writable by its owner only
    // Mode bits do not hold back root, so the command has to run as another user for the write to
    // fail even when the tests run as root.
    runAsUnprivileged([&] {
        PickerBrowser browser;
        browser.folder = ZKFileDesc::descNoResolve(t.path());
        browser.selection = {ZKFileDesc::descNoResolve(a)};
        ZKSharedActionHandler handler(&browser);
        QOTagColorViewController picker(QOTagColorViewController::kMenuMode);
        // Asks for one label on and one off, so a change carried out only in part would show in
        // the tags as well.
        pick(picker, {2}, {6});
        const QVariantMap r = sendAndWait(handler, browser, &picker);
        EXPECT_TRUE(r.contains(QStringLiteral("key_error")));
        EXPECT_EQ(sorted(QOTags::tags(N(a))), sorted({Red, QStringLiteral("keep")}));
    });
    // Read once more outside the unprivileged run, to confirm the file's state with the test's own
    // rights.
    EXPECT_EQ(sorted(QOTags::tags(N(a))), sorted({Red, QStringLiteral("keep")}));
}
