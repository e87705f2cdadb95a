#pragma once
// One terminal of a terminal window (one tab): the terminal pane and, beside it, the settings
// sidebar for this terminal alone, collapsed at first. Its settings record starts from the
// application's terminal defaults and is never saved.

#include <QSplitter>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QOTerminalOptionsViewController;
class QOTerminalSettings;
class QOTerminalViewController;

// What to ask before closing a terminal in which programs besides the shell run.
struct QOTerminalCloseQuestion {
    QString message;
    QString informativeText;
    QStringList buttons;   // "Close" first
    friend bool operator==(const QOTerminalCloseQuestion &, const QOTerminalCloseQuestion &) = default;
};

// Shows the close question and answers with true for "Close". Tests put in their own.
class QOTerminalClosePresenter {
public:
    virtual ~QOTerminalClosePresenter() = default;
    virtual void present(QWidget *window, const QOTerminalCloseQuestion &question, std::function<void(bool)> done) = 0;
};

class QOTerminalWindowController : public QSplitter {
    Q_OBJECT
public:
    explicit QOTerminalWindowController(const QString &directory, QWidget *parent = nullptr);
    ~QOTerminalWindowController() override;

    QOTerminalViewController *terminalViewController() const { return m_pane; }
    QOTerminalOptionsViewController *optionsViewController() const { return m_options; }
    QOTerminalSettings *settings() const { return m_settings.get(); }
    bool optionsVisible() const;
    void toggleOptions();
    // Adds the "Session settings" item (checked while the sidebar shows).
    void addSessionSettingsItem(QMenu *menu);
    QString title() const;
    bool isEdited() const;
    // The shell first, the program in front last (asked afresh).
    QStringList allProcessNames();

    // The question for the programs running besides the shell (the shell first in the list), in
    // the wording of a window or of a tab; none when only the shell runs.
    static std::optional<QOTerminalCloseQuestion> closeQuestion(const QStringList &allProcessNames, bool tab);
    // Who shows the question; null: a window-modal message box.
    static void setClosePresenter(QOTerminalClosePresenter *presenter);
    static QOTerminalClosePresenter *closePresenter();

Q_SIGNALS:
    void titleChanged(const QString &title);
    void editedChanged(bool edited);

private:
    std::shared_ptr<QOTerminalSettings> m_settings;
    QOTerminalViewController *m_pane = nullptr;
    QOTerminalOptionsViewController *m_options = nullptr;
};
