// The context menus a host gives for module rows, over real items: a folder, a file, the boot
// volume, a running application from a fixture ".desktop" file (quit, force quit, this application
// itself) and an empty row; renaming through the menu; and a module's own row menu.

#include "ProbepaneFixture.h"
#include "QOModuleContextMenu.h"
#include "QOPluginHost.h"
#include "ZKCommandHandler.h"
#include "ZKMenuItem.h"
#include "ZKPromptForStringPanelController.h"
#include "ZKResponder.h"
#include "ZKSimpleAlert.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

ZKFileDescPtr descAt(const QString &path)
{
    return ZKFileDesc::descNoResolve(path);
}

// The items as their commands: the command's name, "-" for a separator, else the title.
QStringList signature(const QList<QAction *> &items)
{
    QStringList out;
    for (const QAction *a : items) {
        if (a->isSeparator())
            out << QStringLiteral("-");
        else if (!a->objectName().isEmpty())
            out << a->objectName();
        else if (!ZKMenuItemAction(a).isEmpty())
            out << ZKMenuItemAction(a);
        else
            out << a->text();
    }
    return out;
}

QAction *named(const QList<QAction *> &items, const QString &name)
{
    for (QAction *a : items)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

class ModuleRowMenus : public ProbepaneFixture {
protected:
    void SetUp() override
    {
        ProbepaneFixture::SetUp();
        // Root launching is offered wherever the display is not Wayland: the tests say where they run.
        qunsetenv("WAYLAND_DISPLAY");
        QOModuleContextMenu::install();
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
    }
    void TearDown() override
    {
        for (QProcess *p : std::as_const(processes)) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        ZKSimpleAlert::setPresenter({});
        QOPluginHost::setContextualMenuMaker({});
        ZKCommandHandler::setInspectorOpener({});
        ProbepaneFixture::TearDown();
    }
    QList<QAction *> itemsFor(QOPluginHost &host, const ZKFileDescPtr &item, const ZKFileDescPtr &application = nullptr)
    {
        QList<QAction *> items = host.contextualMenuItemsForItem(QOModuleItemValue(item, application));
        for (QAction *a : items)
            a->setParent(&owner);
        return items;
    }
    // A ".desktop" file whose program is `program`.
    ZKFileDescPtr launcher(const QString &name, const QString &program)
    {
        return descAt(dir.file(QStringLiteral("apps/%1.desktop").arg(name),
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n").arg(name, program).toUtf8()));
    }
    // A running shell script that reacts to SIGTERM by `onTerm` (runs in the trap), once its trap is set.
    QString runningScript(const QString &name, const QString &onTerm)
    {
        const QString ready = dir.abs(QStringLiteral("%1.ready").arg(name));
        const QString script = dir.file(QStringLiteral("bin/%1").arg(name),
                                         QStringLiteral("#!/bin/sh\ntrap '%1' TERM\n: > '%2'\nwhile :; do sleep 0.1; done\n")
                                             .arg(onTerm, ready)
                                             .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto *p = new QProcess;
        p->start(script, {});
        EXPECT_TRUE(p->waitForStarted(5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, 10000));
        processes << p;
        return script;
    }
    QObject owner;
    QList<ZKSimpleAlert::Alert> alerts;
    QList<QProcess *> processes;
};

} // namespace

TEST_F(ModuleRowMenus, EachKindOfRowGetsItsCommandsInOrder)
{
    QWidget window;
    QOPluginHost host(&window);
    const ZKFileDescPtr folder = descAt(dir.dir(QStringLiteral("Folder")));
    const ZKFileDescPtr file = descAt(dir.file(QStringLiteral("note.txt"), "n"));
    const ZKFileDescPtr app = launcher(QStringLiteral("Probe App"), QStringLiteral("/bin/true"));
    const ZKFileDescPtr tool = descAt(QStringLiteral("/bin/true"));

    const struct {
        const char *row;
        ZKFileDescPtr item, application;
        QStringList expected;
    } cases[] = {
        {"empty", nullptr, nullptr, {}},
        {"folder", folder, nullptr,
         {"createNewTab:", "showOriginal:", "showInNewWindow:", "-", "getInfo:", "askRename:", "path", "Contents"}},
        {"file", file, nullptr, {"showOriginal:", "showInNewWindow:", "-", "getInfo:", "askRename:", "path"}},
        // The boot volume: its folder, no rename or eject, lsof after a separator.
        {"boot volume", descAt(QStringLiteral("/")), nullptr,
         {"createNewTab:", "showOriginal:", "showInNewWindow:", "-", "getInfo:", "path", "Contents", "-", "lsof:"}},
        // Hiding another program's windows needs X11: these tests run offscreen.
        {"application", app, app,
         {"getInfo:", "showOriginal:", "-", "path", "reports", "sample:", "launchNewInstance:", "launchAsRoot:", "-", "quit:",
          "forceQuit:"}},
        // A bare program: nothing to launch as root (only launchers are).
        {"program", tool, app,
         {"getInfo:", "showOriginal:", "-", "path", "reports", "sample:", "launchNewInstance:", "-", "quit:", "forceQuit:"}},
        // An application with no item: only what acts on the application.
        {"application alone", nullptr, app, {"quit:", "forceQuit:"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const QList<QAction *> items = itemsFor(host, c.item, c.application);
        EXPECT_EQ(signature(items), c.expected);
    }

    // The application's name fills the titles; the represented objects are the item and the application.
    const QList<QAction *> items = itemsFor(host, tool, app);
    EXPECT_EQ(named(items, QStringLiteral("quit:"))->text(), QStringLiteral("Quit Probe App"));
    EXPECT_EQ(named(items, QStringLiteral("forceQuit:"))->text(), QStringLiteral("Force Quit Probe App…"));
    EXPECT_EQ(named(items, QStringLiteral("quit:"))->data().value<ZKFileDescPtr>()->path(), app->path());
    EXPECT_EQ(named(items, QStringLiteral("launchNewInstance:"))->data().value<ZKFileDescPtr>()->path(), tool->path());

    // Reports always hold three reports and a separator, shown disabled as Sample and lsof are:
    // nothing makes them here.
    QAction *reports = nullptr;
    for (QAction *a : items)
        if (a->objectName() == QStringLiteral("reports"))
            reports = a;
    ASSERT_TRUE(reports && reports->menu());
    EXPECT_EQ(signature(reports->menu()->actions()), (QStringList{"showReport:", "-", "showSymbolTable:", "showDisassemble:"}));
    for (QAction *a : reports->menu()->actions())
        EXPECT_FALSE(a->isEnabled() && !a->isSeparator()) << a->objectName().toStdString();
    EXPECT_FALSE(named(items, QStringLiteral("sample:"))->isEnabled());

    // The Path submenu lists the item and the folders above it.
    const QList<QAction *> fileItems = itemsFor(host, file);
    QAction *path = named(fileItems, QStringLiteral("path"));
    ASSERT_TRUE(path && path->menu());
    Q_EMIT path->menu()->aboutToShow();
    ASSERT_FALSE(path->menu()->actions().isEmpty());
    EXPECT_EQ(path->menu()->actions().first()->data().value<ZKFileDescPtr>()->path(), file->path());
    EXPECT_EQ(ZKMenuItemAction(path->menu()->actions().first()), QStringLiteral("menuItemAction:"));
}

TEST_F(ModuleRowMenus, GetInfoIsOfferedOnceAnInspectorOpensAndShowsTheRowsItem)
{
    QWidget window;
    QOPluginHost host(&window);
    const ZKFileDescPtr file = descAt(dir.file(QStringLiteral("note.txt"), "n"));
    EXPECT_FALSE(named(itemsFor(host, file), QStringLiteral("getInfo:"))->isEnabled());

    ZKFileDescList shown;
    ZKCommandHandler::setInspectorOpener([&](const ZKFileDescList &descs) { shown << descs; });
    QAction *getInfo = named(itemsFor(host, file), QStringLiteral("getInfo:"));
    ASSERT_TRUE(getInfo->isEnabled());
    getInfo->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(shown.first()->path(), file->path());
}

TEST_F(ModuleRowMenus, QuitAsksTheApplicationToEndAndForceQuitAsksFirstThenEndsIt)
{
    QWidget window;
    QOPluginHost host(&window);
    const QString marker = dir.abs(QStringLiteral("terminated"));

    // Quit: the application hears SIGTERM and may end as it likes.
    const ZKFileDescPtr polite = launcher(QStringLiteral("Polite"), runningScript(QStringLiteral("polite"), QStringLiteral("echo term > ") + marker + QStringLiteral("; exit 0")));
    QProcess *politeProcess = processes.last();
    EXPECT_FALSE(QOModuleContextMenu::isThisApplication(polite));
    named(itemsFor(host, polite, polite), QStringLiteral("quit:"))->trigger();
    ASSERT_TRUE(politeProcess->waitForFinished(10000));
    EXPECT_EQ(politeProcess->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QFile::exists(marker));

    // Force Quit: an application that ignores SIGTERM. Cancel leaves it running; the first button ends it.
    const ZKFileDescPtr stubborn = launcher(QStringLiteral("Stubborn"), runningScript(QStringLiteral("stubborn"), QString()));
    QProcess *stubbornProcess = processes.last();
    named(itemsFor(host, stubborn, stubborn), QStringLiteral("quit:"))->trigger();
    EXPECT_FALSE(stubbornProcess->waitForFinished(500));

    named(itemsFor(host, stubborn, stubborn), QStringLiteral("forceQuit:"))->trigger();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().message, QStringLiteral("Force Quit"));
    EXPECT_EQ(alerts.first().subMessage, QStringLiteral("Do you want to force Stubborn to quit?\n\nYou will lose any unsaved changes."));
    EXPECT_EQ(alerts.first().buttons, (QStringList{"Force Quit", "Cancel"}));
    EXPECT_EQ(alerts.first().window, &window);
    alerts.first().finish(1, false);
    EXPECT_FALSE(stubbornProcess->waitForFinished(500));
    alerts.first().finish(0, false);
    ASSERT_TRUE(stubbornProcess->waitForFinished(10000));
    EXPECT_EQ(stubbornProcess->exitStatus(), QProcess::CrashExit);
}

TEST_F(ModuleRowMenus, QuittingThisApplicationGoesThroughItsOwnQuitCommand)
{
    QWidget window;
    QOPluginHost host(&window);
    // This test program stands for the application: its launcher starts this very program.
    const ZKFileDescPtr self = launcher(QStringLiteral("Self"), QCoreApplication::applicationFilePath());
    ASSERT_TRUE(QOModuleContextMenu::isThisApplication(self));

    struct Application : ZKResponder {
        int terminations = 0;
        Application() { registerAction(QStringLiteral("terminateAction:"), [this](QObject *) { ++terminations; }); }
    } application;
    ZKResponderChain::setApplicationResponder(&application);
    named(itemsFor(host, self, self), QStringLiteral("quit:"))->trigger();
    ZKResponderChain::setApplicationResponder(nullptr);
    EXPECT_EQ(application.terminations, 1);
}

TEST_F(ModuleRowMenus, RenameAsksForTheNameAndRenamesThroughTheHost)
{
    QWidget window;
    QOPluginHost host(&window);
    const QString a = dir.file(QStringLiteral("files/a.txt"), "a");
    dir.file(QStringLiteral("files/b.txt"), "b");

    const auto answer = [&](const QString &name) {
        named(itemsFor(host, descAt(a), nullptr), QStringLiteral("askRename:"))->trigger();
        ZKPromptForStringPanelController *panel = ZKPromptForStringPanelController::openPanel();
        EXPECT_TRUE(panel);
        if (!panel)
            return;
        EXPECT_EQ(panel->lineEdit()->text(), QStringLiteral("a.txt"));
        EXPECT_EQ(panel->lineEdit()->selectedText(), QStringLiteral("a"));
        panel->lineEdit()->setText(name);
        panel->okButton()->click();
    };

    // The unchanged name starts nothing.
    answer(QStringLiteral("a.txt"));
    EXPECT_EQ(host.renameToken(), nullptr);

    // A taken name: the host's failure sheet, nothing lost.
    answer(QStringLiteral("b.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 20000));
    EXPECT_EQ(alerts.first().message, QStringLiteral("The name of item cannot be changed to name \"b\" with extension \"txt\"."));
    EXPECT_EQ(dir.read(QStringLiteral("files/b.txt")), QByteArray("b"));

    answer(QStringLiteral("c.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dir.exists(QStringLiteral("files/c.txt")); }, 20000));
    EXPECT_FALSE(dir.exists(QStringLiteral("files/a.txt")));
}

TEST_F(ModuleRowMenus, AModulesRowMenuIsMadeOfItsHostsItems)
{
    QWidget window;
    QOPluginHost host(&window);
    auto module = makeProbe(0, &host);
    ASSERT_TRUE(module);
    QWidget *main = module->mainViewController();
    main->setParent(&window);
    window.resize(300, 300);
    main->resize(300, 300);
    window.show();
    const QString folder = dir.dir(QStringLiteral("Folder"));
    main->setProperty("rows", QStringList{folder});
    auto *rows = main->findChild<QListWidget *>();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QStringList shown;
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            shown = signature(menu->actions());
            menu->close();
        }
    });
    const QPoint at = rows->visualItemRect(rows->item(0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, rows->viewport()->mapToGlobal(at));
    QApplication::sendEvent(rows->viewport(), &event);
    EXPECT_EQ(shown, (QStringList{"createNewTab:", "showOriginal:", "showInNewWindow:", "-", "getInfo:", "askRename:", "path", "Contents"}));
}
