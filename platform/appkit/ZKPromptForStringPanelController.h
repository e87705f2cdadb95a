#pragma once
// A window-modal dialog that asks for a name: a title, the default text selected, OK and Cancel.
// OK stays disabled while the text is empty or blank. A name already in `existingNames` is
// replaced only after the person confirms it in a warning. The callback gets whether OK was
// chosen, the text (trimmed) and the context it was given; it runs once, on OK or on Cancel.
// Main thread only; the dialog deletes itself when it ends.

#include <QDialog>
#include <QVariant>
#include <functional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ZKPromptForStringPanelController : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(bool ok, const QString &result, const QVariant &contextInfo)>;

    struct Request {
        QString title;
        QString defaultText;
        QVariant contextInfo;
        Callback callback;
        QWidget *parentWindow = nullptr;   // null: an application-modal dialog
        bool passwordMode = false;
        bool selectNameOnly = false;        // select the text up to its last "." only
        QStringList existingNames;
    };

    // Opens the dialog (window-modal on the parent window) and returns at once.
    static ZKPromptForStringPanelController *panel(const Request &request);
    // The one that is open, if any (for callers that must not open a second).
    static ZKPromptForStringPanelController *openPanel();

    QLineEdit *lineEdit() const { return m_edit; }
    QPushButton *okButton() const;
    QPushButton *cancelButton() const;

    void done(int result) override;

private:
    explicit ZKPromptForStringPanelController(const Request &request);
    void confirm();
    void finish(bool ok);

    Request m_request;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    bool m_finished = false;
    bool m_confirming = false;
};
