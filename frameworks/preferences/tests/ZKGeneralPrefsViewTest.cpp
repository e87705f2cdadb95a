// The General pane: the login box against the real autostart entry (validated by
// desktop-file-validate) and a refusal as an ordinary user; the application pop-ups over stand-in
// desktop entries of the test's own; silenced alerts brought back.

#include "ZKGeneralPrefsView.h"
#include "PerTestReset.h"
#include "QOLoginItem.h"
#include "DesktopFileValidation.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKLaunchServices.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Clears what the tests here change: the stored keys, the autostart entry, and the process-wide
// chooser and presenter. Those two must be emptied because the tests install lambdas that capture
// locals by reference; one left behind would refer to variables that are gone.
const PerTestReset generalPaneState([] {
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : {kQOLaunchAtLogin, kZKTextEditorApplicationPath, kZKTerminalApplicationPath,
                               ZKSimpleAlert::kSilencedKeysKey})
        defaults.removeObjectForKey(key);
    // With no entry there, QFile::remove just returns false, which is ignored.
    QFile::remove(QOLoginItem::entryPath());
    ZKGeneralPrefsView::setChooser({});
    ZKSimpleAlert::setPresenter({});
    ZKLaunchServices::invalidate();
});

// Both arguments go in with one arg() call, so text in the name that looks like a place marker is
// not replaced again. The %F stays as it is, since arg() only takes markers with digits. The extra
// text is a whole "Key=value;" line without its line end, which the template adds.
QString entry(const QString &name, const QString &extra)
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/bin/true %F\n%2\n").arg(name, extra);
}

// Applications of the test's own only: an editor, a terminal and something else.
struct StandIns {
    // Declared before the paths because the constructor writes the files through it, and tests go
    // on using it for further files and paths.
    TestDir t;
    QString editor, terminal, viewer;
    StandIns()
    {
        // The files lie in an "applications" folder below "apps" because that is where desktop
        // entries are looked for under each XDG data folder. The editor qualifies by its
        // text/plain type and the terminal by its TerminalEmulator category; the viewer has
        // neither, so neither pop-up offers it unasked.
        editor = t.file("apps/applications/stand-in-editor.desktop", entry("Stand-in Editor", "MimeType=text/plain;").toUtf8());
        terminal = t.file("apps/applications/stand-in-terminal.desktop",
                          entry("Stand-in Terminal", "Categories=System;TerminalEmulator;").toUtf8());
        viewer = t.file("apps/applications/stand-in-viewer.desktop", entry("Stand-in Viewer", "MimeType=image/png;").toUtf8());
        // The data home points at a folder that is not made here, which keeps the user's own
        // applications out of the lists. Both variables are set before invalidate(), so that the
        // next listing reads them; a view must therefore be made after this object.
        qputenv("XDG_DATA_DIRS", t.abs("apps").toUtf8());
        qputenv("XDG_DATA_HOME", t.abs("nothing").toUtf8());
        ZKLaunchServices::invalidate();
    }
};

// Leaves out items whose data is no string, so the result holds only application choices. The item
// for Ombrix's own application carries an empty string and is kept, which is why the expected
// lists begin with QString().
QStringList itemPaths(const QComboBox *popUp)
{
    QStringList out;
    for (int i = 0; i < popUp->count(); ++i)
        if (popUp->itemData(i).typeId() == QMetaType::QString)
            out << popUp->itemData(i).toString();
    return out;
}

// The row is found by its tag because its position shifts with the number of applications listed.
// Gives -1 when no item has the tag.
int chooseRow(const QComboBox *popUp)
{
    for (int i = 0; i < popUp->count(); ++i)
        if (popUp->itemData(i, Qt::UserRole + 1).toInt() == ZKGeneralPrefsView::kChooseTag)
            return i;
    return -1;
}

// QComboBox emits activated only when a user picks an item, not on setCurrentIndex, so the signal
// is sent by hand. The index is set first, so that a slot reading the current item sees the new
// one.
void choose(QComboBox *popUp, int row)
{
    popUp->setCurrentIndex(row);
    Q_EMIT popUp->activated(row);
}

// qWaitFor runs the event loop while it polls, which lets the listing finish. It returns as soon
// as the applications are there, and false after 30 seconds.
bool listed(const ZKGeneralPrefsView &view)
{
    return QTest::qWaitFor([&] { return view.applicationsListed(); }, 30000);
}
} // namespace

TEST(ZKGeneralPrefsView, LoginBoxTurnsTheAutostartEntryOnAndOff)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    ZKGeneralPrefsView view;
    QCheckBox *box = view.launchAtLoginButton();
    ASSERT_FALSE(box->isChecked());

    // click() toggles the box and emits clicked as a mouse would; setChecked would not emit that
    // signal.
    box->click();
    EXPECT_TRUE(QOLoginItem::isEnabled());
    EXPECT_TRUE(defaults.boolForKey(kQOLaunchAtLogin));
    EXPECT_EQ(desktopFileValidation(QOLoginItem::entryPath()), QString());

    box->click();
    EXPECT_FALSE(QOLoginItem::isEnabled());
    // An autostart entry can also be turned off by a key inside it, so the absence of the file is
    // checked separately.
    EXPECT_FALSE(QFile::exists(QOLoginItem::entryPath()));
    EXPECT_FALSE(defaults.boolForKey(kQOLaunchAtLogin));
}

TEST(ZKGeneralPrefsView, LoginBoxShowsTheEntryNotAStaleKey)
{
    // The entry was removed (or added) by hand: the box says what is there and the key follows.
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Entry and key disagree in both rows, and the entry is the expected result for the box as
    // well as the key. In the first row the key is true with no entry, so both must end up false.
    const struct {
        const char *name;
        bool entry;
        bool key;
    } cases[] = {{"key on, entry removed", false, true}, {"key off, entry added", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QOLoginItem::entryPath());
        if (c.entry)
            ASSERT_TRUE(QOLoginItem::setEnabled(true));
        // Written after setEnabled, so that the key holds the stale value whatever that call did,
        // and before the view, whose construction has to correct it.
        defaults.setBool(kQOLaunchAtLogin, c.key);
        ZKGeneralPrefsView view;
        EXPECT_EQ(view.launchAtLoginButton()->isChecked(), c.entry);
        EXPECT_EQ(defaults.boolForKey(kQOLaunchAtLogin), c.entry);
    }
}

TEST(ZKGeneralPrefsView, RefusedLoginItemShowsTheAlertAndTheBoxGoesBack)
{
    // The autostart folder of the ordinary user is there but may not be written in; the home and
    // settings folders above it may be passed through.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    const QString autostart = config + QStringLiteral("/autostart");
    ASSERT_TRUE(QDir().mkpath(autostart));
    // Mode 0711 gives other users only the right to pass through, which is enough to reach the
    // autostart folder by its full path.
    for (const QString &dir : {QFileInfo(config).path(), config})
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0711), 0);
    // Creating a file needs write permission on its folder, which 0555 gives nobody. Root is not
    // held back by these bits, hence the ordinary user below.
    ASSERT_EQ(::chmod(QFile::encodeName(autostart).constData(), 0555), 0);
    runAsUnprivileged([] {
        QList<ZKSimpleAlert::Alert> alerts;
        ZKSimpleAlert::setPresenter([&](const ZKSimpleAlert::Alert &a) { alerts << a; });
        ZKGeneralPrefsView view;
        view.launchAtLoginButton()->click();
        EXPECT_FALSE(view.launchAtLoginButton()->isChecked());
        // A stored false would also read as off, so this asks whether anything was stored: a
        // refused change must leave no value.
        EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().hasStoredValue(kQOLaunchAtLogin));
        // Stops the lambda here if the count is wrong, because first() needs an element.
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first().message, QStringLiteral("An error ocurred"));
        EXPECT_EQ(alerts.first().subMessage, QStringLiteral("Couldn't add Ombrix to launch at login item list."));
        ZKSimpleAlert::setPresenter({});
    });
    ::chmod(QFile::encodeName(autostart).constData(), 0755);
}

TEST(ZKGeneralPrefsView, ApplicationPopUpsOfferTheOwnTheFittingAndTheStored)
{
    StandIns apps;
    ZKGeneralPrefsView view;
    ASSERT_TRUE(listed(view));
    EXPECT_EQ(itemPaths(view.textEditorPopUp()), (QStringList{QString(), apps.editor}));
    EXPECT_EQ(itemPaths(view.terminalPopUp()), (QStringList{QString(), apps.terminal}));
    EXPECT_EQ(view.textEditorPopUp()->currentIndex(), 0);
    EXPECT_GE(chooseRow(view.textEditorPopUp()), 0);

    // A stored application that fits no list gets an item of its own, selected.
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Nothing reloads the view after this; the open pop-up has to follow the change of the key by
    // itself.
    defaults.setObject(kZKTextEditorApplicationPath, apps.viewer);
    EXPECT_EQ(itemPaths(view.textEditorPopUp()), (QStringList{QString(), apps.editor, apps.viewer}));
    EXPECT_EQ(view.textEditorPopUp()->currentData().toString(), apps.viewer);
    // One that is gone gets none, and nothing is selected; the key is left as it is.
    defaults.setObject(kZKTextEditorApplicationPath, apps.t.abs("apps/applications/gone.desktop"));
    EXPECT_EQ(itemPaths(view.textEditorPopUp()), (QStringList{QString(), apps.editor}));
    EXPECT_EQ(view.textEditorPopUp()->currentIndex(), -1);
    EXPECT_EQ(defaults.stringForKey(kZKTextEditorApplicationPath), apps.t.abs("apps/applications/gone.desktop"));

    // Choosing stores the item's path; Ombrix's own stores "".
    choose(view.terminalPopUp(), 1);
    // Row 1 is the first listed application, as row 0 is Ombrix's own.
    EXPECT_EQ(defaults.stringForKey(kZKTerminalApplicationPath), apps.terminal);
    choose(view.terminalPopUp(), 0);
    // An empty and a null QString compare equal, so the text alone would not prove that a value
    // was stored.
    EXPECT_TRUE(defaults.hasStoredValue(kZKTerminalApplicationPath));
    EXPECT_EQ(defaults.stringForKey(kZKTerminalApplicationPath), QString());
}

TEST(ZKGeneralPrefsView, ChooseTakesApplicationsAndProgramsOnly)
{
    StandIns apps;
    const QString program = apps.t.file("bin/term", "#!/bin/sh\n");
    // The execute bits are what set this file apart from notes.txt, which must be refused.
    apps.t.setMode("bin/term", 0755);
    const QString plain = apps.t.file("bin/notes.txt", "text");
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const struct {
        const char *name;
        QString chosen;
        QVariant stored;   // invalid: nothing stored
    } cases[] = {
        {"a program, its path made plain", apps.t.abs("bin/./../bin/term"), program},
        {"an application's entry", apps.terminal, apps.terminal},
        {"a file that is no program", plain, QVariant()},
        {"nothing (cancelled)", QString(), QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults.removeObjectForKey(kZKTerminalApplicationPath);
        // Answers in place of the file dialog. It captures the case by reference, so it is
        // replaced on each pass.
        ZKGeneralPrefsView::setChooser([&](QWidget *, const QString &) { return c.chosen; });
        ZKGeneralPrefsView view;
        choose(view.terminalPopUp(), chooseRow(view.terminalPopUp()));
        EXPECT_EQ(defaults.hasStoredValue(kZKTerminalApplicationPath), c.stored.isValid());
        if (c.stored.isValid()) {
            EXPECT_EQ(defaults.stringForKey(kZKTerminalApplicationPath), c.stored.toString());
            EXPECT_EQ(view.terminalPopUp()->currentData().toString(), c.stored.toString());
        } else {
            // The pop-up goes back to the stored application.
            EXPECT_EQ(view.terminalPopUp()->currentIndex(), 0);
        }
    }
}

TEST(ZKGeneralPrefsView, SilencedAlertsComeBack)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const char *key : {"ZKTestAlertOne", "ZKTestAlertTwo"}) {
        ZKSimpleAlert::Alert alert;
        alert.suppressionKey = QString::fromLatin1(key);
        // The true stands for the ticked suppression box: with a suppression key set, the alert is
        // silenced from then on, as the next line checks.
        alert.finish(0, true);
        EXPECT_FALSE(ZKSimpleAlert::shouldShowAlert(alert.suppressionKey));
    }
    // A setting that is true but belongs to no alert, to show that the button clears no more than
    // the silenced ones.
    defaults.setBool(QStringLiteral("ZKUnrelatedSetting"), true);
    ZKGeneralPrefsView view;
    // The button is found by its object name, so renaming it in the view makes the assertion below
    // fail.
    auto *button = view.findChild<QPushButton *>(QStringLiteral("incrementAlertDefaultsKeyButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(ZKSimpleAlert::shouldShowAlert(QStringLiteral("ZKTestAlertOne")));
    EXPECT_TRUE(ZKSimpleAlert::shouldShowAlert(QStringLiteral("ZKTestAlertTwo")));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("ZKUnrelatedSetting")));
    // The shared reset does not cover this key, so it is removed here.
    defaults.removeObjectForKey(QStringLiteral("ZKUnrelatedSetting"));
}
