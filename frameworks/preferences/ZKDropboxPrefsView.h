#pragma once
// The Dropbox sub-pane: the local Dropbox folder ("ZKDropboxPath", written by the cloud-storage
// manager), linking or unlinking the account, and whether the alert about version-2 links is shown
// ("ZKShowDropboxV2LinkAlert").
//
// - With no folder the field reads "Dropbox is not set." and both buttons are disabled; otherwise
//   the field shows the folder, the alert box is enabled and the link button too unless a sign-in
//   is under way.
// - The link button reads "Unlink" while the client is signed in (it then signs out), else "Link"
//   (it posts "ZKDropboxPrefsAuthorize" for the manager to open the sign-in window).
// - "ZKDropboxAuthorizationStarted" and "ZKDropboxAuthorizationEnded" mark a sign-in under way;
//   "ZKDropboxPathUpdated" shows the folder again.
// The client is reached through a seam (setClient); without one it is not signed in.

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

class ZKDropboxPrefsView : public QWidget {
    Q_OBJECT
public:
    struct Client {
        std::function<bool()> isSignedIn;
        std::function<void()> unlinkAndResetAll;
    };
    static void setClient(Client client);

    explicit ZKDropboxPrefsView(QWidget *parent = nullptr);
    ~ZKDropboxPrefsView() override;

    QLabel *dropboxPathTextField() const { return m_path; }
    QPushButton *linkButton() const { return m_link; }
    QCheckBox *linkAlertCheckbox() const { return m_alert; }
    bool isLoading() const { return m_loading; }
    void updateState();

private:
    void link();
    QLabel *m_path = nullptr;
    QPushButton *m_link = nullptr;
    QCheckBox *m_alert = nullptr;
    bool m_loading = false;
};
