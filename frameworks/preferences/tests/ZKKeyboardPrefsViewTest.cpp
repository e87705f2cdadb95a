// The Keyboard sub-pane in the preferences window, with key presses delivered as Qt delivers them
// (the shortcut override first, then the key press when no shortcut took it) (X key codes of a US layout that the test compiles with xkbcommon, Ctrl
// standing for the Command key): what each combination does to the selected command, the keys
// left to the outline and the application, taken and reserved combinations, a shortcut still
// there when the menus are built again, and Restore Default with and without Alt.

#include "ZKKeyboardLayout.h"
#include "ZKKeyboardPrefsView.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKMenuKeyManager.h"
#include "ZKPreferencesController.h"
#include "ZKSchemeHandlers.h"
#include "ZKSimpleAlert.h"
#include "PerTestReset.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
const PerTestReset closedWindow([] {
    if (ZKPreferencesController *open = ZKPreferencesController::current()) {
        open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : {ZKMenuKeyManager::kMenuKeysKey, kZKReturnKeyStartsRename, kZKEnterKeyStartsRename})
        defaults.removeObjectForKey(key);
    ZKMenuKeyManager::sharedInstance().setMenusAllBuilt({});
});

// X key codes of the US layout.
constexpr quint32 kCodeC = 54, kCode1 = 10, kCodeK = 45, kCodeQ = 24, kCodeF5 = 71, kCodeEscape = 9, kCodePageDown = 117;
constexpr quint64 kCmd = ZKMenuKeyEntry::kCommand;

// File: New Tab (Ctrl+T), Quit (Ctrl+Q), Copy Path > UNIX.
struct Menus {
    QMenu file{QStringLiteral("File")};
    QAction *newTab = add(&file, QStringLiteral("New Tab"), QStringLiteral("createNewTab:"), QKeySequence(Qt::CTRL | Qt::Key_T));
    QAction *quit = add(&file, QStringLiteral("Quit"), QStringLiteral("terminateAction:"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu *copyPath = file.addMenu(QStringLiteral("Copy Path"));
    QAction *unix = add(copyPath, QStringLiteral("UNIX"), QStringLiteral("copyUnixPathAction:"), {});
    Menus() { ZKMenuKeyManager::sharedInstance().setMenusAllBuilt({&file}); }
    static QAction *add(QMenu *menu, const QString &text, const QString &action, const QKeySequence &key)
    {
        QAction *item = menu->addAction(text);
        ZKSetMenuItemAction(item, action);
        ZKMenuExtensions::setKeyEquivalent(item, key);
        return item;
    }
};

class KeyboardPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!us.isValid())
            GTEST_SKIP() << "xkbcommon has no US layout here (package xkb-data)";
        ZKUserDefaults::standardUserDefaults().setInteger(ZKPreferencesController::defaultsKey_selectedIndex(),
                                                          ZKPreferencesController::Keyboard);
        ZKUserDefaults::standardUserDefaults().setObject(ZKPreferencesController::defaultsKey_viewID(),
                                                         ZKPreferencesController::kFeatures);
        window = ZKPreferencesController::show();
        window->finishResize();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        pane = qobject_cast<ZKKeyboardPrefsView *>(window->featureViewForID(ZKPreferencesController::Keyboard));
        ASSERT_NE(pane, nullptr);
        pane->setKeyboardLayout(&us);
        pane->outlineView()->setFocus();
    }
    void select(QAction *item)
    {
        QTreeWidgetItem *row = pane->rowOfMenuItem(item);
        ASSERT_NE(row, nullptr);
        pane->outlineView()->setCurrentItem(row);
    }
    // A key press with its X key code, to the focus widget: the shortcut override, then the press
    // itself (a shortcut of the application would have taken a press whose override nobody
    // accepted; the menus here are in no window, so it goes on to the focus widget).
    void press(int key, Qt::KeyboardModifiers modifiers, quint32 code)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, code, 0, 0);
        override.ignore();
        QCoreApplication::sendEvent(focus, &override);
        overridden = override.isAccepted();
        QKeyEvent down(QEvent::KeyPress, key, modifiers, code, 0, 0);
        QCoreApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, code, 0, 0);
        QCoreApplication::sendEvent(focus, &up);
    }
    static QString shortcut(QAction *item) { return ZKMenuExtensions::keyEquivalent(item).toString(QKeySequence::PortableText); }

    ZKKeyboardLayout us{QStringLiteral("us")};
    Menus menus;
    ZKPreferencesController *window = nullptr;
    ZKKeyboardPrefsView *pane = nullptr;
    bool overridden = false;   // the last press was kept from the application's shortcuts
};
} // namespace

TEST_F(KeyboardPane, EachCombinationOnTheSelectedCommand)
{
    struct Case {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 code;
        QString shown;    // New Tab's shortcut afterwards
        QVariant stored;  // its record, invalid for none
        bool taken = true;   // kept from the application's shortcuts
    };
    const QList<Case> cases = {
        {"Ctrl+Shift+C: the upper-case key", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, kCodeC, QStringLiteral("Ctrl+Shift+C"),
         QVariantList{QStringLiteral("C"), qint64(kCmd)}},
        {"Ctrl+Shift+1: the character Shift types", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, kCode1,
         QStringLiteral("Ctrl+!"), QVariantList{QStringLiteral("!"), qint64(kCmd)}},
        {"K alone changes nothing", Qt::Key_K, Qt::NoModifier, kCodeK, QStringLiteral("Ctrl+T"), {}},
        {"Escape clears", Qt::Key_Escape, Qt::NoModifier, kCodeEscape, QString(), QVariantList{QString(), qint64(0)}},
        {"F5 alone", Qt::Key_F5, Qt::NoModifier, kCodeF5, QStringLiteral("F5"), QVariantList{QString(QChar(0xF708)), qint64(0)}},
        {"Ctrl+Q is the application's", Qt::Key_Q, Qt::ControlModifier, kCodeQ, QStringLiteral("Ctrl+T"), {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKMenuKeyManager::kMenuKeysKey);
        ZKMenuExtensions::setKeyEquivalent(menus.newTab, QKeySequence(Qt::CTRL | Qt::Key_T));
        pane->reload();
        select(menus.newTab);
        press(c.key, c.modifiers, c.code);
        EXPECT_EQ(overridden, c.taken);
        EXPECT_EQ(shortcut(menus.newTab), c.shown);
        EXPECT_EQ(pane->rowOfMenuItem(menus.newTab)->text(1), c.shown);
        EXPECT_EQ(ZKUserDefaults::standardUserDefaults().dictionaryForKey(ZKMenuKeyManager::kMenuKeysKey).value(QStringLiteral("File > New Tab")),
                  c.stored);
    }
}

TEST_F(KeyboardPane, KeysLeftAloneAndCombinationsRefused)
{
    // Page Down moves in the outline.
    select(menus.newTab);
    QTreeWidgetItem *before = pane->outlineView()->currentItem();
    press(Qt::Key_PageDown, Qt::NoModifier, kCodePageDown);
    EXPECT_FALSE(overridden);
    EXPECT_NE(pane->outlineView()->currentItem(), before);
    EXPECT_EQ(shortcut(menus.newTab), QStringLiteral("Ctrl+T"));

    // Another command's combination, a reserved command, a menu's own row: nothing changes.
    select(menus.unix);
    press(Qt::Key_T, Qt::ControlModifier, 28);
    EXPECT_EQ(shortcut(menus.unix), QString());
    select(menus.quit);
    press(Qt::Key_K, Qt::ControlModifier, kCodeK);
    EXPECT_EQ(shortcut(menus.quit), QStringLiteral("Ctrl+Q"));
    select(menus.copyPath->menuAction());
    press(Qt::Key_K, Qt::ControlModifier, kCodeK);
    EXPECT_EQ(shortcut(menus.copyPath->menuAction()), QString());
    EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().hasStoredValue(ZKMenuKeyManager::kMenuKeysKey));
}

TEST_F(KeyboardPane, AShortcutIsBackWhenTheMenusAreBuiltAgain)
{
    select(menus.unix);
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, kCodeK);
    EXPECT_EQ(shortcut(menus.unix), QStringLiteral("Ctrl+Alt+K"));
    ASSERT_TRUE(ZKUserDefaults::standardUserDefaults().synchronize());
    // The file read again by a new process's defaults, and menus built again.
    ZKUserDefaults reread(ZKUserDefaults::standardUserDefaults().filePath());
    EXPECT_EQ(reread.dictionaryForKey(ZKMenuKeyManager::kMenuKeysKey).value(QStringLiteral("File > Copy Path > UNIX")),
              QVariant(QVariantList{QStringLiteral("k"), qint64(kCmd | ZKMenuKeyEntry::kOption)}));
    Menus again;
    EXPECT_EQ(shortcut(again.unix), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(shortcut(again.newTab), QStringLiteral("Ctrl+T"));
}

TEST_F(KeyboardPane, RestoreDefaultAndRestoreAll)
{
    select(menus.newTab);
    press(Qt::Key_F5, Qt::NoModifier, kCodeF5);
    select(menus.unix);
    press(Qt::Key_K, Qt::ControlModifier, kCodeK);
    ASSERT_EQ(shortcut(menus.newTab), QStringLiteral("F5"));
    ASSERT_EQ(shortcut(menus.unix), QStringLiteral("Ctrl+K"));
    EXPECT_EQ(pane->restoreDefaultButton()->text(), QStringLiteral("Restore Default"));

    // The selected command only.
    QTest::mouseClick(pane->restoreDefaultButton(), Qt::LeftButton);
    EXPECT_EQ(shortcut(menus.unix), QString());
    EXPECT_EQ(shortcut(menus.newTab), QStringLiteral("F5"));

    // With Alt held: all of them, and nothing kept.
    select(menus.unix);
    press(Qt::Key_K, Qt::ControlModifier, kCodeK);
    QTest::mouseClick(pane->restoreDefaultButton(), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(shortcut(menus.unix), QString());
    EXPECT_EQ(shortcut(menus.newTab), QStringLiteral("Ctrl+T"));
    EXPECT_EQ(pane->rowOfMenuItem(menus.newTab)->text(1), QStringLiteral("Ctrl+T"));
    EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().hasStoredValue(ZKMenuKeyManager::kMenuKeysKey));

    pane->outlineView()->clearSelection();
    EXPECT_EQ(pane->restoreDefaultButton()->text(), QStringLiteral("Restore All Defaults"));
}

TEST_F(KeyboardPane, ReturnAndEnterPopUps)
{
    struct Case {
        QComboBox *popUp;
        QString key;
    };
    for (const Case &c : {Case{pane->returnKeyPopUp(), kZKReturnKeyStartsRename}, Case{pane->enterKeyPopUp(), kZKEnterKeyStartsRename}}) {
        SCOPED_TRACE(c.key.toStdString());
        for (int index : {1, 0}) {
            c.popUp->setCurrentIndex(index);
            Q_EMIT c.popUp->activated(index);
            EXPECT_TRUE(ZKUserDefaults::standardUserDefaults().hasStoredValue(c.key));
            EXPECT_EQ(ZKUserDefaults::standardUserDefaults().boolForKey(c.key), index == 1);
        }
        ZKUserDefaults::standardUserDefaults().setBool(c.key, true);
        EXPECT_EQ(c.popUp->currentIndex(), 1);
    }
}

TEST_F(KeyboardPane, GlobalKeysOneKeyForOneCommand)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    QComboBox *reveal = pane->revealKeyPopUp();
    QComboBox *launcher = pane->launcherKeyPopUp();
    ASSERT_EQ(reveal->count(), 34);
    struct Title {
        int index;
        const char *title;
    };
    for (const Title &t : {Title{0, "F1 Key"}, Title{14, "F15 Key"}, Title{15, "Ctrl+F1 Key"}, Title{30, "Double Ctrl"},
                           Title{31, "Double Shift"}, Title{32, "Double Alt"}, Title{33, "Double Meta"}})
        EXPECT_EQ(reveal->itemText(t.index), QString::fromLatin1(t.title));

    auto choose = [](QComboBox *box, const QString &title) {
        const int index = box->findText(title);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    };
    choose(reveal, QStringLiteral("Double Alt"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("revealFKey")), 63270);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("revealFKeyModifiers")), 524288);
    choose(launcher, QStringLiteral("F12 Key"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("applicationLauncherFKey")), 0xF70F);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("applicationLauncherFKeyModifiers")), 0);

    // The launcher's key for reveal, and reveal's for the launcher: refused, both keep theirs.
    choose(reveal, QStringLiteral("F12 Key"));
    choose(launcher, QStringLiteral("Double Alt"));
    EXPECT_EQ(reveal->currentText(), QStringLiteral("Double Alt"));
    EXPECT_EQ(launcher->currentText(), QStringLiteral("F12 Key"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("revealFKey")), 63270);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("applicationLauncherFKey")), 0xF70F);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("applicationLauncherFKeyModifiers")), 0);

    // A stored key that is no choice (a double Fn, text) shows no choice.
    for (const QVariant &stored : {QVariant(63270), QVariant(QStringLiteral("F5"))}) {
        defaults.setObject(QStringLiteral("revealFKey"), stored);
        defaults.setInteger(QStringLiteral("revealFKeyModifiers"), 0x800000);
        ZKKeyboardPrefsView fresh;
        EXPECT_EQ(fresh.revealKeyPopUp()->currentIndex(), -1);
    }
    for (const char *key : {"revealFKey", "revealFKeyModifiers", "applicationLauncherFKey", "applicationLauncherFKeyModifiers"})
        defaults.removeObjectForKey(QString::fromLatin1(key));
}

namespace {
QString handlerOf(const QString &mimeType)
{
    QProcess p;
    p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}
} // namespace

// The ftp and afp switches with the real xdg-mime under the test's own XDG folders: the handler
// replaced is given back when the switch goes off; the folders switch is the folder-handler
// setting; a mimeapps.list that is no list of applications is left alone and told in an alert.
TEST_F(KeyboardPane, SchemeSwitches)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed (package xdg-utils)";
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DESKTOP_SESSION");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString mimeapps = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    writeFile(data + QStringLiteral("/applications/otherftp.desktop"),
              "[Desktop Entry]\nType=Application\nName=Other FTP\nExec=true %u\nMimeType=x-scheme-handler/ftp;\n");
    writeFile(mimeapps, "[Default Applications]\nx-scheme-handler/ftp=otherftp.desktop;\n");
    QList<ZKSimpleAlert::Alert> alerts;
    ZKSimpleAlert::setPresenter([&](const ZKSimpleAlert::Alert &a) { alerts << a; });

    QCheckBox *ftp = pane->schemeSwitch(QStringLiteral("ftp"));
    QCheckBox *afp = pane->schemeSwitch(QStringLiteral("afp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ftp->isEnabled() && afp->isEnabled(); }, 30000));
    EXPECT_FALSE(ftp->isChecked());
    const auto flip = [&](QCheckBox *box) {
        const bool before = box->isChecked();
        box->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->isEnabled(); }, 30000));
        EXPECT_NE(box->isChecked(), before);
    };
    flip(ftp);
    EXPECT_EQ(handlerOf(QStringLiteral("x-scheme-handler/ftp")), QStringLiteral("org.ombrix.Ombrix.desktop"));
    flip(ftp);
    EXPECT_EQ(handlerOf(QStringLiteral("x-scheme-handler/ftp")), QStringLiteral("otherftp.desktop"));
    // afp had no handler: on, then off takes only Ombrix's line out.
    flip(afp);
    EXPECT_EQ(handlerOf(QStringLiteral("x-scheme-handler/afp")), QStringLiteral("org.ombrix.Ombrix.desktop"));
    flip(afp);
    EXPECT_EQ(handlerOf(QStringLiteral("x-scheme-handler/afp")), QString());
    EXPECT_TRUE(alerts.isEmpty());

    QCheckBox *folders = pane->schemeSwitch(QStringLiteral("file"));
    folders->click();
    EXPECT_EQ(ZKUserDefaults::standardUserDefaults().boolForKey(kZKOmbrixIsDefaultFileViewer), folders->isChecked());
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKOmbrixIsDefaultFileViewer);

    // A list that cannot be read: left as it is, and an alert.
    flip(afp);
    const QByteArray broken = "[Default Applications]\nthis line is no entry\n";
    writeFile(mimeapps, broken);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKPreviousSchemeHandlers);
    afp->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return afp->isEnabled(); }, 30000));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().subMessage.contains(QStringLiteral("not a list of applications"))) << alerts.first().subMessage.toStdString();
    QFile f(mimeapps);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);
    ZKSimpleAlert::setPresenter({});
    QFile::remove(mimeapps);
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKPreviousSchemeHandlers);
}

// A new shortcut goes onto the command once: the menu never carries a stand-in key on the way.
TEST_F(KeyboardPane, AShortcutIsSetOnce)
{
    QStringList seen;
    QObject::connect(menus.newTab, &QAction::changed, [&] { seen << menus.newTab->shortcut().toString(QKeySequence::PortableText); });
    select(menus.newTab);
    press(Qt::Key_K, Qt::ControlModifier, kCodeK);
    seen.removeDuplicates();
    EXPECT_EQ(seen, QStringList{QStringLiteral("Ctrl+K")});
}
