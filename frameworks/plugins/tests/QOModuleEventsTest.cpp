// What the module wrapper lets through to the test module Probepane (built in the test tree as a
// bundle): browser events by the pane's browser and the window's two-browser state, the pane's
// change of browser, the rule of info and inspector hosts, the first selection, and the presets
// read again when the module's settings change. A module that declares no optional member is
// asked nothing.

#include "QOModulePlugin.h"
#include "QOModulePluginWrapper.h"
#include "QOModulePluginHost.h"
#include "QOPluginLoader.h"
#include "ProbepaneFixture.h"
#include "TestDir.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class TestHost : public QOModulePluginHost {
public:
    bool hostsInfoModules() const override { return info; }
    bool hostsInspectorModules() const override { return inspector; }
    bool isDualBrowserMode() const override { return dual; }
    bool isDualBrowserSwapped() const override { return swapped; }
    bool info = false, inspector = false, dual = true, swapped = false;
};

class ModuleEvents : public ProbepaneFixture {
protected:
    std::unique_ptr<QOModulePluginWrapper> probe(quint16 browserID, QOModulePluginHost *host, bool copied = false)
    {
        return makeProbe(browserID, host, copied);
    }
    // Lets the first selection arrive, then forgets it.
    static void settle(QOModulePluginWrapper *w)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events(w).isEmpty(); }, 5000));
        forgetEvents(w);
    }
};

} // namespace

TEST_F(ModuleEvents, APaneHearsItsBrowserByTheWindowsTwoBrowserState)
{
    struct Case {
        bool dual, swapped;
        quint16 pane, event;
        bool active, hears;
    };
    const Case cases[] = {
        // Two browsers in place: a pane of browser 1 hears 1 only; a pane of 0 the active one only.
        {true, false, 1, 1, false, true},
        {true, false, 1, 2, true, false},
        {true, false, 0, 1, true, true},
        {true, false, 0, 2, false, false},
        {true, false, 2, 2, false, true},
        // Swapped: a pane of browser 1 hears browser 2 and not 1; a pane of 0 hears both.
        {true, true, 1, 2, false, true},
        {true, true, 1, 1, true, false},
        {true, true, 0, 1, false, true},
        {true, true, 0, 2, true, true},
        {true, true, 2, 1, false, true},
        // One browser: every pane hears everything.
        {false, false, 1, 2, false, true},
        {false, false, 2, 1, false, true},
        {false, true, 1, 1, false, true},
    };
    TestHost host;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dual " << c.dual << " swapped " << c.swapped << " pane " << c.pane << " event "
                                        << c.event << " active " << c.active);
        host.dual = c.dual;
        host.swapped = c.swapped;
        auto w = probe(c.pane, &host);
        ASSERT_NE(w, nullptr);
        settle(w.get());
        w->browserEventOfType(1, c.event, c.active);
        // The event's own browser is passed on, swapped or not.
        EXPECT_EQ(events(w.get()), c.hears ? QStringList{QStringLiteral("1:%1").arg(c.event)} : QStringList());
    }
}

TEST_F(ModuleEvents, AFollowedBrowserChangeSendsTheWholeStateOfTheBrowserNowFollowed)
{
    TestHost host;
    host.swapped = true;
    auto w = probe(0, &host);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(events(w.get()).isEmpty()) << "the first selection waits for the next turn";
    EXPECT_TRUE(QTest::qWaitFor([&] { return events(w.get()) == QStringList{"7:0"}; }, 5000));
    w->settings()->setBrowserID(1);   // swapped: browser 1 is in the second place
    w->settings()->setHeight(150);    // no browser change: nothing
    w->settings()->setBrowserID(2);
    w->settings()->setBrowserID(0);
    host.swapped = false;
    w->settings()->setBrowserID(2);
    EXPECT_EQ(events(w.get()), QStringList({"7:0", "7:2", "7:1", "7:0", "7:2"}));
}

TEST_F(ModuleEvents, InfoAndInspectorPanesFollowNoBrowser)
{
    for (const bool inspector : {false, true}) {
        SCOPED_TRACE(inspector ? "inspector" : "info");
        TestHost host;
        host.info = !inspector;
        host.inspector = inspector;
        auto w = probe(2, &host);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isInfoModule());
        EXPECT_EQ(w->settings()->browserID(), 0);
        settle(w.get());
        w->settings()->setBrowserID(1);
        QTest::qWait(20);
        EXPECT_TRUE(events(w.get()).isEmpty()) << "a change of browser is not followed";
        EXPECT_EQ(w->mainViewController()->property("hostAnswers").toStringList(),
                  QStringList({inspector ? "inspector" : "info", "dual"}));
    }
    TestHost window;
    auto w = probe(2, &window);
    EXPECT_FALSE(w->isInfoModule());
    EXPECT_EQ(w->settings()->browserID(), 2);
}

TEST_F(ModuleEvents, PresetsAreReadAgainWhenTheModulesSettingsChange)
{
    TestHost host;
    auto w = probe(0, &host);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->pluginInstance()->answers(QOModulePlugin::Presets));
    EXPECT_TRUE(w->identifiers().isEmpty());
    QSignalSpy changed(w.get(), &QOModulePluginWrapper::settingsMenuChanged);
    ASSERT_TRUE(w->pluginInstance()->saveSettingsWithIdentifier(QStringLiteral("Deep")));
    QOSettings *own = w->pluginInstance()->settings();
    own->setValue(qint64(5), QStringLiteral("level"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(w->identifiers(), QStringList{QStringLiteral("Deep")});
    own->setValue(qint64(1), QStringLiteral("level"));
    EXPECT_EQ(w->identifiers(), QStringList{QStringLiteral("Deep_QOSelectedSettings")});
    EXPECT_NE(w->settingsViewController(), nullptr);
}

TEST_F(ModuleEvents, AModuleThatDeclaresNoOptionalMemberIsAskedNothing)
{
    // The same module under the class that declares nothing.
    const QString folder = dir.dir(QStringLiteral("quiet"));
    QVariantMap info = ZKPluginBundle::bundleWithPath(QStringLiteral(PROBEPANE_BUNDLE))->infoDictionary();
    info.insert(kZKPrincipalClassKey, QStringLiteral("QOProbepaneQuiet"));
    info.insert(kZKBundleIdentifierKey, QStringLiteral("org.ombrix.tests.QuietProbe"));
    ASSERT_TRUE(installBundle(folder, QStringLiteral("Quiet.plugin"), info));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PROBEPANE_BUNDLE "/Contents/Linux/Probepane"), folder + QStringLiteral("/Quiet.plugin/Contents/Linux/Probepane")));
    const QOPluginLoader quietLoader({folder});
    QOPluginSettingsPtr r = QOPluginSettings::create();
    r->setBundleIdentifier(QStringLiteral("org.ombrix.tests.QuietProbe"));
    TestHost host;
    auto w = QOModulePluginWrapper::wrapper(r, &host, false, quietLoader);
    ASSERT_NE(w, nullptr);
    w->browserEventOfType(7, 0, true);
    w->intializeSelection();
    QTest::qWait(20);
    EXPECT_TRUE(events(w.get()).isEmpty());
    EXPECT_EQ(w->settingsViewController(), nullptr);
    w->pluginInstance()->saveSettingsWithIdentifier(QStringLiteral("Unasked"));
    w->updateSettingsMenu();
    EXPECT_TRUE(w->identifiers().isEmpty());
}

TEST_F(ModuleEvents, ACopiedPaneHasTheSourcesValuesUnderTheModulesNewIdentifierAndDeletingTakesBothRecords)
{
    TestHost host;
    QOPluginSettingsPtr source = QOPluginSettings::create();
    source->setBundleIdentifier(kProbepane);
    source->setBrowserID(2);
    source->setLocksModule(true);
    source->setHidesHeader(true);
    source->setCollapsed(true);
    source->setHeight(77.0);
    source->setHoldingPriority(390.0f);
    const QString sourceID = source->identifier();
    auto copy = QOModulePluginWrapper::wrapper(source, &host, true, *loader);
    ASSERT_NE(copy, nullptr);
    const QOPluginSettingsPtr &pane = copy->settings();
    EXPECT_NE(pane->identifier(), sourceID);
    EXPECT_EQ(pane->identifier(), copy->pluginInstance()->identifier());
    for (const QString &key : QOPluginSettings::storedKeys())
        EXPECT_EQ(pane->valueForKey(key), source->valueForKey(key)) << qPrintable(key);
    EXPECT_EQ(source->identifier(), sourceID);

    const QString copyID = pane->identifier();
    copy->pluginInstance()->settings()->setValue(qint64(9), QStringLiteral("level"));
    copy->deleteSettings();
    EXPECT_EQ(QOPluginSettings::settingsWithIdentifier(copyID), nullptr);
    // The module's own record of that identifier went too: a module made for it starts afresh.
    QOPluginSettingsPtr again = QOPluginSettings::create();
    again->setIdentifier(copyID);
    again->setBundleIdentifier(kProbepane);
    auto fresh = QOModulePluginWrapper::wrapper(again, &host, false, *loader);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->pluginInstance()->settings()->valueForKey(QStringLiteral("level")).toLongLong(), 1);
    EXPECT_TRUE(fresh->pluginInstance()->savedSettingsIdentifiers().isEmpty());
}
