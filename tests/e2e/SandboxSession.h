#pragma once
// A session whose home holds a small sandbox folder (two folders, one with a folder inside, and a
// text file), and the steps several cases share: the main menu's commands reached from the
// keyboard, the second pane, the tab bar and the toolbar's default items.
//
// The menu and toolbar steps know the default layout of a fresh home (the menus' order, the
// toolbar's default items at the new window's default size); each checks its result on the bus.

#include "E2ESession.h"

#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>

namespace e2e {
// The GTK clipboard client beside the tests (gtk-clipboard.py: "get", "set copy|cut URI…").
inline QString clipboardClient()
{
    return QStringLiteral(E2E_SOURCE_DIR "/gtk-clipboard.py");
}
// A path as a file URI, as the clipboard's file lists write it.
inline QString uri(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
} // namespace e2e

class SandboxSession : public ::testing::Test {
protected:
    explicit SandboxSession(e2e::SessionOptions options = {}) : s(options) {}

    void SetUp() override
    {
        if (!s.missingTool().isEmpty())
            GTEST_SKIP() << s.error().toStdString();
        ASSERT_TRUE(s.ready()) << s.error().toStdString();
        // The program answers the window's state (waitForPaneSlide) on its test interface.
        qputenv("OMBRIX_TEST_INTERFACE", "1");
        sandbox = s.dir(QStringLiteral("sandbox"));
        alpha = s.dir(QStringLiteral("sandbox/alpha"));
        s.dir(QStringLiteral("sandbox/alpha/inner"));
        beta = s.dir(QStringLiteral("sandbox/beta"));
        text = s.file(QStringLiteral("sandbox/a.txt"), "alpha text\n");
    }

    // Starts the program on the sandbox and waits until it shows it.
    ::testing::AssertionResult launchOnSandbox()
    {
        ::testing::AssertionResult up = s.launch({sandbox});
        if (!up)
            return up;
        return s.waitForTarget(sandbox);
    }

    // View > Two Panes from the keyboard (the seventh enabled item of the View menu), then waits
    // until the second pane shows a folder of its own.
    ::testing::AssertionResult toggleTwoPanesFromTheMenu()
    {
        if (!s.menuKeys(QStringLiteral("alt+v Down Down Down Down Down Down Return")))
            return ::testing::AssertionFailure() << "xdotool failed";
        return waitForTwoPanes();
    }

    void TearDown() override { qunsetenv("OMBRIX_TEST_INTERFACE"); }

    // What the program's test interface reports now; {} when it does not answer.
    QJsonObject state()
    {
        const QDBusMessage reply = s.call(e2e::kAppPath, e2e::kTestInterface, QStringLiteral("State"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    }

    // The second pane slides open (a quarter second); until it has, the pane commands are disabled
    // and a keyboard walk through the View menu counts other items. Waits until the window's state
    // says that no pane slides any more.
    ::testing::AssertionResult waitForPaneSlide()
    {
        QString last;
        const bool settled = e2e::waitFor([&] {
            const QDBusMessage reply = s.call(e2e::kAppPath, e2e::kTestInterface, QStringLiteral("State"));
            if (reply.type() != QDBusMessage::ReplyMessage) {
                last = reply.errorMessage();
                return false;
            }
            const QJsonObject browser = QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8())
                                            .object()
                                            .value(QStringLiteral("browser"))
                                            .toObject();
            last = QString::fromUtf8(QJsonDocument(browser).toJson(QJsonDocument::Compact));
            return browser.contains(QStringLiteral("paneSliding")) && !browser.value(QStringLiteral("paneSliding")).toBool();
        });
        if (settled)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a pane still slides: " << last.toStdString() << "; " << s.report();
    }

    // Selects just `path` in the focused pane and waits until the window reports that selection.
    ::testing::AssertionResult selectOnly(const QString &path)
    {
        if (!s.setSelection({path}))
            return ::testing::AssertionFailure() << "SetSelection failed; " << s.report();
        if (e2e::waitFor([&] { return s.selection() == QStringList{path}; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "selection is " << s.selection().join(QLatin1Char(',')).toStdString() << "; " << s.report();
    }

    // Starts the GTK clipboard client offering `path` for `mode` ("copy" or "cut") and waits until
    // it owns the clipboard; it keeps it until the session ends.
    ::testing::AssertionResult gtkProgramTakesTheClipboard(const QString &mode, const QString &path)
    {
        const e2e::Helper owner = s.spawn({QStringLiteral("/usr/bin/python3"), e2e::clipboardClient(), QStringLiteral("set"), mode, e2e::uri(path)},
                                          QStringLiteral("gtk-clipboard"));
        if (e2e::waitFor([&] {
                QFile f(owner.stdoutPath);
                return f.open(QIODevice::ReadOnly) && f.readAll().contains("owned");
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the GTK program did not take the clipboard";
    }

    // Shows a folder in the front window's focused pane through the scripting interface.
    ::testing::AssertionResult showFolder(const QString &folder)
    {
        const QDBusMessage reply = s.call(s.browserWindows().value(0), e2e::kWindow, QStringLiteral("SetTarget"), {folder});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return ::testing::AssertionFailure() << "SetTarget: " << reply.errorMessage().toStdString();
        return s.waitForTarget(folder);
    }

    // True once the window shows a second pane: the right pane's folders differ from the left's.
    ::testing::AssertionResult waitForTwoPanes()
    {
        QStringList left, right;
        if (e2e::waitFor([&] {
                if (!s.running())
                    return true;
                left = s.leftTargets();
                right = s.rightTargets();
                return !right.isEmpty() && !left.isEmpty() && right != left;
            }) && s.running())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no second pane: left " << left.join(QLatin1Char(',')).toStdString() << ", right "
                                             << right.join(QLatin1Char(',')).toStdString() << "; " << s.report();
    }

    // A point on the front window's toolbar, from the window frame's top left corner.
    QPoint toolbarPoint(int x)
    {
        const QRect b = s.bounds();
        return QPoint(b.x() + x, b.y() + kToolbarRow);
    }
    // The default toolbar's items along its row at the default window size (made wide enough for
    // the list's columns).
    static constexpr int kToolbarRow = 55;
    static constexpr int kFirstItem = 18;       // the Back button, or whatever was put first
    static constexpr int kToolbarBlank = 114;   // after the Back button, with icons and with text
    static constexpr int kTwoPaneButton = 366;

    // Clicks the first tab of the front window's left pane (on its body, right of its close
    // button) and waits until the window shows `folder`.
    ::testing::AssertionResult clickFirstTab(const QString &folder)
    {
        const QRect b = s.bounds();
        if (!s.click(QPoint(b.x() + kPaneLeft + 60, b.y() + kTabRow)))
            return ::testing::AssertionFailure() << "xdotool failed";
        return s.waitForTarget(folder);
    }
    static constexpr int kTabRow = 109;
    static constexpr int kPaneLeft = 202;

    e2e::E2ESession s;
    QString sandbox, alpha, beta, text;
};
