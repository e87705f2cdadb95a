#pragma once
// The General pane: starting Ombrix at login, the application that edits text files and the one
// that opens folders in a terminal, what happens at launch and on revealing, the trash warning,
// update checks (only in a build that names an update feed) and a button that brings back every
// alert the person silenced.
//
// - The login box shows whether the autostart entry is there (QOLoginItem::isEnabled()), and
//   "QOLaunchAtLogin" follows it; a click asks QOLoginItem, and only a change the system took is
//   stored. A refusal puts the box back and says so in an alert on the pane's window.
// - The application pop-ups offer Ombrix's own editor or terminal (stored as ""), the applications
//   of the desktop that fit (text editors: those that open "text/plain"; terminals: the
//   "TerminalEmulator" entries), the stored one when it is none of those, and "Choose…" (tag 747),
//   which asks for an application or a program. The desktop's applications are looked up off the
//   main thread and join the pop-ups when they are known. Choosing stores the item's path.

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QODispatch;

inline const QString kQOLaunchAtLogin = QStringLiteral("QOLaunchAtLogin");
inline const QString kZKTextEditorApplicationPath = QStringLiteral("textEditorApplicationPath");
inline const QString kZKTerminalApplicationPath = QStringLiteral("kTerminalApplicationPath");

class ZKGeneralPrefsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChooseTag = 747;

    explicit ZKGeneralPrefsView(QWidget *parent = nullptr);
    ~ZKGeneralPrefsView() override;

    // Whether the build names an update feed: only then are the update controls shown.
    static void setUpdatesAvailable(bool available);
    // What "Choose…" asks: answers the chosen path, or "" when the person cancelled. The standard
    // one is a file dialog; tests put their own.
    using Chooser = std::function<QString(QWidget *window, const QString &startFolder)>;
    static void setChooser(Chooser chooser);

    QCheckBox *launchAtLoginButton() const { return m_launchAtLogin; }
    QComboBox *textEditorPopUp() const { return m_textEditor; }
    QComboBox *terminalPopUp() const { return m_terminal; }
    // The desktop's applications have been looked up and are in the pop-ups.
    bool applicationsListed() const { return m_listed; }
    void buildTextEditorPopUp();
    void buildTerminalPopUp();

private:
    struct Candidate {
        QString title;
        QString path;
    };
    void toggleLaunchAtLogin(bool on);
    void buildPopUp(QComboBox *popUp, const QString &key, const QString &ownTitle, const QList<Candidate> &candidates);
    void setValueForSender(QComboBox *popUp, const QString &key, int row);
    void listApplications();

    QCheckBox *m_launchAtLogin = nullptr;
    QComboBox *m_textEditor = nullptr;
    QComboBox *m_terminal = nullptr;
    QList<Candidate> m_editors;
    QList<Candidate> m_terminals;
    bool m_listed = false;
    std::unique_ptr<QODispatch> m_lookup;
};
