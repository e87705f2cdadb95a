// A module pane's settings popover over the test module Probepane: the presets menu as the module's
// presets and settings stand, saving a preset through the name prompt, editing them in the list
// editor (removals delete, renames rename, refused names keep the preset), the browser assignment
// controls by host, and the one-time confirmation before a header is hidden.

#include "ProbepaneFixture.h"
#include "QOModulePlugin.h"
#include "QOModulePluginHost.h"
#include "QOModuleSettingsViewController.h"
#include "QOSettings.h"
#include "ZKListEditorController.h"
#include "ZKPromptForStringPanelController.h"
#include "ZKUserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Drives a module's settings popover and its presets through a test module whose one setting of
// interest is a number called level. A test makes a host, asks the fixture for a wrapper bound to
// it, seeds presets by setting a level and saving it under a name, and then acts through the menu,
// the prompt, the list editor or the buttons. Results are read back from the wrapper's preset
// names, its settings record or the level. Presets outlive a single wrapper, so tests that depend
// on an exact set replace what is there first. Several preset changes show up only after the event
// loop has run, which is why those checks wait.
class SettingsHost : public QOModulePluginHost {
public:
    bool hostsInfoModules() const override { return info; }
    bool isDualBrowserMode() const override { return true; }
    bool isDualBrowserVertical() const override { return vertical; }
    // Both flags are plain members so that a case can set them before the wrapper and its popover
    // are made from this host.
    bool info = false, vertical = false;
};

// The menu's entries, separators as "-", the checked one in brackets.
QStringList entries(QMenu *menu)
{
    // The separator test comes first, so a separator gives "-" whatever its text or checked state.
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->isChecked() ? QStringLiteral("[%1]").arg(a->text()) : a->text());
    return out;
}

class ModuleSettings : public ProbepaneFixture {
protected:
    static QOSettings *own(QOModulePluginWrapper *w) { return w->pluginInstance()->settings(); }
    // Writes straight into the module's own settings, as a change made inside the module would,
    // without touching any saved preset.
    static void setLevel(QOModulePluginWrapper *w, qint64 level) { own(w)->setValue(level, QStringLiteral("level")); }
    static qint64 levelOf(QOModulePluginWrapper *w) { return own(w)->valueForKey(QStringLiteral("level")).toLongLong(); }
    // Saves just the presets name → level (the module's kind shares its presets across the
    // test's cases) and leaves the module at `current`.
    static void presets(QOModulePluginWrapper *w, const QList<std::pair<QString, qint64>> &named, qint64 current)
    {
        // Refreshes the list first so that presetNames covers presets left by an earlier case,
        // which the next line then deletes.
        w->updateSettingsMenu();
        own(w)->deleteWithIdentifiers(w->presetNames());
        for (const auto &[name, level] : named) {
            // Saving takes the module's settings as they stand, so the level has to be set before
            // each save.
            setLevel(w, level);
            ASSERT_TRUE(w->pluginInstance()->saveSettingsWithIdentifier(name)) << name.toStdString();
        }
        // After the loop the module still holds the last preset's level. This puts it at the level
        // under test, and the refresh after it lets the menu compare that level with the presets.
        setLevel(w, current);
        w->updateSettingsMenu();
    }
    // The level a preset holds: applied to the module, then read back.
    static qint64 presetLevel(QOModulePluginWrapper *w, const QString &name)
    {
        // Reading a preset this way overwrites the module's present level, so use it only once the
        // current settings no longer matter.
        w->restoreSettings(name);
        return levelOf(w);
    }
};

} // namespace

TEST_F(ModuleSettings, ThePresetsMenuFollowsThePresetsAndTheSettings)
{
    struct Case {
        const char *name;
        QList<std::pair<QString, qint64>> saved;
        qint64 current;
        QStringList menu;
    };
    // Level 1 is the module's default, so it checks Default; 5 matches nothing and brings the
    // extra Settings entry. In the third case level 3 equals beta, so beta is checked and Settings
    // is absent. Alpha is saved after beta but listed before it, so the menu goes by name and not
    // by the order of saving.
    const Case cases[] = {
        {"defaults, no presets", {}, 1, {"[Default]", "-", "Save…", "Edit…"}},
        {"modified, no presets", {}, 5, {"[Settings]", "Default", "-", "Save…", "Edit…"}},
        {"equal to a preset", {{"beta", 3}, {"Alpha", 2}}, 3, {"Default", "-", "Alpha", "[beta]", "-", "Save…", "Edit…"}},
        {"modified beside presets", {{"beta", 3}}, 7, {"[Settings]", "Default", "-", "beta", "-", "Save…", "Edit…"}},
    };
    for (const Case &c : cases) {
        SettingsHost host;
        auto w = makeProbe(0, &host);
        ASSERT_TRUE(w);
        presets(w.get(), c.saved, c.current);
        QOModuleSettingsViewController *popover = w->settingsPopover();
        ASSERT_TRUE(popover && popover->presetsMenu()) << c.name;
        EXPECT_EQ(entries(popover->presetsMenu()), c.menu) << c.name;
        // The button reads the checked entry.
        const QString checked = c.menu.filter(QStringLiteral("[")).value(0).mid(1).chopped(1);
        // The expected text is cut from the bracketed entry: "[beta]" loses its first character to
        // give "beta]" and its last to give "beta". One entry is checked in each case, so taking
        // the first match is enough.
        EXPECT_EQ(popover->settingsButton()->text(), checked) << c.name;
    }
}

TEST_F(ModuleSettings, ChoosingAPresetOrDefaultRestoresIt)
{
    SettingsHost host;
    auto w = makeProbe(0, &host);
    // Level 4 is neither the default 1 nor the preset's 9, so both restores below have to change
    // it.
    presets(w.get(), {{"deep", 9}}, 4);
    QOModuleSettingsViewController *popover = w->settingsPopover();
    // Searches the menu anew at each call instead of keeping action pointers, since a change of
    // settings may rebuild the menu in between.
    auto item = [&](const QString &title) {
        for (QAction *a : popover->presetsMenu()->actions())
            if (a->text() == title)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    item(QStringLiteral("deep"))->trigger();
    EXPECT_EQ(levelOf(w.get()), 9);
    // The level changes during the trigger itself, but the button's text may follow on a later
    // turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popover->settingsButton()->text() == QStringLiteral("deep"); }));
    item(QStringLiteral("Default"))->trigger();
    EXPECT_EQ(levelOf(w.get()), 1);
}

TEST_F(ModuleSettings, SaveAsksForANameAndSavesTheCurrentSettings)
{
    SettingsHost host;
    auto w = makeProbe(0, &host);
    setLevel(w.get(), 6);
    // The call returns with the prompt still open; the name is read only when the prompt's OK
    // button is clicked.
    w->saveSettings(nullptr);
    ZKPromptForStringPanelController *prompt = ZKPromptForStringPanelController::openPanel();
    ASSERT_TRUE(prompt);
    prompt->lineEdit()->setText(QStringLiteral("Six"));
    prompt->okButton()->click();
    // The new name may reach the list later than the click, so it is polled for up to three
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->presetNames() == QStringList{QStringLiteral("Six")}; }, 3000));
    // The selection is an index into presetNames. Six is the only preset and holds the current
    // level 6, so its index is 0.
    EXPECT_EQ(w->selectedPreset(), 0);
    // A cancelled prompt saves nothing.
    w->saveSettings(nullptr);
    prompt = ZKPromptForStringPanelController::openPanel();
    ASSERT_TRUE(prompt);
    prompt->lineEdit()->setText(QStringLiteral("Never"));
    prompt->cancelButton()->click();
    // That nothing happened cannot be polled for, so this waits out the reread interval plus 200
    // ms, by which time a saved preset would have been listed.
    QTest::qWait(QOModulePluginWrapper::kPresetsRereadMsec + 200);
    EXPECT_EQ(w->presetNames(), QStringList{QStringLiteral("Six")});
}

// Editing the presets: what the list editor hands back, and the presets afterwards.
TEST_F(ModuleSettings, EditingRenamesAndDeletesPresets)
{
    // One row as the list editor returns it. The preset it belongs to travels beside the name,
    // which is what lets a rename be told from a removal and an addition.
    struct Edit {
        QString preset;   // the entry's preset
        QString name;     // its name after editing
    };
    struct Case {
        const char *name;
        QList<Edit> edited;
        QStringList after;
        // A renamed preset keeps its values: preset name → level.
        QList<std::pair<QString, qint64>> levels;
    };
    // Has the 8-4-4-4-12 shape of a UUID, which is refused as a preset name though nothing else is
    // called that.
    const QString uuidShaped = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Each case starts from alpha 2, beta 3 and delta 4. A preset that no row refers to is
    // deleted: with only the beta row left, alpha and delta go together. A refused rename is not a
    // removal, so alpha renamed to the taken name beta stays alpha with level 2, and beta keeps 3
    // instead of being overwritten. The expected names are in sorted order, so gamma comes after
    // delta.
    const Case cases[] = {
        {"a rename renames", {{"alpha", "gamma"}, {"beta", "beta"}, {"delta", "delta"}}, {"beta", "delta", "gamma"}, {{"gamma", 2}, {"beta", 3}}},
        {"two removals in one edit", {{"beta", "beta"}}, {"beta"}, {{"beta", 3}}},
        {"a taken name is refused", {{"alpha", "beta"}, {"beta", "beta"}, {"delta", "delta"}}, {"alpha", "beta", "delta"}, {{"alpha", 2}, {"beta", 3}}},
        {"a name in the form of a record identifier is refused", {{"alpha", uuidShaped}, {"beta", "beta"}, {"delta", "delta"}},
         {"alpha", "beta", "delta"}, {{"alpha", 2}}},
        {"a blank name keeps the old one", {{"alpha", "  "}, {"beta", "beta"}, {"delta", "delta"}}, {"alpha", "beta", "delta"}, {{"alpha", 2}}},
        {"an entry added in the editor does nothing", {{"alpha", "alpha"}, {"beta", "beta"}, {"delta", "delta"}, {"", "new"}},
         {"alpha", "beta", "delta"}, {}},
    };
    for (const Case &c : cases) {
        SettingsHost host;
        auto w = makeProbe(0, &host);
        // The module is left at 8, a level no preset holds, so each level compared below has to
        // come from the preset being restored.
        presets(w.get(), {{"alpha", 2}, {"beta", 3}, {"delta", 4}}, 8);
        QList<QVariantMap> edited;
        for (const Edit &e : c.edited)
            edited << QVariantMap{{kZKListEditorNameKey, e.name}, {QStringLiteral("preset"), e.preset}};
        w->applyEditedPresets(edited);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->presetNames() == c.after; }, 3000))
            << c.name << ": " << w->presetNames().join(',').toStdString();
        for (const auto &[preset, level] : c.levels)
            EXPECT_EQ(presetLevel(w.get(), preset), level) << c.name << " " << preset.toStdString();
    }
}

TEST_F(ModuleSettings, TheListEditorsRenameReachesThePresets)
{
    SettingsHost host;
    auto w = makeProbe(0, &host);
    presets(w.get(), {{"alpha", 2}, {"beta", 3}}, 8);
    QWidget window;
    w->editSettings(&window);
    // The editor is a top-level window of its own, so it is picked out of the application's
    // windows by type.
    ZKListEditorController *editor = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *e = qobject_cast<ZKListEditorController *>(top))
            editor = e;
    ASSERT_TRUE(editor);
    // The rows follow the preset names, so row 0 is alpha. The count is checked first because the
    // next line uses that row without a null check.
    ASSERT_EQ(editor->listWidget()->count(), 2);
    // Changes the row's text as typing would; the row keeps its link to alpha, so OK reports a
    // rename and not a removal with an addition.
    editor->listWidget()->item(0)->setText(QStringLiteral("omega"));
    editor->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->presetNames() == QStringList({"beta", "omega"}); }, 3000))
        << w->presetNames().join(',').toStdString();
    // Level 2 was alpha's, so the values moved along with the name.
    EXPECT_EQ(presetLevel(w.get(), QStringLiteral("omega")), 2);
}

TEST_F(ModuleSettings, AssignmentControlsByHost)
{
    struct Case {
        const char *name;
        bool info, vertical;
        QStringList titles;   // empty: no assignment controls
    };
    // The titles stand in the order of the button tags, so tag 0 is Both, 1 is Left or Top, and 2
    // is Right or Bottom. Which pair is used depends only on the host's vertical flag.
    const Case cases[] = {
        {"side by side", false, false, {"Both", "Left", "Right"}},
        {"stacked", false, true, {"Both", "Top", "Bottom"}},
        {"info host", true, false, {}},
    };
    for (const Case &c : cases) {
        SettingsHost host;
        host.info = c.info;
        host.vertical = c.vertical;
        // The 2 is the browser the pane starts with, which the check on button 2 below relies on.
        auto w = makeProbe(2, &host);
        QOModuleSettingsViewController *popover = w->settingsPopover();
        ASSERT_TRUE(popover) << c.name;
        EXPECT_EQ(popover->isAssignable(), !c.titles.isEmpty()) << c.name;
        popover->showRelativeTo(nullptr);
        QStringList titles;
        // Ends at the first tag that has no button. For the info host that is tag 0, which leaves
        // the list empty as expected.
        for (int tag = 0; popover->browserIDButton(tag); ++tag)
            titles << popover->browserIDButton(tag)->text();
        EXPECT_EQ(titles, c.titles) << c.name;
        if (!c.titles.isEmpty()) {
            EXPECT_TRUE(popover->browserIDButton(2)->isChecked()) << c.name;
            popover->browserIDButton(1)->click();
            EXPECT_EQ(w->settings()->browserID(), 1) << c.name;
            // No button has tag 7. Such a value becomes 0, which is Both, and the 1 set by the
            // click before it is not kept.
            popover->assignBrowserID(7);
            EXPECT_EQ(w->settings()->browserID(), 0) << c.name;
        }
        popover->close();
    }
}

TEST_F(ModuleSettings, HidingTheHeaderIsConfirmedOnce)
{
    // The confirmation is remembered in the user defaults and would carry over from an earlier
    // run, so the key is removed here and again at the end.
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kQOHideModuleHeaderConfirmed);
    SettingsHost host;
    auto w = makeProbe(0, &host);
    QOModuleSettingsViewController *popover = w->settingsPopover();
    popover->showRelativeTo(nullptr);
    QCheckBox *box = popover->hideHeaderButton();
    // First time: the question, the header still shown.
    box->click();
    EXPECT_FALSE(w->settings()->hidesHeader());
    // The click would have checked the box by itself. While the question is open it is unchecked
    // again, so it keeps matching the record.
    EXPECT_FALSE(box->isChecked());
    ASSERT_TRUE(popover->headerInfoViewController());
    EXPECT_TRUE(popover->headerInfoViewController()->isVisible());
    popover->headerInfoViewController()->cancelButton()->click();
    EXPECT_FALSE(w->settings()->hidesHeader());
    // Asked again; OK hides it.
    popover->showRelativeTo(nullptr);
    // Makes sure the popover is up before the box is clicked, whatever state the cancelled
    // question left it in.
    if (!popover->isVisible())
        popover->showRelativeTo(nullptr);
    box->click();
    ASSERT_TRUE(popover->headerInfoViewController()->isVisible());
    popover->headerInfoViewController()->okButton()->click();
    // OK changes both the record and the box, so the click that was held back now takes full
    // effect.
    EXPECT_TRUE(w->settings()->hidesHeader());
    EXPECT_TRUE(box->isChecked());
    // Showing it again needs no question.
    box->click();
    EXPECT_FALSE(w->settings()->hidesHeader());
    // "Don't show again": from then on the box acts at once.
    box->click();
    ASSERT_TRUE(popover->headerInfoViewController()->isVisible());
    // The tick has to be set before the question is closed. It counts even though the answer is
    // Cancel: this header stays shown, but the next click hides it without asking.
    popover->headerInfoViewController()->dismissBox()->click();
    popover->headerInfoViewController()->cancelButton()->click();
    EXPECT_FALSE(w->settings()->hidesHeader());
    box->click();
    EXPECT_TRUE(w->settings()->hidesHeader());
    // Tells a header hidden at once from one hidden behind a question that was opened again.
    EXPECT_FALSE(popover->headerInfoViewController()->isVisible());
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kQOHideModuleHeaderConfirmed);
}
