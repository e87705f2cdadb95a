// The name prompt and the list editor sheet, driven as a person drives them: typing, the buttons,
// the replace warning, renaming in place, deleting and reordering.

#include "ZKListEditorController.h"
#include "ZKPromptForStringPanelController.h"
#include "ZKSimpleAlert.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Works the name prompt and the list editor through their own widgets and compares what the
// callbacks receive. Answer gathers the prompt's reply together with the number of calls, so a
// missing or repeated callback shows up. Alerts are caught by a presenter that puts them in a
// list, and the test answers them through finish. Deferred deletions are flushed by hand, since no
// event loop runs here to do it.
struct Answer {
    int calls = 0;
    bool ok = false;
    QString result;
    QVariant context;
};
} // namespace

TEST(NamePrompt, BlankNamesAreRefusedAndTheResultReachesTheCallbackOnce)
{
    QWidget parent;
    parent.show();
    QList<ZKSimpleAlert::Alert> alerts;
    // The presenter is shared by the whole program and holds a reference to the local list, so it
    // is taken out again at the end of the test.
    ZKSimpleAlert::setPresenter([&](const ZKSimpleAlert::Alert &a) { alerts << a; });
    const struct {
        const char *what;
        QString typed;
        bool cancel;
        // The button number handed to the warning: 0 replaces, 1 goes back to the prompt.
        int replaceAnswer;   // -1: no warning expected
        bool ok;
        QString result;
    } cases[] = {
        {"a new name", "  Work  ", false, -1, true, "Work"},
        {"cancelled", "Work", true, -1, false, ""},
        {"an existing name, replaced", "Home", false, 0, true, "Home"},
        {"an existing name, not replaced, then cancelled", "Home", false, 1, false, ""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        alerts.clear();
        Answer answer;
        ZKPromptForStringPanelController::Request request;
        request.title = "Tab Set";
        request.defaultText = "Tab Set";
        // Handed back unchanged to the callback, after OK and after Cancel alike.
        request.contextInfo = 42;
        request.parentWindow = &parent;
        request.existingNames = {"Home"};
        request.callback = [&](bool ok, const QString &result, const QVariant &context) {
            ++answer.calls;
            answer.ok = ok;
            answer.result = result;
            answer.context = context;
        };
        // The guarded pointer turns null when the panel is deleted, which the end of each round
        // relies on.
        QPointer<ZKPromptForStringPanelController> panel = ZKPromptForStringPanelController::panel(request);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        // The default text starts out selected, so typing replaces it.
        EXPECT_EQ(panel->lineEdit()->selectedText(), "Tab Set");
        for (const QString &blank : {QString(), QStringLiteral("   ")}) {
            panel->lineEdit()->setText(blank);
            EXPECT_FALSE(panel->okButton()->isEnabled());
        }
        // The outer spaces of "  Work  " are cut off before the callback sees the name, and "Home"
        // matches an existing name and brings up the warning.
        panel->lineEdit()->setText(k.typed);
        EXPECT_TRUE(panel->okButton()->isEnabled());
        if (k.cancel) {
            panel->cancelButton()->click();
        } else {
            panel->okButton()->click();
            ASSERT_EQ(alerts.size(), k.replaceAnswer < 0 ? 0 : 1);
            if (k.replaceAnswer >= 0) {
                // While the warning is open the callback has to wait, as the answer may still lead
                // back to the prompt.
                EXPECT_EQ(answer.calls, 0);
                // Answer 0 finishes the prompt with the typed name. Answer 1 only closes the
                // warning, so it takes Cancel to end the prompt, with false and an empty result.
                alerts.first().finish(k.replaceAnswer, false);
                if (k.replaceAnswer != 0 && panel)
                    panel->cancelButton()->click();
            }
        }
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.ok, k.ok);
        EXPECT_EQ(answer.result, k.result);
        EXPECT_EQ(answer.context, QVariant(42));
        // A deleteLater is carried out by the event loop; sending the posted events does it now,
        // so that the null check can hold.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(panel);
    }
    ZKSimpleAlert::setPresenter({});
}

TEST(ListEditor, RenameDeleteAndReorderReachTheDelegateOnOkOnly)
{
    QWidget parent;
    parent.show();
    // The object numbers mark the records, so the results show whether each name stayed with its
    // own record after the rows moved.
    const QList<QVariantMap> list{{{"name", "One"}, {"object", 1}}, {{"name", "Two"}, {"object", 2}}, {{"name", "Three"}, {"object", 3}}};
    std::optional<QList<QVariantMap>> results;
    QPointer<ZKListEditorController> editor =
        ZKListEditorController::listEditor(&parent, "Tab Sets", list, [&](const QList<QVariantMap> &r) { results = r; });
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    QListWidget *view = editor->listWidget();
    ASSERT_EQ(view->count(), 3);

    // Renamed in place (a blank name keeps the old one), the first deleted with the key, the last moved up.
    view->item(1)->setText("Second");
    view->item(2)->setText("  ");
    // The Delete key acts on the current row, so the list gets the focus and row 0, "One", is made
    // current first.
    view->setFocus();
    view->setCurrentRow(0);
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(view->count(), 2);
    // Taking the item out and putting it back stands for a drag. The rows left are Second and
    // Three; moving row 1 to the top gives Three, Second.
    QListWidgetItem *moved = view->takeItem(1);
    view->insertItem(0, moved);
    // The optional stays empty as long as the callback has not run, so edits alone must not reach
    // the caller.
    EXPECT_FALSE(results);
    editor->okButton()->click();
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2);
    EXPECT_EQ(results->at(0).value("name"), "Three");
    EXPECT_EQ(results->at(0).value("object"), 3);
    EXPECT_EQ(results->at(1).value("name"), "Second");
    EXPECT_EQ(results->at(1).value("object"), 2);

    // Cancel hands nothing.
    results.reset();
    editor = ZKListEditorController::listEditor(&parent, "Tab Sets", list, [&](const QList<QVariantMap> &r) { results = r; });
    editor->deleteSelected();
    editor->reject();
    EXPECT_FALSE(results);
    // Pending deletions run here, while the parent widget still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
