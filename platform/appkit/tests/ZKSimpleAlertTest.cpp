// The alert panel as the person sees it: window-modal over its window, its own buttons, and the
// suppression check box that silences it whichever button is pressed.

#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Returns null while no box is showing, so it can be polled. The visibility check passes over a
// box that is closed but not yet deleted.
QMessageBox *openBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

QAbstractButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == title)
            return b;
    return nullptr;
}
} // namespace

TEST(ZKSimpleAlert, AlertPanelButtonsAndSuppression)
{
    const QString key = QStringLiteral("testSilencedAlert");
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    QWidget window;
    window.show();
    struct Case {
        const char *press;
        bool tick;
        // Index into alert.buttons, so Close is 0 and Cancel is 1.
        int button;
    };
    for (const Case &c : {Case{"Cancel", true, 1}, Case{"Close", false, 0}, Case{"Close", true, 0}}) {
        // The first case ticks the box and silences the key, so without this the second would
        // start silenced.
        defaults.removeObjectForKey(key);
        EXPECT_TRUE(ZKSimpleAlert::shouldShowAlert(key));
        QList<std::pair<int, bool>> results;
        ZKSimpleAlert::Alert alert;
        alert.window = &window;
        alert.style = ZKSimpleAlert::Style::Critical;
        alert.message = QStringLiteral("Sure?");
        alert.subMessage = QStringLiteral("Really.");
        alert.buttons = {QStringLiteral("Close"), QStringLiteral("Cancel")};
        alert.suppressionKey = key;
        // Captures results by reference, so the wait below has to see the answer before this pass
        // of the loop ends.
        alert.result = [&](int button, bool suppressed) { results.append({button, suppressed}); };
        ZKSimpleAlert::runAlert(alert);   // returns at once
        // The answer arrives only once the event loop runs, which the qWaitFor calls take care of.
        EXPECT_TRUE(results.isEmpty());

        ASSERT_TRUE(QTest::qWaitFor([] { return openBox() != nullptr; }));
        // QPointer turns null when the box is deleted, which lets the last check of the loop watch
        // for that without touching a dead object.
        QPointer<QMessageBox> box = openBox();
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->informativeText(), QStringLiteral("Really."));
        ASSERT_TRUE(box->checkBox());
        box->checkBox()->setChecked(c.tick);
        QAbstractButton *button = buttonTitled(box, QString::fromLatin1(c.press));
        ASSERT_TRUE(button);
        button->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }));
        // Compares the whole list, so a callback that ran twice would fail as well.
        EXPECT_EQ(results, (QList<std::pair<int, bool>>{{c.button, c.tick}})) << c.press;
        EXPECT_EQ(ZKSimpleAlert::shouldShowAlert(key), !c.tick) << c.press;
        // Waiting for the deletion also keeps openBox from finding this box in the next case.
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }));
    }
    // The last case leaves the key silenced, so it is removed from the shared defaults.
    defaults.removeObjectForKey(key);
}
