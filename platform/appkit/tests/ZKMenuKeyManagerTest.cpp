// The user's own menu shortcuts: the stored form of a key combination and back, the records that
// are put on the menus and those left alone, reserved commands, taken combinations, and a
// shortcut that goes back to its factory key.

#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKMenuKeyManager.h"
#include "PerTestReset.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const PerTestReset noMenuKeys([] { ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKMenuKeyManager::kMenuKeysKey); });

constexpr quint64 kCmd = ZKMenuKeyEntry::kCommand;
constexpr quint64 kShift = ZKMenuKeyEntry::kShift;
constexpr quint64 kOpt = ZKMenuKeyEntry::kOption;
constexpr quint64 kCtl = ZKMenuKeyEntry::kControl;

// File: New Tab (Ctrl+T), Quit (Ctrl+Q), a title without an action, Copy Path > UNIX (no key).
struct Menus {
    QMenu file{QStringLiteral("&File")};
    QAction *newTab = add(&file, QStringLiteral("New Tab"), QStringLiteral("createNewTab:"), QKeySequence(Qt::CTRL | Qt::Key_T));
    QAction *quit = add(&file, QStringLiteral("Quit"), QStringLiteral("terminateAction:"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QAction *title = add(&file, QStringLiteral("Recent"), {}, {});
    QMenu *copyPath = file.addMenu(QStringLiteral("Copy Path"));
    QAction *unix = add(copyPath, QStringLiteral("UNIX"), QStringLiteral("copyUnixPathAction:"), {});

    static QAction *add(QMenu *menu, const QString &text, const QString &action, const QKeySequence &key)
    {
        QAction *item = menu->addAction(text);
        if (!action.isEmpty())
            ZKSetMenuItemAction(item, action);
        ZKMenuExtensions::setKeyEquivalent(item, key);
        return item;
    }
};

void store(const QVariantMap &records)
{
    ZKUserDefaults::standardUserDefaults().setObject(ZKMenuKeyManager::kMenuKeysKey, records);
}
} // namespace

TEST(ZKMenuKeyEntry, StoredFormOfAKeyCombination)
{
    struct Case {
        QKeySequence sequence;
        QString key;
        quint64 modifiers;
    };
    const QList<Case> cases = {
        {QKeySequence(Qt::CTRL | Qt::Key_T), QStringLiteral("t"), kCmd},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), QStringLiteral("C"), kCmd},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), QStringLiteral(","), kCmd},
        {QKeySequence(Qt::CTRL | Qt::Key_Exclam), QStringLiteral("!"), kCmd},
        {QKeySequence(Qt::Key_F5), QString(QChar(0xF708)), 0},
        {QKeySequence(Qt::Key_F35), QString(QChar(0xF726)), 0},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_Up), QString(QChar(0xF700)), kCmd | kOpt | kCtl},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), QString(QChar(0xF728)), kShift},
        {QKeySequence(Qt::Key_Backspace), QString(QChar(0x7F)), 0},
        {QKeySequence(Qt::META | Qt::Key_Space), QStringLiteral(" "), kCtl},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequence.toString().toStdString());
        const auto [key, modifiers] = ZKMenuKeyEntry::keyAndModifiers(c.sequence);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(modifiers, c.modifiers);
        EXPECT_EQ(ZKMenuKeyEntry::keySequence(c.key, c.modifiers), c.sequence);
    }
    // The other spelling of Backspace, and what no key sequence writes.
    EXPECT_EQ(ZKMenuKeyEntry::keySequence(QString(QChar(0x08)), 0), QKeySequence(Qt::Key_Backspace));
    EXPECT_TRUE(ZKMenuKeyEntry::keySequence(QStringLiteral("ab"), kCmd).isEmpty());
    EXPECT_TRUE(ZKMenuKeyEntry::keySequence(QStringLiteral("a"), kCmd | 0x1).isEmpty());
    EXPECT_TRUE(ZKMenuKeyEntry::keyAndModifiers(QKeySequence(QStringLiteral("Ctrl+A, Ctrl+B"))).first.isEmpty());
}

TEST(ZKMenuKeyManager, PutsStoredShortcutsOnTheirItemsAndLeavesBadRecordsAlone)
{
    store({
        {QStringLiteral("File > Copy Path > UNIX"), QVariantList{QStringLiteral("C"), qint64(kCmd | kOpt)}},
        {QStringLiteral("File > New Tab"), QVariantList{QString(QChar(0xF708)), qint64(0)}},
        // Reserved: Quit keeps its key; a title without an action gets none.
        {QStringLiteral("File > Quit"), QVariantList{QStringLiteral("x"), qint64(kCmd)}},
        {QStringLiteral("File > Recent"), QVariantList{QStringLiteral("r"), qint64(kCmd)}},
        // Bad records.
        {QStringLiteral("File > Gone"), QVariantList{QStringLiteral("g"), qint64(kCmd)}},
    });
    Menus m;
    ZKMenuKeyManager &manager = ZKMenuKeyManager::sharedInstance();
    manager.setMenusAllBuilt({&m.file});
    EXPECT_EQ(ZKMenuExtensions::keyEquivalent(m.unix), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_C));
    EXPECT_EQ(ZKMenuExtensions::keyEquivalent(m.newTab), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(ZKMenuExtensions::keyEquivalent(m.quit), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(ZKMenuExtensions::keyEquivalent(m.title).isEmpty());
    // The factory keys are the ones the items had before.
    EXPECT_EQ(manager.defaultMenuEntries().value(QStringLiteral("File > New Tab")).key, QStringLiteral("t"));

    struct Bad {
        const char *what;
        QVariant record;
    };
    const QList<Bad> bad = {
        {"a key of two characters", QVariantList{QStringLiteral("ab"), qint64(kCmd)}},
        {"stray modifier bits", QVariantList{QStringLiteral("b"), qint64(kCmd | 0x100)}},
        {"a negative mask", QVariantList{QStringLiteral("b"), qint64(-1)}},
        {"the mask as text", QVariantList{QStringLiteral("b"), QStringLiteral("1048576")}},
        {"the key as a number", QVariantList{7, qint64(kCmd)}},
        {"one element", QVariantList{QStringLiteral("b")}},
        {"no list", QStringLiteral("b")},
        {"modifiers without a key", QVariantList{QString(), qint64(kCmd)}},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        store({{QStringLiteral("File > Copy Path > UNIX"), b.record}});
        Menus fresh;
        manager.setMenusAllBuilt({&fresh.file});
        EXPECT_TRUE(ZKMenuExtensions::keyEquivalent(fresh.unix).isEmpty());
        EXPECT_TRUE(manager.userEntries().isEmpty());
    }
}

TEST(ZKMenuKeyManager, KeepsOnlyWhatDiffersFromTheFactoryKey)
{
    Menus m;
    ZKMenuKeyManager &manager = ZKMenuKeyManager::sharedInstance();
    manager.setMenusAllBuilt({&m.file});
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();

    auto entry = ZKMenuKeyEntry::entryWithMenuItem(m.newTab);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path, QStringLiteral("File > New Tab"));
    EXPECT_EQ(entry->parentPath, QStringLiteral("File"));
    // A menu without a title that holds the menu bar's menus is no part of the path.
    QMenu holder;
    holder.addMenu(&m.file);
    EXPECT_EQ(ZKMenuKeyEntry::pathOfMenuItem(m.unix), QStringLiteral("File > Copy Path > UNIX"));
    // A submenu given to an item of the menu (a placeholder filled later) hangs from that item.
    QAction *placeholder = m.file.addAction(QStringLiteral("Share"));
    QMenu share(QStringLiteral("Share"));
    QAction *mail = Menus::add(&share, QStringLiteral("Mail"), QStringLiteral("mailAction:"), {});
    placeholder->setMenu(&share);
    EXPECT_EQ(ZKMenuKeyEntry::pathOfMenuItem(mail), QStringLiteral("File > Share > Mail"));
    entry->key = QStringLiteral("y");
    manager.addEntry(*entry);
    EXPECT_EQ(manager.userEntries().value(entry->path), std::pair(QStringLiteral("y"), kCmd));
    // Its factory key again: nothing is kept.
    entry->key = QStringLiteral("t");
    manager.addEntry(*entry);
    EXPECT_FALSE(defaults.hasStoredValue(ZKMenuKeyManager::kMenuKeysKey));
    // A shortcut taken off an item that had none keeps nothing either; one taken off Ctrl+T is kept.
    auto unix = ZKMenuKeyEntry::entryWithMenuItem(m.unix);
    manager.addEntry(*unix);
    EXPECT_FALSE(defaults.hasStoredValue(ZKMenuKeyManager::kMenuKeysKey));
    entry->key.clear();
    entry->modifiers = 0;
    manager.addEntry(*entry);
    EXPECT_EQ(manager.userEntries().value(entry->path), std::pair(QString(), quint64(0)));
    manager.restoreDefaults();
    EXPECT_TRUE(manager.userEntries().isEmpty());

    // Taken: by another item, not by the item asked about.
    EXPECT_TRUE(manager.isMenuKeyTaken(QStringLiteral("q"), kCmd));
    EXPECT_TRUE(manager.isMenuKeyTaken(QStringLiteral("t"), kCmd, m.quit));
    EXPECT_FALSE(manager.isMenuKeyTaken(QStringLiteral("t"), kCmd, m.newTab));
    EXPECT_FALSE(manager.isMenuKeyTaken(QStringLiteral("T"), kCmd));
    // Reserved entries.
    EXPECT_TRUE(ZKMenuKeyEntry::entryWithMenuItem(m.quit)->isReserved());
    EXPECT_TRUE(ZKMenuKeyEntry::entryWithMenuItem(m.title)->isReserved());
    EXPECT_FALSE(entry->isReserved());
    EXPECT_EQ(ZKMenuKeyEntry::entryWithMenuItem(m.copyPath->menuAction()), nullptr);
}

// A placeholder filled with its submenu after launch shows disabled until its menu opens; the
// shortcut given to an item of that submenu works at once all the same.
TEST(ZKMenuKeyManager, AShortcutInAFilledPlaceholdersSubmenuWorksAtOnce)
{
    QMainWindow window;
    QMenu file(QStringLiteral("File"));
    window.menuBar()->addMenu(&file);
    QAction *copyPath = file.addAction(QStringLiteral("Copy Path"));
    ZKMenuExtensions::setPlaceholder(copyPath);
    copyPath->setEnabled(false);
    QMenu paths(QStringLiteral("Copy Path"));
    QAction *unix = Menus::add(&paths, QStringLiteral("UNIX"), QStringLiteral("copyUnixPathAction:"), {});
    copyPath->setMenu(&paths);
    store({{QStringLiteral("File > Copy Path > UNIX"), QVariantList{QStringLiteral("u"), qint64(kCmd | kOpt)}}});
    ZKMenuKeyManager::sharedInstance().setMenusAllBuilt({&file});
    int triggered = 0;
    QObject::connect(unix, &QAction::triggered, [&] { ++triggered; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(triggered, 1);
    ZKMenuKeyManager::sharedInstance().setMenusAllBuilt({});
}
